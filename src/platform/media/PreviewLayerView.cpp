/*
 * Keeps a player's playback in step with the window its item is in. itemChange() passes each new
 * window to followWindow(), which moves the event filter and the signal connection over to it.
 * Expose events, visibility changes, a new window and a new player all end in
 * syncPlaybackToVisibility(), which alone plays or pauses. Player and window may therefore be set
 * in either order: the sync does nothing until both are there.
 */
#include "platform/media/PreviewLayerView.h"

#include "platform/media/PlayerLayer.h"

#include <QQuickWindow>

PreviewLayerView::PreviewLayerView(QQuickItem* parent)
    : QQuickItem(parent)
    , m_layer(new PlayerLayer(this))
{
    // No mouse buttons accepted here nor in the layer: every click reaches the items beneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

PreviewLayerView::~PreviewLayerView()
{
    followWindow(nullptr);
}

void PreviewLayerView::setPlayer(std::shared_ptr<LoopPlayer> player)
{
    m_layer->setPlayer(std::move(player));
    syncPlaybackToVisibility();
}

const std::shared_ptr<LoopPlayer>& PreviewLayerView::player() const
{
    return m_layer->player();
}

qreal PreviewLayerView::cornerRadius() const
{
    return m_layer->cornerRadius();
}

void PreviewLayerView::setCornerRadius(qreal radius)
{
    if (radius == m_layer->cornerRadius())
        return;
    m_layer->setCornerRadius(radius);
    emit cornerRadiusChanged();
}

void PreviewLayerView::syncPlaybackToVisibility()
{
    const std::shared_ptr<LoopPlayer>& shown = player();
    if (!shown || !m_window)
        return;
    // A visible window may still have nothing on screen, so exposure and the minimised state are
    // asked too.
    if (m_window->isVisible() && m_window->isExposed() && m_window->visibility() != QWindow::Minimized) {
        if (shown->isPaused())
            shown->play();
    } else {
        shown->pause();
    }
}

void PreviewLayerView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves its scene; followWindow() then unhooks the old one
    // and returns before any sync.
    if (change == ItemSceneChange)
        followWindow(value.window);
}

void PreviewLayerView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_layer->setSize(newGeometry.size());
}

// A window's exposure has no signal of its own: its expose events tell.
bool PreviewLayerView::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, because a filter runs before the window itself has handled the event.
    if (watched == m_window && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &PreviewLayerView::syncPlaybackToVisibility, Qt::QueuedConnection);
    return QQuickItem::eventFilter(watched, event);
}

void PreviewLayerView::followWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    // A window already destroyed has cleared the QPointer and taken its connection along, so
    // nothing is left to undo.
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_visibilityConnection);
    }
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    m_visibilityConnection = connect(window, &QWindow::visibilityChanged, this,
                                     &PreviewLayerView::syncPlaybackToVisibility);
    syncPlaybackToVisibility();
}
