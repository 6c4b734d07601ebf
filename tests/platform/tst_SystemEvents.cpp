/*
 * Drives SystemEvents against mock D-Bus services and checks the state it reports and the signals
 * it emits for sleep, screen lock, power saver and battery. The two mock buses are created once
 * and shared by the tests, while the services on them are stopped after each test. A typical test
 * starts its services, creates a SystemEvents, checks the state it read at once, then changes the
 * mock and waits for the matching signal. Changes arrive over the bus, so they are awaited with
 * QTRY macros; a plain QVERIFY or QCOMPARE marks what must already hold.
 */
#include "platform/system/SystemEvents.h"
#include "support/DBusMockBus.h"
#include "support/LogindMock.h"

#include <QDBusArgument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString hadess = QStringLiteral("net.hadess.PowerProfiles");
const QString hadessPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString upowerProfiles = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
const QString upowerProfilesPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");
const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

} // namespace

class tst_SystemEvents : public QObject
{
    Q_OBJECT

private:
    // Both buses outlive the single tests; only the services on them come and go.
    std::unique_ptr<DBusMockBus> m_system;
    std::unique_ptr<DBusMockBus> m_session;

    // Call this after starting the services whose initial state the test checks, because several
    // tests read that state straight after construction.
    std::unique_ptr<SystemEvents> makeEvents()
    {
        return std::make_unique<SystemEvents>(m_system->connection(), m_session->connection());
    }

    void startLogind()
    {
        QVERIFY(LogindMock::start(*m_system));
    }

    // The screen saver interface with its activity kept in a mock-only property.
    void startScreenSaver(bool active)
    {
        QVERIFY(m_session->startObject(screenSaver, screenSaverPath, screenSaver));
        m_session->call(screenSaver, screenSaverPath, mockInterface, QStringLiteral("AddProperty"),
                        {QString(), QStringLiteral("MockActive"), QVariant::fromValue(QDBusVariant(active))});
        // GetActive looks the property up at each call, so setting MockActive later changes its
        // answer without defining the method again.
        m_session->call(screenSaver, screenSaverPath, mockInterface, QStringLiteral("AddMethod"),
                        {QString(), QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
                         QStringLiteral("ret = self.Get('org.freedesktop.ScreenSaver', 'MockActive')")});
    }

    // With announce false the state changes but no ActiveChanged is sent, so it can be noticed
    // only by asking GetActive again.
    void setScreenSaverActive(bool active, bool announce)
    {
        m_session->call(screenSaver, screenSaverPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                        {screenSaver, QStringLiteral("MockActive"), QVariant::fromValue(QDBusVariant(active))});
        if (announce)
            m_session->emitSignal(screenSaver, screenSaverPath, screenSaver, QStringLiteral("ActiveChanged"),
                                  QStringLiteral("b"), {active});
    }

    // Builds a bare object with just the ActiveProfile property, where the net.hadess name is
    // served by a ready-made template.
    void startUPowerProfiles(const QString& profile)
    {
        QVERIFY(m_system->startObject(upowerProfiles, upowerProfilesPath, upowerProfiles));
        m_system->call(upowerProfiles, upowerProfilesPath, mockInterface, QStringLiteral("AddProperty"),
                       {QString(), QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(profile))});
    }

    // True announces that the machine is about to sleep, false that it has woken.
    void prepareForSleep(bool start)
    {
        QVERIFY(LogindMock::prepareForSleep(*m_system, start));
    }

    // Counts on the mock logind's side, which checks independently what holdsSleepInhibitor()
    // claims.
    int inhibitorCount() const
    {
        return LogindMock::sleepInhibitorCount(*m_system);
    }

