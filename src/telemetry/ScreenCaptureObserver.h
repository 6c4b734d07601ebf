#pragma once

#include "telemetry/CaptureSessionModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTimer;
class ScreenWatcherProbe;
class UserDefaults;

// Records how often and how long the screen is captured while the wallpaper shows content: every
// ten seconds it asks the system whether a screen watcher is present and the application what
// each display shows, and logs each closed session as "tavro_screen_capture_session". A session
// open at quit is saved and logged at the next start. Telemetry only: nothing changes because of
// a watcher. Where the system cannot tell, it says so once per system version and stays idle.
// Main thread.
class ScreenCaptureObserver : public QObject
{
    Q_OBJECT
public:
    // What one display visibly shows.
    struct CaptureContent
    {
        // The catalog loop id, "edit:" and a saved version's id, or "import".
        QString id;
        // Anything but a free catalog loop.
        bool isPaid = false;
    };
    using ContentProvider = std::function<QList<CaptureContent>()>;
    using Clock = std::function<CaptureSessionModel::Date()>;

    struct Dependencies
    {
        ScreenWatcherProbe* probe = nullptr; // ScreenWatcherProbe::system() when absent
        UserDefaults* defaults = nullptr; // UserDefaults::standard() when absent
        Clock now; // the system clock when absent
    };

    static inline const QString pendingKey = QStringLiteral("tavro.captureTelemetry.pending");
    static inline const QString inertReportedKeyPrefix = QStringLiteral("tavro.captureTelemetry.inertReported.");
    static inline const QString sessionEvent = QStringLiteral("tavro_screen_capture_session");
    static constexpr int tickIntervalMs = 10000;
    static constexpr double maxTickGap = 30.0;

    // The process's observer over the system's probe and the standard user defaults.
    static ScreenCaptureObserver& shared();

    // Over the system's probe, the standard user defaults and the system clock.
    ScreenCaptureObserver();
    explicit ScreenCaptureObserver(Dependencies dependencies, QObject* parent = nullptr);

    // Logs the sessions saved at the last quit, then watches when the system can tell whether the
    // screen is captured. Does nothing once watching.
    void start(ContentProvider contentProvider);
    // Closes the open session into the saved list, to be logged at the next start.
    void flushOnTerminate();

private:
    friend struct ScreenCaptureObserverTestAccess;

    void tick();
    void flushPendingEvents();
    // The saved parameter maps; none when the key holds anything but a list of maps.
    std::optional<QVariantList> pendingEvents() const;
    void reportSensorInertOnce();
    static QVariantMap params(const CaptureSessionModel::ClosedSession& session);
    CaptureSessionModel::Date now() const;

    Dependencies m_deps;
    ScreenWatcherProbe* m_isWatcherPresent = nullptr; // set once the probe opened
    QTimer* m_timer = nullptr;
    CaptureSessionModel m_model { maxTickGap };
    ContentProvider m_contentProvider = [] { return QList<CaptureContent>(); };
};
