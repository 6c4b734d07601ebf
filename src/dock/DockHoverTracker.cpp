#include "dock/DockHoverTracker.h"

void DockHoverTracker::pointerLeft()
{
    m_pendingPoint.reset();
    emit exit();
}

void DockHoverTracker::report(const QPointF& point)
{
    m_pendingPoint = point;
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Queued with the tracker as context: a tracker deleted meanwhile reports nothing.
    QMetaObject::invokeMethod(this, &DockHoverTracker::flush, Qt::QueuedConnection);
}

void DockHoverTracker::flush()
{
    m_flushScheduled = false;
    if (m_pendingPoint)
        emit move(*m_pendingPoint);
}

#include "moc_DockHoverTracker.cpp"
