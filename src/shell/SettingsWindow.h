#pragma once

#include "platform/window/ContentShape.h"
#include "platform/window/ContentShapeHost.h"

#include <QQuickView>

#include <optional>

// The settings window: borderless, dark, 620 × 660 (no larger than the main display's work area),
// centred on the main display when first made (and when it no longer fits where it was left), dragged
// by its background, closed by Escape. Closing it only hides it, so its view keeps its state until it is shown
// again. It hosts whatever view it is given; the view draws its own background. Without a compositing
// manager the window is cut to the parts of the view that PanelShape marks, so its see-through
// corners show the desktop rather than black.
class SettingsWindow : public QQuickView, public ContentShapeHost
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

    void addShapePart(QQuickItem* item, qreal radius) override;
    void removeShapePart(QQuickItem* item) override;
    // What the window draws, in its device pixels, as last given to the X server; none while it
    // draws its whole rectangle.
    std::optional<QRegion> drawnRegion() const { return m_drawn; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitToMainDisplay();
    // Gives the X server what the window draws: the content's parts without a compositing manager,
    // else the whole window. `force` gives it again even when unchanged.
    void followContent(bool force = false);

    ContentShape m_content;
    std::optional<QRegion> m_drawn;
    bool m_compositing = true;
    bool m_exposed = false;
};
