// Play sessions of catalog loops and their stop records.
#include "shell/AppDelegate.h"

#include "platform/backend/TavroAnalytics.h"

#include <QVariantMap>

void AppDelegate::recordPlayStop(quint32 displayID, const QString& reason)
{
    const auto found = m_loopSessions.constFind(displayID);
    if (found == m_loopSessions.cend())
        return;
    const LoopPlaySession session = *found;
    m_loopSessions.erase(found);

    // On the boot clock: truncated toward zero, never negative when the wall clock is set back,
    // and counting the time the machine slept.
    const auto elapsed = m_deps.monotonicNow() - session.startedMonotonic;
    const qint64 durationMs = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    const qint64 playSeconds =
        m_deps.secondsSinceLastAccounted ? m_deps.secondsSinceLastAccounted(session.loopId, displayID) : 0;

    TavroAnalytics::log(QStringLiteral("tavro_loop_stopped"),
                        {
                            {QStringLiteral("loop_id"), session.loopId},
                            {QStringLiteral("loop_title"), session.loopTitle},
                            {QStringLiteral("is_free"), session.isFree ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("duration_ms"), durationMs},
                            {QStringLiteral("play_seconds"), playSeconds},
                            {QStringLiteral("display_name"), session.displayName},
                            {QStringLiteral("reason"), reason},
                        });
    if (playSeconds > 0 && m_deps.incrementPlaySeconds)
        m_deps.incrementPlaySeconds(playSeconds);
}
