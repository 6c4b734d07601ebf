/*
 * Polls a screen-watcher probe on a timer and turns what it sees into capture-session events. Each
 * tick gathers the shown contents and the probe's answer into one snapshot, and the session model
 * decides when a session has closed. A session still open at quit goes through the user defaults
 * instead of the log, and start() sends it before it arms anything new. Both paths build the event
 * with params(), so a saved session has the same fields as a live one.
 */
#include "telemetry/ScreenCaptureObserver.h"

#include "platform/core/UserDefaults.h"
#include "platform/diagnostics/ScreenWatcherProbe.h"
#include "platform/backend/TavroAnalytics.h"

#include <QTimer>

ScreenCaptureObserver& ScreenCaptureObserver::shared()
{
    static ScreenCaptureObserver observer;
    return observer;
}

ScreenCaptureObserver::ScreenCaptureObserver()
    : ScreenCaptureObserver(Dependencies {})
{
}

// Fills each missing dependency here, so the other methods use them without null checks. The probe
// and defaults are plain pointers that the observer does not delete.
ScreenCaptureObserver::ScreenCaptureObserver(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.probe)
        m_deps.probe = &ScreenWatcherProbe::system();
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::standard();
    if (!m_deps.now)
        m_deps.now = [] { return std::chrono::system_clock::now(); };
}

void ScreenCaptureObserver::start(ContentProvider contentProvider)
{
    if (m_timer || m_isWatcherPresent)
        return;
    // Comes before the probe is opened, so saved sessions are logged even where the probe cannot
    // open.
    flushPendingEvents();
    // A failed open leaves both guard members unset, so a later start() tries again.
    if (!m_deps.probe->open()) {
        reportSensorInertOnce();
        return;
    }
    m_isWatcherPresent = m_deps.probe;
    m_contentProvider = std::move(contentProvider);

    m_timer = new QTimer(this);
    m_timer->setInterval(tickIntervalMs);
    // A coarse timer may fire up to 5% late: the system can bundle its wake-ups.
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &ScreenCaptureObserver::tick);
    m_timer->start();
}

void ScreenCaptureObserver::flushOnTerminate()
{
    const std::optional<CaptureSessionModel::ClosedSession> closed = m_model.flush(now());
    if (!closed)
        return;
    // Appends to sessions that are already saved; a stored value that is not a list of maps is
    // replaced by a fresh list.
    QVariantList pending = pendingEvents().value_or(QVariantList());
    pending.append(params(*closed));
    m_deps.defaults->setList(pendingKey, pending);
    // Quitting: the settings file is not written again before the process ends.
    m_deps.defaults->sync();
}

void ScreenCaptureObserver::tick()
{
    if (!m_isWatcherPresent)
        return;
    // The provider is called without a check, so start() must be given a callable one.
    const QList<CaptureContent> contents = m_contentProvider();
    // Nothing to see and nothing open: the model's last tick stays where it was.
    if (contents.isEmpty() && !m_model.hasOpenSession())
        return;
    CaptureSessionModel::Snapshot snapshot;
    snapshot.watcherPresent = m_isWatcherPresent->isWatcherPresent();
    snapshot.now = now();
    for (const CaptureContent& content : contents) {
        snapshot.contentIds.append(content.id);
        // One paid content among several displays is enough to mark the whole snapshot as paid.
        snapshot.paidContentActive = snapshot.paidContentActive || content.isPaid;
    }
    if (const std::optional<CaptureSessionModel::ClosedSession> closed = m_model.tick(snapshot))
        TavroAnalytics::log(sessionEvent, params(*closed));
}

std::optional<QVariantList> ScreenCaptureObserver::pendingEvents() const
{
    const QVariantList stored = m_deps.defaults->listValue(pendingKey);
    // A single item of another type rejects the whole list, so toMap() later runs only on real
    // maps.
    for (const QVariant& item : stored)
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    return stored;
}

void ScreenCaptureObserver::flushPendingEvents()
{
    const std::optional<QVariantList> pending = pendingEvents();
    if (!pending || pending->isEmpty())
        return;
    // Removed before logging, so an event is never logged twice.
    m_deps.defaults->remove(pendingKey);
    for (const QVariant& parameters : *pending)
        TavroAnalytics::log(sessionEvent, parameters.toMap());
}

void ScreenCaptureObserver::reportSensorInertOnce()
{
    const QString version = m_deps.probe->systemVersion();
    // The version is part of the key: after a system update from 14.1 to 14.2 the key differs, and
    // the event can be logged once more.
    const QString key = inertReportedKeyPrefix + version;
    if (m_deps.defaults->boolValue(key))
        return;
    m_deps.defaults->setValue(key, true);
    TavroAnalytics::log(QStringLiteral("tavro_screen_capture_sensor_inert"), { { QStringLiteral("os_version"), version } });
}

QVariantMap ScreenCaptureObserver::params(const CaptureSessionModel::ClosedSession& session)
{
    return { { QStringLiteral("duration_s"), session.durationSeconds },
             { QStringLiteral("is_free"), session.paidContentSeen ? QStringLiteral("false") : QStringLiteral("true") },
             { QStringLiteral("loops_seen"), session.contentSeen },
             { QStringLiteral("displays"), session.maxDisplays } };
}

CaptureSessionModel::Date ScreenCaptureObserver::now() const
{
    return m_deps.now();
}

#include "moc_ScreenCaptureObserver.cpp"
