/*
 * Follows sleep, screen lock, power saver and battery state over D-Bus and reports changes as Qt
 * signals. The constructor subscribes, watches the services and reads the first values with
 * bounded blocking calls; later signals and refresh() keep them current. Values from both ways go
 * through applyValue(), which stores them and emits only on a real change. Sleep runs beside this:
 * a delay inhibitor from logind holds the machine back until sleepPreparationDone() or a timer
 * releases it, and a wake asks for a new one.
 */
#include "platform/system/SystemEvents.h"

#include "platform/core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <qcoro/qcorodbus.h>

#include <unistd.h>

namespace {

constexpr const char* logType = "SystemEvents";

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// KDE and xfce also export the interface at /ScreenSaver; either path may carry the signal.
const QString screenSaverShortPath = QStringLiteral("/ScreenSaver");
const QString hadessService = QStringLiteral("net.hadess.PowerProfiles");
const QString hadessPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString upowerProfilesService = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
const QString upowerProfilesPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString powerSaverProfile = QStringLiteral("power-saver");

int initialTimeoutMs()
{
    return int(SystemEvents::initialReadTimeout.count());
}

QDBusMessage propertyGet(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    auto message = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    message << interface << name;
    return message;
}

// The unwrapped value of a Properties.Get or plain method reply; invalid on error.
QVariant firstValue(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().constFirst();
    // Properties.Get wraps its result in a D-Bus variant, which is opened here; GetActive returns
    // a plain bool, which falls through unchanged.
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Our login session: the one named by XDG_SESSION_ID, else the one our process belongs to.
QDBusMessage sessionLookup()
{
    const QByteArray sessionId = qgetenv("XDG_SESSION_ID");
    if (!sessionId.isEmpty()) {
        auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("GetSession"));
        message << QString::fromUtf8(sessionId);
        return message;
    }
    auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("GetSessionByPID"));
    // quint32 is sent as the D-Bus type UINT32, which GetSessionByPID expects; a plain int would
    // be sent as a different type.
    message << quint32(::getpid());
    return message;
}

} // namespace

SystemEvents::SystemEvents(QObject* parent)
    : SystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

SystemEvents::SystemEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_system(systemBus)
    , m_session(sessionBus)
{
    m_sleepReleaseTimer.setSingleShot(true);
    m_sleepReleaseTimer.setInterval(defaultSleepReleaseTimeout);
    // The fallback for a listener that does not call sleepPreparationDone(): the machine is let go
    // after the timeout instead of being held.
    connect(&m_sleepReleaseTimer, &QTimer::timeout, this,
            [this] { releaseSleepInhibitor(QStringLiteral("pausing took too long, letting the machine sleep")); });

    if (!m_system.isConnected())
        Log::info(lcSystem(), logType, QStringLiteral("system bus not available: no sleep, lock hint, power saver or battery events"));
    if (!m_session.isConnected())
        Log::info(lcSystem(), logType, QStringLiteral("session bus not available: no screen saver lock events"));

    // Subscribing comes before reading, so a change during the initial read still arrives as a
    // signal. Nothing outside can be connected to this object's own signals yet, so an owner has
    // to ask for the starting state after construction.
    subscribe();
    watchServices();
    readInitialStates();
    if (m_system.isConnected())
        takeSleepInhibitor();
}

SystemEvents::~SystemEvents() = default;

// The profile can come from either of two bus names. One is enough: "power-saver" on the first and
// an empty string on the second gives true.
bool SystemEvents::isLowPowerEnabled() const
{
    return m_hadessProfile == powerSaverProfile || m_upowerProfile == powerSaverProfile;
}

void SystemEvents::setSleepReleaseTimeout(std::chrono::milliseconds timeout)
{
    m_sleepReleaseTimer.setInterval(timeout);
}

