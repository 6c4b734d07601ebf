#pragma once

#include <QQuickView>

// The settings window: borderless, dark, 620 × 660 (no larger than the main display's work area),
// centred on the main display when first made (and when it no longer fits where it was left), dragged
// by its background, closed by Escape. Closing it only hides it, so its view keeps its state until it is shown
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

    // Where the window goes in a work area (global coordinates).
    static QRect frameWithin(const QRect& workArea);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitToMainDisplay();
};
