#pragma once

#include "platform/window/ContentShape.h"
#include "platform/window/ContentShapeHost.h"
#include "platform/window/FloatingPanel.h"

#include <QList>
#include <QQuickView>

#include <optional>

class QQmlEngine;

// A floating panel for Qt Quick content: frameless, kept above ordinary windows, on every desktop,
// out of the taskbar, pager and window switcher, see-through where its content is, and never
// activating the application when it shows. It takes keyboard focus only while allowsKey is true.
// On X11 it is a Qt::Tool window with _NET_WM_STATE_ABOVE, STICKY, SKIP_TASKBAR and SKIP_PAGER.
// See-through pixels need a compositing manager; without one they come out black, so a panel shaped
// to its content then draws only the parts its view marks (see PanelShape) and the desktop shows
// beside them.
class DockPanel : public QQuickView, public FloatingPanel, public ContentShapeHost
{
    Q_OBJECT
public:
    // Framed to `frame` (global coordinates), not yet shown. Shares `engine` when one is given.
    explicit DockPanel(const QRect& frame, QQmlEngine* engine = nullptr);
    ~DockPanel() override;

    void setFrame(const QRect& frame) override;
    // These hide QWindow's own show(), raise(), hide() and isVisible() for callers holding a
    // DockPanel, so every caller gets the panel's behaviour.
    void show() override;
    void raise() override;
    void requestKeyboard() override;
    void hide() override;
    bool isVisible() const override { return QQuickView::isVisible(); }
    bool allowsKey() const override { return m_allowsKey; }
    void setAllowsKey(bool allows) override;
    bool hasKeyboard() const override;
    void releaseKeyboard() override;
    int orderedIndex() const override;
    void reloadContent() override;

    // A click-through panel lets every click pass to whatever lies beneath it.
    void setClickThrough(bool clickThrough);
    bool isClickThrough() const { return flags().testFlag(Qt::WindowTransparentForInput); }
    // Takes clicks only inside `area` (the panel's own coordinates); clicks beside it reach what lies
    // beneath. Without a compositing manager nothing outside it is drawn either, so see-through
    // margins do not come out black. An empty area gives the whole panel back, whatever its size.
    void setInputArea(const QRect& area);
    // The X input shape of the panel in device pixels, as the server holds it; empty without X.
    QList<QRect> inputShape() const;

    // Whether, without a compositing manager, the panel draws only its content's marked parts.
    void setShapedToContent(bool shaped);
    bool isShapedToContent() const { return m_shapedToContent; }
    void addShapePart(QQuickItem* item, qreal radius) override;
    void removeShapePart(QQuickItem* item) override;
    bool drawsPartsOnly() const override { return m_shapedToContent && !m_compositing; }
    // Leaves `area` (the panel's own coordinates) to the windows beneath: the panel neither draws
    // nor takes clicks there. Empty: none.
    void setKeptClear(const QRect& area) override;
    QRect keptClearArea() const override { return m_keptClear; }
    // What the panel draws, in its device pixels, as last given to the X server; none while it
    // draws its whole window.
    std::optional<QRegion> drawnRegion() const { return m_drawn; }
    // Whether a click at `global` lands on this panel: it is shown, not click-through, and the
    // point lies in what it draws and takes clicks on.
    bool takesClickAt(const QPoint& global) const;
    // Whether a press at `global` lands on the panel's empty area but passes to what lies beneath:
    // the panel would take it with a compositing manager, where it draws its whole window, but
    // without one draws (and so takes clicks) only on its parts. Never inside the area kept clear.
    bool leavesPressBesidePartsAt(const QPoint& global) const;
    // Gives the panel's content a click of `button` at `global` with the server time `timestamp`,
    // as the window would have received it, had it drawn there.
    void clickContentAt(const QPoint& global, Qt::MouseButton button, ulong timestamp);

    // The window manager's client windows, bottom to top (_NET_CLIENT_LIST_STACKING); empty without
    // an X server or a window manager that keeps the list.
    static QList<quint32> stackingOrder();
    // Whether a compositing manager draws the screen of this panel, so see-through pixels show
    // what lies beneath.
    static bool compositingActive();

signals:
    // An Escape key press that nothing in the panel's view used.
    void escapeUnused();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Gives the X server the shapes the panel asks for. Drawn: the content's parts when shaped to
    // them without a compositor, else the input area without a compositor, else the whole window;
    // less the area kept clear. Input: none when click-through, else the input area or the whole
    // window, less the area kept clear.
    void applyShapes(bool force = false);
    // After each animation step: the content's parts may have moved.
    void followContent();
    QRegion deviceRegion(const QRect& area) const;
    // A point in global coordinates as a point of the window in its device pixels.
    QPoint devicePoint(const QPoint& global) const;
    QRect deviceBounds() const;

    bool m_allowsKey = false;
    bool m_exposed = false;
    bool m_shapedToContent = false;
    bool m_compositing = true;
    QRect m_inputArea;
    QRect m_keptClear;
    ContentShape m_content;
    std::optional<QRegion> m_drawn;
    std::optional<QRegion> m_input;
};