void SystemEvents::subscribe()
{
    if (m_system.isConnected()) {
        m_system.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"),
                         this, SLOT(onPrepareForSleep(bool)));
        // All three send the same signal to the same slot, which tells them apart by the interface
        // name in its first argument.
        for (const auto& [service, path] : {std::pair{hadessService, hadessPath},
                                            std::pair{upowerProfilesService, upowerProfilesPath},
                                            std::pair{upowerService, upowerPath}}) {
            m_system.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                             SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (m_session.isConnected()) {
        // Should a screen saver signal on both paths, the second call changes nothing, because
        // setLockState() emits only on a difference.
        for (const QString& path : {screenSaverPath, screenSaverShortPath}) {
            m_session.connect(screenSaverService, path, screenSaverService, QStringLiteral("ActiveChanged"), this,
                              SLOT(onScreenSaverActiveChanged(bool)));
        }
    }
}

// Needs m_sessionPath, so it runs after the session lookup, either in the initial read or in
// findSession(). Both set the path just before, and findSession() leaves a known path alone, which
// keeps the subscriptions from doubling.
void SystemEvents::subscribeToSession()
{
    m_system.connect(login1Service, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    for (const QString& name : {QStringLiteral("Lock"), QStringLiteral("Unlock")})
        m_system.connect(login1Service, m_sessionPath, login1Session, name, this, SLOT(onSessionLockRequest()));
}

// A service that starts later is read when it appears; one that exits no longer holds its state.
void SystemEvents::watchServices()
{
    const auto watch = [this](const QDBusConnection& bus, const QString& service, auto onRegistered, auto onGone) {
        if (!bus.isConnected())
            return;
        // The watcher is a child of this object and is deleted with it, so the lambdas that
        // capture `this` do not outlive it.
        auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, onRegistered);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, onGone);
        m_watchers.append(watcher);
    };
    watch(m_system, login1Service,
          [this] {
              // A known session path is kept when logind restarts, and its subscriptions with it;
              // only the hint has to be read again. Without a path the session is looked up first.
              if (m_sessionPath.isEmpty())
                  findSession();
              else
                  refresh(Source::LockedHint);
              // An inhibitor belongs to the logind that granted it, so a new one is requested from
              // the service that has just appeared. During a sleep it would come too late.
              if (!m_machineAsleep)
                  takeSleepInhibitor();
          },
          [this] { onLogindLost(); });
    watch(m_system, hadessService, [this] { refresh(Source::HadessProfile); }, [this] { clearSource(Source::HadessProfile); });
    watch(m_system, upowerProfilesService, [this] { refresh(Source::UPowerProfile); },
          [this] { clearSource(Source::UPowerProfile); });
    watch(m_system, upowerService, [this] { refresh(Source::OnBattery); }, [this] { clearSource(Source::OnBattery); });
    watch(m_session, screenSaverService, [this] { refresh(Source::ScreenSaver); },
          [this] { clearSource(Source::ScreenSaver); });
}

