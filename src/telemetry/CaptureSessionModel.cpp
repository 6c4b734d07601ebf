/*
 * Folds ticks into one open session at a time. tick first ends a session cut off by a long
 * silence, then extends, closes or opens one from the snapshot; flush ends whatever is open
 * without waiting for a tick. Both measure silence from the last tick, whose time stays known
 * after a session has closed.
 */
#include "telemetry/CaptureSessionModel.h"

#include <cmath>

std::optional<CaptureSessionModel::ClosedSession> CaptureSessionModel::tick(const Snapshot& snapshot)
{
    std::optional<ClosedSession> closed;
    // Must run before the last tick's time is overwritten below. The same tick may then open a new
    // session, but can't close a second one, since m_open is empty by then.
    if (m_open && isGapAfterLastTick(snapshot.now)) {
        // Nothing was seen during the silence (sleep, a stalled loop): end at the last tick.
        closed = close(*m_open, *m_lastTickAt);
        m_open.reset();
    }
    m_lastTickAt = snapshot.now;

    const bool active = snapshot.watcherPresent && !snapshot.contentIds.isEmpty();
    if (m_open) {
        if (active) {
            for (const QString& id : snapshot.contentIds)
                m_open->contentIdsSeen.insert(id);
            m_open->paidContentSeen = m_open->paidContentSeen || snapshot.paidContentActive;
            // The list's length counts displays, the set distinct ids: two displays with the same
            // id give 2 here and 1 in contentSeen.
            m_open->maxDisplays = std::max(m_open->maxDisplays, qint64(snapshot.contentIds.size()));
        } else {
            closed = close(*m_open, snapshot.now);
            m_open.reset();
        }
    } else if (active) {
        m_open = OpenSession { snapshot.now,
                               QSet<QString>(snapshot.contentIds.cbegin(), snapshot.contentIds.cend()),
                               snapshot.paidContentActive, qint64(snapshot.contentIds.size()) };
    }
    return closed;
}

std::optional<CaptureSessionModel::ClosedSession> CaptureSessionModel::flush(Date now)
{
    if (!m_open)
        return std::nullopt;
    const OpenSession session = *m_open;
    m_open.reset();
    // An open session implies an earlier tick, so m_lastTickAt has a value here.
    const Date end = isGapAfterLastTick(now) ? *m_lastTickAt : now;
    return close(session, end);
}

bool CaptureSessionModel::isGapAfterLastTick(Date now) const
{
    // With the default limit, exactly 30 seconds still continue the session.
    return m_lastTickAt && std::chrono::duration<double>(now - *m_lastTickAt).count() > maxTickGap;
}

CaptureSessionModel::ClosedSession CaptureSessionModel::close(const OpenSession& session, Date end)
{
    // std::round rounds halves away from zero; a clock that went back gives no negative length.
    const double seconds = std::round(std::chrono::duration<double>(end - session.startedAt).count());
    return { std::max<qint64>(0, qint64(seconds)), qint64(session.contentIdsSeen.size()), session.paidContentSeen,
             session.maxDisplays };
}