private slots:
    void initTestCase()
    {
        m_system = std::make_unique<DBusMockBus>(DBusMockBus::Kind::System);
        // A failure here makes QtTest skip the test functions, so none of them runs without its
        // buses.
        QVERIFY2(m_system->error().isEmpty(), qPrintable(m_system->error()));
        m_session = std::make_unique<DBusMockBus>(DBusMockBus::Kind::Session);
        QVERIFY2(m_session->error().isEmpty(), qPrintable(m_session->error()));
        // Matches the c1 that ends sessionPath, and is set before any test creates a SystemEvents.
        qputenv("XDG_SESSION_ID", "c1");
    }

    // QtTest runs this after each test function, failed ones included, so no service leaks into a
    // test that expects it to be absent.
    void cleanup()
    {
        m_system->stopMocks();
        m_session->stopMocks();
    }

    void sleepReleasesInhibitorOncePausedAndTakesANewOneOnWake()
    {
        startLogind();
        auto events = makeEvents();
        // The inhibitor is taken asynchronously, so it is awaited before the sleep begins;
        // otherwise the count of 1 during the sleep would prove nothing.
        QTRY_VERIFY(events->holdsSleepInhibitor());
        QTRY_COMPARE(inhibitorCount(), 1);
        QSignalSpy willSleep(events.get(), &SystemEvents::machineWillSleep);
        QSignalSpy didWake(events.get(), &SystemEvents::machineDidWake);

        prepareForSleep(true);
        QTRY_COMPARE(willSleep.count(), 1);
        QVERIFY(events->isMachineAsleep());
        // Still held until the owner says the players are paused.
        QCOMPARE(inhibitorCount(), 1);
        events->sleepPreparationDone();
        // The owner's side lets go at once, hence no waiting here; the mock learns of it a little
        // later, so its count is awaited.
        QVERIFY(!events->holdsSleepInhibitor());
        QTRY_COMPARE(inhibitorCount(), 0);

        prepareForSleep(false);
        QTRY_COMPARE(didWake.count(), 1);
        QVERIFY(!events->isMachineAsleep());
        QTRY_VERIFY(events->holdsSleepInhibitor());
        QTRY_COMPARE(inhibitorCount(), 1);
        // The signal for waking must not be taken for a second sleep.
        QCOMPARE(willSleep.count(), 1);
    }

    // With logind gone, no wake announcement can come any more. Its disappearance has to end the
    // sleep, or the owner would wait for a wake for good.
    void losingLogindDuringSleepCountsAsAWake()
    {
        startLogind();
        auto events = makeEvents();
        QTRY_VERIFY(events->holdsSleepInhibitor());
        prepareForSleep(true);
        QTRY_VERIFY(events->isMachineAsleep());
        QSignalSpy didWake(events.get(), &SystemEvents::machineDidWake);

        m_system->stopMocks();
        QTRY_COMPARE(didWake.count(), 1);
        QVERIFY(!events->isMachineAsleep());
        // There is no logind left to grant a new inhibitor, unlike after a normal wake.
        QVERIFY(!events->holdsSleepInhibitor());
    }

    void inhibitorIsReleasedAfterTheTimeoutWhenNobodyAnswers()
    {
        startLogind();
        auto events = makeEvents();
        // Short enough for the release to happen well within the default wait of QTRY_COMPARE,
        // which is five seconds.
        events->setSleepReleaseTimeout(std::chrono::milliseconds(200));
        // Seeing 1 first gives the later 0 its meaning: without it, an inhibitor that was never
        // taken would pass too. sleepPreparationDone() is deliberately not called in this test.
        QTRY_COMPARE(inhibitorCount(), 1);
        prepareForSleep(true);
        QTRY_VERIFY(events->isMachineAsleep());
        QTRY_COMPARE(inhibitorCount(), 0);
        QVERIFY(!events->holdsSleepInhibitor());
    }

    // The same power profile state can be served under either of two bus names, and each must work
    // alone.
    void powerSaverAtStartIsKnownBeforeAnyEvent_data()
    {
        QTest::addColumn<QString>("busName");
        QTest::newRow("net.hadess.PowerProfiles") << hadess;
        QTest::newRow("org.freedesktop.UPower.PowerProfiles") << upowerProfiles;
    }

    void powerSaverAtStartIsKnownBeforeAnyEvent()
    {
        QFETCH(QString, busName);
        if (busName == hadess)
            QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), hadess,
                                            {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        else
            startUPowerProfiles(QStringLiteral("power-saver"));
        auto events = makeEvents();
        // No event loop runs between construction and this check, so the profile must have been
        // read before the constructor returned.
        QVERIFY(events->isLowPowerEnabled());
    }

    void powerSaverFollowsTheActiveProfile_data()
    {
        powerSaverAtStartIsKnownBeforeAnyEvent_data();
    }

    void powerSaverFollowsTheActiveProfile()
    {
        QFETCH(QString, busName);
        // Object path and bus name belong together; the update below must reach the object that
        // was started for this row.
        const QString path = busName == hadess ? hadessPath : upowerProfilesPath;
        if (busName == hadess)
            QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), hadess));
        else
            startUPowerProfiles(QStringLiteral("balanced"));
        auto events = makeEvents();
        QVERIFY(!events->isLowPowerEnabled());
        QSignalSpy changed(events.get(), &SystemEvents::lowPowerChanged);

        const auto setProfile = [&](const QString& profile) {
            // The service uses one name for both bus and interface, so busName is passed twice.
            m_system->updateProperties(busName, path, busName, {{QStringLiteral("ActiveProfile"), profile}});
        };
        setProfile(QStringLiteral("power-saver"));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QVERIFY(events->isLowPowerEnabled());
        // Uses a profile other than the initial one, to show that leaving power-saver is what
        // counts, not returning to balanced.
        setProfile(QStringLiteral("performance"));
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QVERIFY(!events->isLowPowerEnabled());
    }

    void lockFollowsTheSessionLockedHint_data()
    {
        QTest::addColumn<bool>("lockedAtStart");
        QTest::newRow("unlocked at start") << false;
        QTest::newRow("locked at start") << true;
    }

    void lockFollowsTheSessionLockedHint()
    {
        QFETCH(bool, lockedAtStart);
        startLogind();
        const auto setHint = [&](bool locked) {
            LogindMock::setLockedHint(*m_system, locked);
        };
        // Set before SystemEvents exists, so the comparison below tests the initial read and not a
        // change signal.
        setHint(lockedAtStart);
        auto events = makeEvents();
        QCOMPARE(events->isScreenLocked(), lockedAtStart);
        QSignalSpy changed(events.get(), &SystemEvents::screenLockedChanged);

        // Each row goes to the opposite state and back. For "locked at start" the signals carry
        // false, then true, which makes two changes and ends locked again.
        setHint(!lockedAtStart);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), !lockedAtStart);
        setHint(lockedAtStart);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(events->isScreenLocked(), lockedAtStart);
    }

    void activeScreenSaverLocks()
    {
        // No logind runs here, so the screen saver alone has to be enough to report a locked
        // screen.
        startScreenSaver(true);
        auto events = makeEvents();
        QVERIFY(events->isScreenLocked());
        QSignalSpy changed(events.get(), &SystemEvents::screenLockedChanged);
        setScreenSaverActive(false, true);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QVERIFY(!events->isScreenLocked());
    }

    // Lock and Unlock are requests to the locker: they only make us read the state again.
    void sessionLockRequestsTriggerARereadOnly()
    {
        startLogind();
        startScreenSaver(false);
        auto events = makeEvents();
        QSignalSpy changed(events.get(), &SystemEvents::screenLockedChanged);

        m_system->call(login1, sessionPath, sessionInterface, QStringLiteral("Lock"));
        // Nothing is expected to happen, so there is no condition to wait for; the fixed pause
        // gives a wrong signal time to arrive. The reread finds GetActive still false, and so the
        // request by itself changes nothing.
        QTest::qWait(200);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!events->isScreenLocked());

        setScreenSaverActive(true, false); // the locker took over without announcing it
        // The same request as before now leads to a change, because the reread finds GetActive
        // true.
        m_system->call(login1, sessionPath, sessionInterface, QStringLiteral("Lock"));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(events->isScreenLocked());
    }

    void powerSourceFollowsOnBattery()
    {
        // Starts on battery, so the initial read has to differ from the false that missing
        // services give.
        QVERIFY(m_system->startTemplate(QStringLiteral("upower"), upower, {{QStringLiteral("OnBattery"), true}}));
        auto events = makeEvents();
        QVERIFY(events->isOnBattery());
        QSignalSpy changed(events.get(), &SystemEvents::powerSourceChanged);
        m_system->updateProperties(upower, upowerPath, upower, {{QStringLiteral("OnBattery"), false}});
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QVERIFY(!events->isOnBattery());
    }

    void aServiceThatStartsLaterIsRead()
    {
        startLogind();
        auto events = makeEvents();
        QVERIFY(!events->isLowPowerEnabled());
        QSignalSpy lowPower(events.get(), &SystemEvents::lowPowerChanged);
        // The service appears after construction with power-saver already active. No property
        // changes afterwards, so its arrival on the bus has to trigger the read.
        QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), hadess,
                                        {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        QTRY_COMPARE(lowPower.count(), 1);
        QVERIFY(events->isLowPowerEnabled());
    }

    void aServiceThatExitsNoLongerHoldsItsState()
    {
        QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), hadess,
                                        {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        auto events = makeEvents();
        QVERIFY(events->isLowPowerEnabled());
        m_system->stopMocks();
        // A state read from a service that has gone must fall back to false, or the power saver
        // would seem to stay on with nobody left to end it.
        QTRY_VERIFY(!events->isLowPowerEnabled());
    }

    void missingServicesNeverFire()
    {
        // Registered before construction, when the message is logged. QtTest also fails the test
        // if an expected message never comes, so this checks the log line as well.
        QTest::ignoreMessage(QtInfoMsg, "[SystemEvents] power-profiles-daemon not available: power saver never pauses");
        auto events = makeEvents();
        QSignalSpy willSleep(events.get(), &SystemEvents::machineWillSleep);
        QSignalSpy locked(events.get(), &SystemEvents::screenLockedChanged);
        QSignalSpy lowPower(events.get(), &SystemEvents::lowPowerChanged);
        QSignalSpy battery(events.get(), &SystemEvents::powerSourceChanged);
        QTest::qWait(100);
        QVERIFY(!events->isScreenLocked());
        QVERIFY(!events->isLowPowerEnabled());
        QVERIFY(!events->isOnBattery());
        QVERIFY(!events->holdsSleepInhibitor());
        events->sleepPreparationDone(); // harmless outside a sleep
        // Counts cannot be negative, so a sum of 0 means that none of the four signals fired.
        QCOMPARE(willSleep.count() + locked.count() + lowPower.count() + battery.count(), 0);
    }

    void absentBusesAreNotAnError()
    {
        // The address names no usable transport, which gives a connection object that is not
        // connected, without touching a real bus.
        const QDBusConnection disabled = QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("absent"));
        QVERIFY(!disabled.isConnected());
        QTest::ignoreMessage(QtInfoMsg, "[SystemEvents] system bus not available: no sleep, lock hint, power saver or battery events");
        QTest::ignoreMessage(QtInfoMsg, "[SystemEvents] session bus not available: no screen saver lock events");
        // Both buses are absent at once, so each of the two messages above must appear and the
        // state must keep its defaults.
        SystemEvents events(disabled, disabled);
        QVERIFY(!events.isScreenLocked());
        QVERIFY(!events.isLowPowerEnabled());
        QVERIFY(!events.holdsSleepInhibitor());
    }

    // The process's own buses: the isolated runner disables the system bus.
    void defaultBusesWithTheSystemBusDisabled()
    {
        // The test relies on this environment, so it stops here when run without it instead of
        // reaching the machine's real system bus.
        QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), QByteArray("disabled:"));
        QTest::ignoreMessage(QtInfoMsg, "[SystemEvents] system bus not available: no sleep, lock hint, power saver or battery events");
        SystemEvents events;
        QVERIFY(!events.isScreenLocked());
        QVERIFY(!events.isOnBattery());
        QVERIFY(!events.holdsSleepInhibitor());
    }
};

// Provides a QCoreApplication without a GUI; its event loop is needed to deliver the D-Bus signals
// and the release timeout.
QTEST_GUILESS_MAIN(tst_SystemEvents)
#include "tst_SystemEvents.moc"