// Every read goes out at once and is bounded by initialReadTimeout; the session's lock hint needs the
// session path first, so the whole read takes at most two timeouts.
void SystemEvents::readInitialStates()
{
    const int timeout = initialTimeoutMs();
    const auto send = [timeout](const QDBusConnection& bus, const QDBusMessage& message) {
        // A missing bus gives a call that has already failed, so the code below can wait for it
        // and read it like the others.
        return bus.isConnected() ? bus.asyncCall(message, timeout) : QDBusPendingCall::fromError(QDBusError());
    };

    QDBusPendingCall session = send(m_system, sessionLookup());
    QDBusPendingCall hadess = send(m_system, propertyGet(hadessService, hadessPath, hadessService, QStringLiteral("ActiveProfile")));
    QDBusPendingCall upowerProfiles = send(
        m_system, propertyGet(upowerProfilesService, upowerProfilesPath, upowerProfilesService, QStringLiteral("ActiveProfile")));
    QDBusPendingCall battery = send(m_system, propertyGet(upowerService, upowerPath, upowerService, QStringLiteral("OnBattery")));
    QDBusPendingCall screenSaver = send(
        m_session, QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("GetActive")));

    // The calls are already under way, so the waits overlap: five silent services cost about one
    // timeout, not five.
    for (QDBusPendingCall* call : {&session, &hadess, &upowerProfiles, &battery, &screenSaver})
        call->waitForFinished();

    const auto answered = [](const QDBusPendingCall& call) { return firstValue(call.reply()).isValid(); };
    if (m_system.isConnected()) {
        if (const QVariant path = firstValue(session.reply()); path.isValid()) {
            // logind answers with an object path. If the reply is of another type the conversion
            // gives an empty path, and its text is tried instead.
            m_sessionPath = path.value<QDBusObjectPath>().path();
            if (m_sessionPath.isEmpty())
                m_sessionPath = path.toString();
        }
        if (!m_sessionPath.isEmpty()) {
            subscribeToSession();
            // The second round trip: the hint is a property of the session object, whose path came
            // with the first one.
            QDBusPendingCall lockedHint = send(m_system, propertyGet(login1Service, m_sessionPath, login1Session, QStringLiteral("LockedHint")));
            lockedHint.waitForFinished();
            applyValue(Source::LockedHint, firstValue(lockedHint.reply()));
        } else if (session.error().type() == QDBusError::ServiceUnknown) {
            Log::info(lcSystem(), logType, QStringLiteral("org.freedesktop.login1 not available: no sleep or lock hint events"));
        } else {
            Log::info(lcSystem(), logType,
                      QStringLiteral("no login session found (%1): lock from the screen saver only")
                          .arg(session.error().message()));
        }
        // A failed read gives an invalid value, which applyValue() ignores, so the member keeps
        // its starting value.
        applyValue(Source::HadessProfile, firstValue(hadess.reply()));
        applyValue(Source::UPowerProfile, firstValue(upowerProfiles.reply()));
        // One of the two names is enough, so the message is logged only when neither answered.
        if (!answered(hadess) && !answered(upowerProfiles))
            Log::info(lcSystem(), logType, QStringLiteral("power-profiles-daemon not available: power saver never pauses"));
        applyValue(Source::OnBattery, firstValue(battery.reply()));
        if (!answered(battery))
            Log::info(lcSystem(), logType, QStringLiteral("org.freedesktop.UPower not available: power source assumed AC"));
    }
    if (m_session.isConnected()) {
        applyValue(Source::ScreenSaver, firstValue(screenSaver.reply()));
        if (!answered(screenSaver))
            Log::info(lcSystem(), logType, QStringLiteral("org.freedesktop.ScreenSaver not available: lock from the session hint only"));
    }
}

// The single entry for values from the initial read, from signals and from refresh(). An invalid
// value means the read failed, which says nothing about the state, so the last known one stays;
// clearSource() is the way to reset it.
void SystemEvents::applyValue(Source source, const QVariant& value)
{
    if (!value.isValid())
        return;
    switch (source) {
    case Source::LockedHint:
        // The lock has two sources. Each case passes its own new value and the other's stored one,
        // so neither overwrites the other.
        setLockState(value.toBool(), m_screenSaverActive);
        break;
    case Source::ScreenSaver:
        setLockState(m_lockedHint, value.toBool());
        break;
    case Source::HadessProfile:
        setProfiles(value.toString(), m_upowerProfile);
        break;
    case Source::UPowerProfile:
        setProfiles(m_hadessProfile, value.toString());
        break;
    case Source::OnBattery:
        // Services may repeat a value: two reports of true in a row emit powerSourceChanged once.
        if (value.toBool() != m_onBattery) {
            m_onBattery = value.toBool();
            emit powerSourceChanged(m_onBattery);
        }
        break;
    }
}

// Resets a source whose service has gone. The empty QString and false are wrapped in valid
// variants, so applyValue() stores them and emits a change if there is one.
void SystemEvents::clearSource(Source source)
{
    applyValue(source, source == Source::HadessProfile || source == Source::UPowerProfile ? QVariant(QString())
                                                                                        : QVariant(false));
}

