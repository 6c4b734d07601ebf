#pragma once

#include "platform/window/FloatingPanel.h"

#include <QList>
#include <QQuickView>

class QQmlEngine;

// A floating panel for Qt Quick content: frameless, kept above ordinary windows, on every desktop,
// out of the taskbar, pager and window switcher, see-through where its content is, and never
// activating the application when it shows. It takes keyboard focus only while allowsKey is true.
// On X11 it is a Qt::Tool window with _NET_WM_STATE_ABOVE, STICKY, SKIP_TASKBAR and SKIP_PAGER.
// See-through pixels need a compositing manager; without one they come out black.
class DockPanel : public QQuickView, public FloatingPanel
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

    // The window manager's client windows, bottom to top (_NET_CLIENT_LIST_STACKING); empty without
    // an X server or a window manager that keeps the list.
    static QList<quint32> stackingOrder();
    // Whether a compositing manager draws the screen of this panel, so see-through pixels show
    // what lies beneath.
    static bool compositingActive();

protected:
    void exposeEvent(QExposeEvent* event) override;

private:
    // Gives the X server the input shape the panel asks for: none when click-through, else the
    // input area, else the whole window.
    void applyInputShape();

    bool m_allowsKey = false;
    bool m_exposed = false;
    QRect m_inputArea;
};
