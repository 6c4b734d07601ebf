/*
 * Turns the anchor's and the kept-clear item's places into scene rectangles, works out the area a
 * tip may use, and lets ToolTipPlacement::place choose the spot, which is published in the
 * anchor's coordinates. Setters recompute at once, while item signals go through a zero-interval
 * single-shot timer, so a burst of them ends in one computation. The connections in m_following
 * depend on the ancestors of both items, so they are rebuilt when an item is replaced or
 * reparented.
 */
#include "theme/ToolTipSpot.h"

#include "platform/window/FloatingPanel.h"
#include "theme/ToolTipPlacement.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>

ToolTipSpot::ToolTipSpot(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &ToolTipSpot::refresh);
}

void ToolTipSpot::setAnchor(QQuickItem* anchor)
{
    if (anchor == m_anchor)
        return;
    // A destroyed anchor leaves the QPointer null, and Qt has dropped its connections by then.
    if (m_anchor)
        disconnect(m_anchor, &QQuickItem::windowChanged, this, &ToolTipSpot::refreshSoon);
    m_anchor = anchor;
    if (m_anchor)
        connect(m_anchor, &QQuickItem::windowChanged, this, &ToolTipSpot::refreshSoon);
    followItems();
    emit anchorChanged();
    refresh();
}

void ToolTipSpot::setKeepClear(QQuickItem* item)
{
    if (item == m_keepClear)
        return;
    if (m_keepClear)
        disconnect(m_keepClear, &QQuickItem::visibleChanged, this, &ToolTipSpot::refreshSoon);
    m_keepClear = item;
    if (m_keepClear)
        connect(m_keepClear, &QQuickItem::visibleChanged, this, &ToolTipSpot::refreshSoon);
    followItems();
    emit keepClearChanged();
    refresh();
    // The second pass runs from the event loop and catches geometry still changing while the item
    // is assigned.
    refreshSoon();
}

void ToolTipSpot::setTipSize(const QSizeF& size)
{
    if (size == m_tipSize)
        return;
    m_tipSize = size;
    emit tipSizeChanged();
    refresh();
}

void ToolTipSpot::setBesideFirst(bool beside)
{
    if (beside == m_besideFirst)
        return;
    m_besideFirst = beside;
    emit besideFirstChanged();
    refresh();
}

void ToolTipSpot::followItems()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_following))
        disconnect(connection);
    m_following.clear();
    // Both items and their ancestors below the one they share: whatever moves one against the
    // other, as a popover's loader does once its item has its size.
    QSet<QQuickItem*> anchorLine;
    for (QQuickItem* item = m_anchor; item; item = item->parentItem())
        anchorLine.insert(item);
    QQuickItem* shared = nullptr;
    // The walk stops at the first ancestor that also holds the anchor: from there up, a move
    // shifts both items alike.
    for (QQuickItem* item = m_keepClear; item; item = item->parentItem()) {
        if (anchorLine.contains(item)) {
            shared = item;
            break;
        }
        follow(item);
    }
    // Without a common ancestor `shared` stays null, and the anchor's whole line up to the root is
    // followed.
    for (QQuickItem* item = m_anchor; item && item != shared; item = item->parentItem())
        follow(item);
}

void ToolTipSpot::follow(QQuickItem* item)
{
    for (auto change : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
        m_following.append(connect(item, change, this, &ToolTipSpot::refreshSoon));
    // An item placed in a view after it was given here: its new ancestors count.
    m_following.append(connect(item, &QQuickItem::parentChanged, this, [this] {
        // Queued, as followItems drops the very connection that led here.
        followItems();
        refreshSoon();
    }, Qt::QueuedConnection));
}

void ToolTipSpot::refreshSoon()
{
    m_settle.start();
}

void ToolTipSpot::refresh()
{
    if (!m_anchor)
        return;
    const QRectF anchor(m_anchor->mapToScene(QPointF(0, 0)), m_anchor->size());
    QRectF keepClear;
    if (m_keepClear && m_keepClear->isVisible())
        keepClear = m_keepClear->mapRectToScene(QRectF(QPointF(0, 0), m_keepClear->size()));
    // Where the tip may lie: the window (the tip is drawn in it) on the screen, off the part of a
    // panel left to the windows beneath, in scene coordinates.
    QRectF area(QPointF(0, 0), QSizeF(1e6, 1e6));
    QRectF undrawn;
    if (QQuickWindow* window = m_anchor->window()) {
        area = QRectF(QPointF(0, 0), window->size());
        // Scene coordinates start at the window's corner. A 400 wide window at x 1800 on a 1920
        // wide screen keeps 0 to 120, and 6 to 114 after the margin.
        if (QScreen* screen = window->screen())
            area &= QRectF(screen->geometry()).translated(-QPointF(window->position()));
        if (auto* panel = dynamic_cast<FloatingPanel*>(window); panel && !panel->keptClearArea().isEmpty())
            undrawn = QRectF(panel->keptClearArea()).adjusted(-windowMargin, -windowMargin, windowMargin, windowMargin);
    }
    area.adjust(windowMargin, windowMargin, -windowMargin, -windowMargin);
    const QPointF inScene = ToolTipPlacement::place(m_tipSize, anchor, keepClear, {area, undrawn},
                                                    m_besideFirst ? ToolTipPlacement::besideFirst : ToolTipPlacement::aboveFirst);
    const QPointF position = m_anchor->mapFromScene(inScene);
    // An unchanged place emits nothing, so bindings on position stay quiet.
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
}

#include "moc_ToolTipSpot.cpp"
