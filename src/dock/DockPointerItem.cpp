/*
 * Turns the mouse moves and leaves of a window into enter, move and leave calls on a subclass. The
 * event filter follows the item from window to window and hands each position to pointerAt(),
 * which compares it with m_inside to choose the call.
 */
#include "dock/DockPointerItem.h"

#include "dock/ScrollViewResolver.h"

#include <QMouseEvent>
#include <QQuickWindow>

DockPointerItem::DockPointerItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

DockPointerItem::~DockPointerItem()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void DockPointerItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // Ends a running hover first, so its enter is matched by a leave before windowChanged() is
    // called.
    if (m_inside) {
        m_inside = false;
        pointerLeft();
    }
    watch(value.window);
    m_flickable = value.window ? ScrollViewResolver::enclosingFlickable(this) : nullptr;
    windowChanged(m_flickable);
}

void DockPointerItem::watch(QWindow* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool DockPointerItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::MouseMove)
            pointerAt(static_cast<QMouseEvent*>(event)->scenePosition());
        else if (event->type() == QEvent::Leave)
            pointerAt(std::nullopt);
    }
    // The base filter returns false, so the window still handles the event itself.
    return QQuickItem::eventFilter(watched, event);
}

void DockPointerItem::pointerAt(std::optional<QPointF> scenePoint)
{
    bool inside = false;
    QPointF point;
    if (scenePoint && isVisible()) {
        point = mapFromScene(*scenePoint);
        inside = contains(point);
        // A part scrolled out of view still lies in the item's rectangle, so the same scene point
        // must also fall within the flickable.
        if (inside && m_flickable)
            inside = m_flickable->contains(m_flickable->mapFromScene(*scenePoint));
    }
    if (inside) {
        const bool entering = !m_inside;
        m_inside = true;
        if (entering)
            pointerEntered(point);
        else
            pointerMoved(point);
    } else if (m_inside) {
        m_inside = false;
        pointerLeft();
    }
}

#include "moc_DockPointerItem.cpp"
