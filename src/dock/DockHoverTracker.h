#pragma once

#include "dock/DockPointerItem.h"

#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Reports the pointer over its visible part: at most one `move` per turn of the event loop,
// carrying the latest position in the item's own coordinates, and `exit` when the pointer leaves.
// It takes no input. It also reports the Flickable enclosing it whenever it enters or leaves a
// window.
class DockHoverTracker : public DockPointerItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    using DockPointerItem::DockPointerItem;

signals:
    void move(QPointF point);
    void exit();
    // The enclosing Flickable, or null.
    void scrollViewResolved(QQuickItem* flickable);

protected:
    void pointerEntered(const QPointF& point) override { report(point); }
    void pointerMoved(const QPointF& point) override { report(point); }
    void pointerLeft() override;
    void windowChanged(QQuickItem* flickable) override { emit scrollViewResolved(flickable); }

private:
    void report(const QPointF& point);
    void flush();

    std::optional<QPointF> m_pendingPoint;
    bool m_flushScheduled = false;
};