void SystemEvents::setLockState(bool lockedHint, bool screenSaverActive)
{
    // Compares the combined answer before and after both flags are set, so a change of one flag
    // that leaves the answer as it was stays silent.
    const bool wasLocked = isScreenLocked();
    m_lockedHint = lockedHint;
    m_screenSaverActive = screenSaverActive;
    if (isScreenLocked() != wasLocked)
        emit screenLockedChanged(isScreenLocked());
}

void SystemEvents::setProfiles(const QString& hadess, const QString& upower)
{
    // With both names in use, the first turning to "power-saver" emits true and the second
    // following emits nothing; false is emitted only when the last of them leaves that profile.
    const bool wasLow = isLowPowerEnabled();
    m_hadessProfile = hadess;
    m_upowerProfile = upower;
    if (isLowPowerEnabled() != wasLow)
        emit lowPowerChanged(isLowPowerEnabled());
}

void SystemEvents::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // The interface is compared first because ActiveProfile exists on two services. A property in
    // `changed` brings its new value; one that is only listed in `invalidated` has changed without
    // saying to what, so it is read again.
    const auto handle = [&](const QString& ownInterface, const QString& property, Source source) {
        if (interface != ownInterface)
            return;
        if (changed.contains(property))
            applyValue(source, changed.value(property));
        else if (invalidated.contains(property))
            refresh(source);
    };
    handle(login1Session, QStringLiteral("LockedHint"), Source::LockedHint);
    handle(hadessService, QStringLiteral("ActiveProfile"), Source::HadessProfile);
    handle(upowerProfilesService, QStringLiteral("ActiveProfile"), Source::UPowerProfile);
    handle(upowerService, QStringLiteral("OnBattery"), Source::OnBattery);
}

void SystemEvents::onScreenSaverActiveChanged(bool active)
{
    applyValue(Source::ScreenSaver, active);
}

// logind's Lock and Unlock ask the screen locker to act; they are not the lock state itself.
void SystemEvents::onSessionLockRequest()
{
    // Both sources are read again, since the request does not tell which of them will show the
    // result.
    refresh(Source::LockedHint);
    refresh(Source::ScreenSaver);
}

// Reads one source again without blocking. Most callers drop the returned task: the coroutine runs
// by itself and delivers its result through applyValue().
QCoro::Task<> SystemEvents::refresh(Source source)
{
    QDBusMessage message;
    QDBusConnection bus = m_system;
    switch (source) {
    case Source::LockedHint:
        // Without a session there is no object to ask; findSession() calls here again once it has
        // found one.
        if (m_sessionPath.isEmpty())
            co_return;
        message = propertyGet(login1Service, m_sessionPath, login1Session, QStringLiteral("LockedHint"));
        break;
    case Source::ScreenSaver:
        bus = m_session;
        message = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("GetActive"));
        break;
    case Source::HadessProfile:
        message = propertyGet(hadessService, hadessPath, hadessService, QStringLiteral("ActiveProfile"));
        break;
    case Source::UPowerProfile:
        message = propertyGet(upowerProfilesService, upowerProfilesPath, upowerProfilesService, QStringLiteral("ActiveProfile"));
        break;
    case Source::OnBattery:
        message = propertyGet(upowerService, upowerPath, upowerService, QStringLiteral("OnBattery"));
        break;
    }
    if (!bus.isConnected())
        co_return;
    // This object may be destroyed while the call is pending. The QPointer lives in the
    // coroutine's frame, so it can be checked after the co_await before any member is touched.
    QPointer<SystemEvents> self(this);
    const QDBusMessage reply = co_await bus.asyncCall(message);
    if (!self)
        co_return;
    // An error reply becomes an invalid value and leaves the state as it was.
    applyValue(source, firstValue(reply));
}

// Looks the session up again when logind appears after the initial read found none, then
// subscribes to it and reads its lock hint.
QCoro::Task<> SystemEvents::findSession()
{
    const QDBusMessage message = sessionLookup();
    QPointer<SystemEvents> self(this);
    const QDBusMessage reply = co_await m_system.asyncCall(message);
    // Another lookup may have finished first; going on would subscribe to the session a second
    // time.
    if (!self || !m_sessionPath.isEmpty())
        co_return;
    const QString path = firstValue(reply).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        co_return;
    m_sessionPath = path;
    subscribeToSession();
    co_await refresh(Source::LockedHint);
}

