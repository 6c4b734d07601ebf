#pragma once

#include <QQuickView>

// The settings window: borderless, dark, 620 × 660, centred on the main display when first made,
// dragged by its background. Closing it only hides it, so its view keeps its state until it is shown
// again. It hosts whatever view it is given; the view draws its own background.
class SettingsWindow : public QQuickView
{
    Q_OBJECT

public:
    static constexpr QSize contentSize{620, 660};
    static constexpr const char* titleText = "TAVRO Settings";

    // `content` is the view's QML file, made with `initialProperties`.
    SettingsWindow(const QUrl& content, const QVariantMap& initialProperties);

    // Shows the window in front and gives it the keyboard.
    void present();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
