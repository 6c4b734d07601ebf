#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <chrono>

#include <qcoro/qcorotask.h>

class QDBusServiceWatcher;

// Machine sleep, screen lock, power saver and power source, read from the system services over D-Bus:
// logind (sleep, session lock hint), org.freedesktop.ScreenSaver on the session bus (lock),
// power-profiles-daemon under both of its bus names (power saver) and UPower (battery).
//
// The constructor subscribes to every change and then reads the current states synchronously:
// all reads go out at once, each bounded by initialReadTimeout, so the getters are valid as soon
// as the object exists and before any player starts. A missing service or bus is not an error:
// its state stays false, its signal never fires, and one log line says so.
//
// Sleep: while logind runs, a "delay" sleep inhibitor is held. On PrepareForSleep(true)
// machineWillSleep() fires; the owner pauses its players and calls sleepPreparationDone(), which
// releases the inhibitor so the machine may sleep (if the owner never calls it, the inhibitor is
// released after sleepReleaseTimeout anyway). After waking, machineDidWake() fires and a new
// inhibitor is taken for the next sleep. If logind goes away meanwhile, that counts as a wake.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    // Bounds only a service that is there but slow to answer (a missing one is known at once): long
    // enough for a busy machine's UPower or logind, so that the first states are their real ones.
    static constexpr std::chrono::milliseconds initialReadTimeout{1000};
    static constexpr std::chrono::milliseconds defaultSleepReleaseTimeout{2000};

    // Uses the process's system and session buses.
    explicit SystemEvents(QObject* parent = nullptr);
    SystemEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent = nullptr);
    ~SystemEvents() override;

    bool isMachineAsleep() const { return m_machineAsleep; }
    // The session's LockedHint or an active screen saver.
    bool isScreenLocked() const { return m_lockedHint || m_screenSaverActive; }
    // The active power profile is "power-saver".
    bool isLowPowerEnabled() const;
    bool isOnBattery() const { return m_onBattery; }
    bool holdsSleepInhibitor() const { return m_sleepInhibitor.isValid(); }

    // The players are paused: let the machine sleep now.
    void sleepPreparationDone();
    void setSleepReleaseTimeout(std::chrono::milliseconds timeout);

signals:
    void machineWillSleep();
    void machineDidWake();
    void screenLockedChanged(bool locked);
    void lowPowerChanged(bool enabled);
    void powerSourceChanged(bool onBattery);

private slots:
    void onPrepareForSleep(bool start);
    void onSessionLockRequest();
    void onScreenSaverActiveChanged(bool active);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    enum class Source { LockedHint, ScreenSaver, HadessProfile, UPowerProfile, OnBattery };

    void subscribe();
    void subscribeToSession();
    void watchServices();
    void readInitialStates();
    void applyValue(Source source, const QVariant& value);
    void clearSource(Source source);
    void releaseSleepInhibitor(const QString& why);
    void onLogindLost();
    void setLockState(bool lockedHint, bool screenSaverActive);
    void setProfiles(const QString& hadess, const QString& upower);

    QCoro::Task<> takeSleepInhibitor();
    QCoro::Task<> refresh(Source source);
    QCoro::Task<> findSession();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    QDBusUnixFileDescriptor m_sleepInhibitor;
    QTimer m_sleepReleaseTimer;
    bool m_inhibitorRequested = false;
    bool m_machineAsleep = false;
    bool m_lockedHint = false;
    bool m_screenSaverActive = false;
    QString m_hadessProfile;
    QString m_upowerProfile;
    bool m_onBattery = false;
    QList<QDBusServiceWatcher*> m_watchers;
};
