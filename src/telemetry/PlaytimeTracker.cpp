#include "telemetry/PlaytimeTracker.h"

#include "catalog/Loop.h"
#include "telemetry/PlaytimeSource.h"
#include "telemetry/PlaytimeStore.h"
#include "platform/backend/TavroAnalytics.h"

#include <QTimer>

namespace {

// Whole seconds from one moment to a later one, rounded down; 0 or less when not later.
qint64 wholeSecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::floor<std::chrono::seconds>(to - from).count();
}

} // namespace

PlaytimeTracker& PlaytimeTracker::shared()
{
    static PlaytimeTracker tracker;
    return tracker;
}

PlaytimeTracker::PlaytimeTracker(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.now)
        m_deps.now = [] { return std::chrono::steady_clock::now(); };
    if (!m_deps.log)
        m_deps.log = [](const QString& name, const QVariantMap& parameters) { TavroAnalytics::log(name, parameters); };
    if (!m_deps.incrementPlaySeconds)
        m_deps.incrementPlaySeconds = [](qint64 seconds) { PlaytimeStore::incrementPlaySeconds(seconds); };
}

void PlaytimeTracker::start(PlaytimeSource& source)
{
    if (m_source)
        return;
    m_source = &source;
    // Every change reaches the tracker on a later turn of the main loop; a catalog change counts
    // only when the number of loops changed.
    connect(&source, &PlaytimeSource::renderingDisplaysChanged, this, &PlaytimeTracker::deliverLatest);
    connect(&source, &PlaytimeSource::loopIdsPerDisplayChanged, this, &PlaytimeTracker::deliverLatest);
    connect(&source, &PlaytimeSource::catalogLoopsChanged, this, [this] {
        const qsizetype count = m_source ? m_source->catalogLoopCount() : m_catalogLoopCount;
        if (count == m_catalogLoopCount)
            return;
        m_catalogLoopCount = count;
        deliverLatest();
    });
    m_catalogLoopCount = source.catalogLoopCount();
    deliverLatest();

    if (m_heartbeatTimer)
        return;
    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setInterval(heartbeatIntervalMs);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &PlaytimeTracker::fireAllHeartbeats);
    m_heartbeatTimer->start();
}

void PlaytimeTracker::deliverLatest()
{
    // Changes announced in one turn of the main loop (a loop moving from one display to another
    // changes both the rendering displays and the loops) are reconciled once, on the next turn,
    // with the values they left: a state that never reached the screen ends no group.
    if (m_reconcileQueued)
        return;
    m_reconcileQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reconcileQueued = false;
            if (m_source)
                reconcile(m_source->renderingDisplays(), m_source->loopIdsPerDisplay());
        },
        Qt::QueuedConnection);
}

void PlaytimeTracker::flushOnQuit()
{
    const QHash<QString, RenderGroup> groups = m_groups;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        flush(it.key(), it.value(), false);
    m_groups.clear();
}

qint64 PlaytimeTracker::secondsSinceLastAccounted(const QString& loopId, quint32 displayID)
{
    const auto found = m_groups.find(loopId);
    if (found == m_groups.end() || !found->members.contains(displayID))
        return 0;
    const auto now = m_deps.now();
    const qint64 seconds = wholeSecondsBetween(found->lastAccountedAt, now);
    found->members.remove(displayID);
    if (found->members.isEmpty()) {
        m_groups.erase(found);
    } else if (seconds > 0) {
        // The caller reports this span for the stopped display; the displays that stay go on
        // from here, so the group's next report does not count it again.
        found->lastAccountedAt = now;
    }
    return std::max<qint64>(seconds, 0);
}

void PlaytimeTracker::reconcile(const QSet<quint32>& rendering, const QHash<quint32, QString>& loopIds)
{
    QHash<QString, QSet<quint32>> displaysPerLoop;
    for (const quint32 display : rendering) {
        const auto loopId = loopIds.constFind(display);
        if (loopId != loopIds.cend())
            displaysPerLoop[*loopId].insert(display);
    }

    const QHash<QString, RenderGroup> groups = m_groups;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (displaysPerLoop.contains(it.key()))
            continue;
        flush(it.key(), it.value(), false);
        m_groups.remove(it.key());
    }

    for (auto it = displaysPerLoop.cbegin(); it != displaysPerLoop.cend(); ++it) {
        const auto group = m_groups.find(it.key());
        if (group != m_groups.end()) {
            group->members = it.value();
            continue;
        }
        // A loop the catalog does not know yet is not tracked until a later reconcile finds it.
        const std::optional<Loop> loop = m_source ? m_source->catalogLoop(it.key()) : std::nullopt;
        if (loop)
            m_groups.insert(it.key(), RenderGroup { loop->title, loop->free, it.value(), m_deps.now() });
    }
}

void PlaytimeTracker::fireAllHeartbeats()
{
    const QHash<QString, RenderGroup> groups = m_groups;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        flush(it.key(), it.value(), true);
}

void PlaytimeTracker::flush(const QString& loopId, RenderGroup group, bool resetClock)
{
    const auto now = m_deps.now();
    const qint64 seconds = std::min(wholeSecondsBetween(group.lastAccountedAt, now), maxReportedSeconds);
    if (seconds >= 1) {
        m_deps.log(QStringLiteral("tavro_loop_heartbeat"),
                   { { QStringLiteral("loop_id"), loopId },
                     { QStringLiteral("loop_title"), group.loopTitle },
                     { QStringLiteral("is_free"), group.isFree ? QStringLiteral("true") : QStringLiteral("false") },
                     { QStringLiteral("play_seconds"), seconds },
                     { QStringLiteral("displays"), qint64(group.members.size()) } });
        m_deps.incrementPlaySeconds(seconds);
    }
    if (resetClock) {
        group.lastAccountedAt = now;
        m_groups.insert(loopId, group);
    }
}

#include "moc_PlaytimeTracker.cpp"
