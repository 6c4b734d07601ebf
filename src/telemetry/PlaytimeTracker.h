#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class PlaytimeSource;
class QTimer;

// Measures how long each catalog loop is rendered as a wallpaper and reports it in whole
// seconds, hourly, when the loop stops rendering on every display, and at quit: each report is a
// "tavro_loop_heartbeat" event and an increment of the user's daily play time. Displays that
// render the same loop share one clock, so an hour on two displays counts 3600 seconds.
// Main thread.
class PlaytimeTracker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Dependencies
    {
        Clock now; // the monotonic clock when absent
        // TavroAnalytics::log when absent.
        std::function<void(const QString& name, const QVariantMap& parameters)> log;
        // PlaytimeStore::incrementPlaySeconds when absent.
        std::function<void(qint64 seconds)> incrementPlaySeconds;
    };

    static constexpr int heartbeatIntervalMs = 3600 * 1000;
    static constexpr qint64 maxReportedSeconds = 3600;

    // The process's tracker.
    static PlaytimeTracker& shared();

    explicit PlaytimeTracker(Dependencies dependencies = {}, QObject* parent = nullptr);

    // Follows the source's rendering displays and loops (not owned), and arms the hourly
    // heartbeat. Does nothing while it follows a source.
    void start(PlaytimeSource& source);
    // Reports every group and forgets them all.
    void flushOnQuit();
    // The whole seconds of that display not yet reported; takes the display out of its loop's
    // group. 0 when the display does not render that loop.
    qint64 secondsSinceLastAccounted(const QString& loopId, quint32 displayID);

private:
    friend struct PlaytimeTrackerTestAccess;

    struct RenderGroup
    {
        QString loopTitle;
        bool isFree = false;
        QSet<quint32> members;
        std::chrono::steady_clock::time_point lastAccountedAt;
    };

    void reconcile(const QSet<quint32>& rendering, const QHash<quint32, QString>& loopIds);
    void fireAllHeartbeats();
    void flush(const QString& loopId, RenderGroup group, bool resetClock);
    // Queues a reconcile with the source's values of that later moment.
    void deliverLatest();

    Dependencies m_deps;
    QHash<QString, RenderGroup> m_groups;
    QTimer* m_heartbeatTimer = nullptr;
    QPointer<PlaytimeSource> m_source;
    qsizetype m_catalogLoopCount = -1;
    bool m_reconcileQueued = false;
};
