/*
 * Feeds sleep, lock, power-saver and display-sleep conditions to a WallpaperEngine and checks that
 * its players pause and come back. SystemEvents turns messages from mock services on two private
 * buses into conditions, and DisplaySleepMonitor reports the displays, from m_screensAsleep or
 * from the X server. The engine keeps the active conditions as a set of reasons, and playback
 * returns once the set is empty. The buses last for the whole run, while the mocks are stopped
 * after each test, so a test starts the services it needs before makeEngine(). Effects of bus
 * messages arrive later and are waited for.
 */
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/system/SystemEvents.h"
#include "support/DBusMockBus.h"
#include "support/EngineFixture.h"
#include "support/LogindMock.h"
#include "support/RunningTimers.h"
#include "support/ScreenTools.h"

#include <QtTest>

// The engine's system pauses fed by the real system-events source over dbusmock services on
// private buses, and by a display-sleep probe the test controls.
class TestEnginePauses : public QObject
{
    Q_OBJECT

    std::unique_ptr<DBusMockBus> m_system;
    std::unique_ptr<DBusMockBus> m_session;
    // This and the two sources below are members, so they outlive the engine, which is a local of
    // the test and holds plain pointers to the sources.
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<SystemEvents> m_events;
    std::unique_ptr<DisplaySleepMonitor> m_displaySleep;
    // The answer of the display-sleep probe. Changing it tells a running engine nothing: a test
    // has to call recheck() or wake the machine for the new value to be read.
    std::optional<bool> m_screensAsleep = false;

    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(), 1);
        m_events = std::make_unique<SystemEvents>(m_system->connection(), m_session->connection());
        // A monitor that the test has already put in place is kept;
        // displaySleepArrivesAsANotification() relies on this.
        if (!m_displaySleep)
            m_displaySleep = std::make_unique<DisplaySleepMonitor>([this] { return m_screensAsleep; });
        WallpaperEngine::Dependencies deps = m_fixture->dependencies();
        deps.systemEvents = m_events.get();
        deps.displaySleep = m_displaySleep.get();
        return std::make_unique<WallpaperEngine>(deps);
    }

    bool allPaused() const
    {
        // True for an empty list as well, so it says something only after playback has made
        // players.
        return std::all_of(m_fixture->made.cbegin(), m_fixture->made.cend(), [](const auto& player) { return player->isPaused(); });
    }

    static QUrl clip() { return QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4")); }

private slots:
    void initTestCase()
    {
        m_system = std::make_unique<DBusMockBus>(DBusMockBus::Kind::System);
        QVERIFY2(m_system->error().isEmpty(), qPrintable(m_system->error()));
        m_session = std::make_unique<DBusMockBus>(DBusMockBus::Kind::Session);
        QVERIFY2(m_session->error().isEmpty(), qPrintable(m_session->error()));
        // Replaces whatever session id the test process inherited, before the first SystemEvents
        // is built.
        qputenv("XDG_SESSION_ID", "c1");
    }

    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_screensAsleep = false;
        // Makes the next makeEngine() build a monitor on the probe again, instead of keeping the
        // one an earlier test left behind.
        m_displaySleep.reset();
    }

    void cleanup()
    {
        // Leaves the buses running without services, the state missingServicesNeverPause() depends
        // on.
        m_system->stopMocks();
        m_session->stopMocks();
    }

    void sleepPausesEverythingBeforeReleasingTheInhibitor()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QCOMPARE(engine->renderingDisplays().size(), 2);
        // The inhibitor is taken asynchronously. Sleep must not be announced before it is held, or
        // there would be nothing to release.
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 1);

        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(allPaused());
        // While the inhibitor is held, logind holds back the sleep; giving it up says that the
        // players have been paused.
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 0);
        QVERIFY(!engine->isPlaybackActivityHeld());

        QVERIFY(LogindMock::prepareForSleep(*m_system, false));
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
        // Taken again after the wake, ready for the next sleep.
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 1);
    }

    void losingLogindDuringSleepResumesPlayback()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 1);
        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->renderingDisplays().isEmpty());

        // With logind gone, no message will announce the wake. The sleep reason has to be dropped
        // when the service disappears, or the players would stay paused.
        m_system->stopMocks();
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
        QVERIFY(engine->systemPauseReasons().isEmpty());
    }

    void sleepingDisplaysOutlastAMachineWake()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);

        m_screensAsleep = true;
        m_displaySleep->recheck();
        QTRY_VERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::screensAsleep));
        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::machineAsleep));
        QVERIFY(LogindMock::prepareForSleep(*m_system, false));
        // Wait for the machine's reason to go first. Otherwise the checks below could pass merely
        // because the machine still counts as asleep.
        QTRY_VERIFY(!engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::machineAsleep));
        QVERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(allPaused());

        m_screensAsleep = false;
        m_displaySleep->recheck();
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
    }

    // The X server's screen saver pauses every player through its notification alone: nothing
    // polls the display state, and no timer of the monitor runs.
    void displaySleepArrivesAsANotification()
    {
        // Starts from a screen saver that is off, whatever state the X server was in before.
        ScreenTools::run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")});
        // Built without a probe, so it follows the real X server, and set before makeEngine() so
        // that it is the one used.
        m_displaySleep = std::make_unique<DisplaySleepMonitor>();
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QCOMPARE(engine->renderingDisplays().size(), 2);
        QCOMPARE(runningTimers(*m_displaySleep), 0);

        ScreenTools::run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")});
        QTRY_VERIFY_WITH_TIMEOUT(engine->renderingDisplays().isEmpty(), 60000);
        QVERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::screensAsleep));
        QVERIFY(allPaused());
        QCOMPARE(runningTimers(*m_displaySleep), 0);

        ScreenTools::run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")});
        QTRY_COMPARE_WITH_TIMEOUT(engine->renderingDisplays().size(), 2, 60000);
    }

    // A machine wake reads the display state again: displays that went to sleep meanwhile without
    // a word stay paused.
    void aMachineWakeRereadsDisplaySleep()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->renderingDisplays().isEmpty());
        // No recheck() follows, so the wake is the one thing that can make the engine learn of
        // this.
        m_screensAsleep = true;
        QVERIFY(LogindMock::prepareForSleep(*m_system, false));
        QTRY_VERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::screensAsleep));
        // The machine's reason must be gone as well, so that the display reason alone explains the
        // pause checked next.
        QTRY_VERIFY(!engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::machineAsleep));
        QVERIFY(engine->renderingDisplays().isEmpty());
    }

    void conditionsAtStartPauseLaterPlayers_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("power saver") << QStringLiteral("power-saver");
        QTest::newRow("locked session") << QStringLiteral("locked");
        QTest::newRow("displays asleep") << QStringLiteral("displays");
    }

    void conditionsAtStartPauseLaterPlayers()
    {
        QFETCH(QString, condition);
        QVERIFY(LogindMock::start(*m_system));
        // Each condition is in force before makeEngine(), so it has to be found in the initial
        // state; no change is announced afterwards.
        if (condition == QLatin1String("power-saver"))
            QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), QStringLiteral("net.hadess.PowerProfiles"),
                                            {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        if (condition == QLatin1String("locked"))
            LogindMock::setLockedHint(*m_system, true);
        if (condition == QLatin1String("displays"))
            m_screensAsleep = true;

        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        // Checked without waiting: players made under an active condition must be paused from the
        // start, not play until a later turn of the event loop.
        QVERIFY(allPaused());
        QVERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(engine->liveContentPerDisplay().isEmpty());
    }

    void unlockResumes()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        LogindMock::setLockedHint(*m_system, true);
        QTRY_VERIFY(engine->renderingDisplays().isEmpty());
        // The same hint, cleared, must lift the pause; no other condition is active to hold it.
        LogindMock::setLockedHint(*m_system, false);
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
    }

    void missingServicesNeverPause()
    {
        auto engine = makeEngine(); // no logind, no profiles daemon, no screen saver
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        // A fixed wait, because there is no event to wait for: it leaves time for a late or failed
        // reply to cause a pause by mistake.
        QTest::qWait(100);
        QVERIFY(engine->systemPauseReasons().isEmpty());
        QCOMPARE(engine->renderingDisplays().size(), 2);
    }
};

QTEST_MAIN(TestEnginePauses)
#include "tst_EnginePauses.moc"