QCoro::Task<> SystemEvents::takeSleepInhibitor()
{
    // The flag covers the time between request and reply, when no descriptor is held yet. Without
    // it a wake and a returning logind could each request an inhibitor.
    if (m_inhibitorRequested || m_sleepInhibitor.isValid())
        co_return;
    m_inhibitorRequested = true;
    auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // The arguments are what to inhibit, who asks, why, and the mode. "delay" only postpones the
    // sleep, up to a limit set by logind; it does not forbid it.
    message << QStringLiteral("sleep") << QStringLiteral("Tavro") << QStringLiteral("Pausing the wallpaper before sleep")
            << QStringLiteral("delay");
    QPointer<SystemEvents> self(this);
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = co_await m_system.asyncCall(message);
    if (!self)
        co_return;
    // Cleared before the error check, so a failed request does not stop later attempts.
    m_inhibitorRequested = false;
    if (reply.isError()) {
        // A system without logind is an ordinary case and gets no warning.
        if (reply.error().type() != QDBusError::ServiceUnknown)
            Log::warning(lcSystem(), logType, QStringLiteral("no sleep inhibitor: %1").arg(reply.error().message()));
        co_return;
    }
    // A sleep that began while the request was in flight must not be delayed by the late inhibitor.
    if (m_machineAsleep)
        co_return;
    // The stored copy keeps the descriptor open once the reply is gone, and with it the inhibitor.
    m_sleepInhibitor = reply.value();
}

// logind sends true before the machine sleeps and false after it wakes. m_machineAsleep pairs
// them, so a repeated true or a false without a sleep emits nothing.
void SystemEvents::onPrepareForSleep(bool start)
{
    if (start) {
        if (m_machineAsleep)
            return;
        m_machineAsleep = true;
        // Started before the signal, because a listener may call sleepPreparationDone() from its
        // slot; the release then stops the timer. Started afterwards, it would run on with nothing
        // left to release.
        if (m_sleepInhibitor.isValid())
            m_sleepReleaseTimer.start();
        emit machineWillSleep();
        return;
    }
    if (!m_machineAsleep)
        return;
    m_machineAsleep = false;
    // Stops the timer and drops a descriptor that is still held; takeSleepInhibitor() would
    // otherwise find it valid and request none for the next sleep.
    releaseSleepInhibitor({});
    emit machineDidWake();
    takeSleepInhibitor();
}

// Without logind no wake will ever be announced: a sleep still under way ends here, as a wake does,
// so nothing stays paused for good.
void SystemEvents::onLogindLost()
{
    clearSource(Source::LockedHint);
    // Remembered before the flag is cleared, so listeners of machineDidWake() already find the
    // object in its awake state.
    const bool wasAsleep = m_machineAsleep;
    m_machineAsleep = false;
    releaseSleepInhibitor({});
    m_sleepInhibitor = {};
    if (wasAsleep) {
        Log::info(lcSystem(), logType, QStringLiteral("logind went away during sleep: treated as a wake"));
        emit machineDidWake();
    }
}

void SystemEvents::sleepPreparationDone()
{
    // Outside a sleep the call does nothing; releasing then would give up the inhibitor meant for
    // the next sleep.
    if (m_machineAsleep)
        releaseSleepInhibitor({});
}

// May be called repeatedly: without a descriptor it only stops the timer. `why` is empty for an
// ordinary release, which is not logged.
void SystemEvents::releaseSleepInhibitor(const QString& why)
{
    m_sleepReleaseTimer.stop();
    if (!m_sleepInhibitor.isValid())
        return;
    if (!why.isEmpty())
        Log::info(lcSystem(), logType, why);
    // Dropping the last copy closes the descriptor, which ends the inhibitor.
    m_sleepInhibitor = QDBusUnixFileDescriptor();
}

#include "moc_SystemEvents.cpp"
