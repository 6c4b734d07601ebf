#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/system/SystemEvents.h"
#include "support/DBusMockBus.h"
#include "support/FakeLoopPlayer.h"
#include "support/FakeScreenSource.h"
#include "support/LogindMock.h"

#include <QTemporaryDir>
#include <QtTest>

// The engine's system pauses fed by the real system-events source over dbusmock services on
// private buses, and by a display-sleep probe the test controls.
class TestEnginePauses : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DBusMockBus> m_system;
    std::unique_ptr<DBusMockBus> m_session;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<FakeScreenSource> m_screens;
    std::unique_ptr<DisplayAssignments> m_assignments;
    std::unique_ptr<SystemEvents> m_events;
    std::unique_ptr<DisplaySleepMonitor> m_displaySleep;
    std::optional<bool> m_screensAsleep = false;
    QList<std::shared_ptr<FakeLoopPlayer>> m_made;

    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        m_screens->setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)),
                               FakeScreenSource::display(2, QRect(1920, 0, 1920, 1080))},
                              1);
        m_events = std::make_unique<SystemEvents>(m_system->connection(), m_session->connection());
        m_displaySleep = std::make_unique<DisplaySleepMonitor>([this] { return m_screensAsleep; },
                                                               std::chrono::milliseconds(20));
        WallpaperEngine::Dependencies deps;
        deps.screens = m_screens.get();
        deps.defaults = m_defaults.get();
        deps.assignments = m_assignments.get();
        deps.systemEvents = m_events.get();
        deps.displaySleep = m_displaySleep.get();
        deps.makePlayer = [this](const QUrl& url) {
            m_made.append(FakeLoopPlayer::make(url.toLocalFile()));
            return m_made.last();
        };
        return std::make_unique<WallpaperEngine>(deps);
    }

    bool allPaused() const
    {
        return std::all_of(m_made.cbegin(), m_made.cend(), [](const auto& player) { return player->isPaused(); });
    }

    static QUrl clip() { return QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4")); }

private slots:
    void initTestCase()
    {
        m_system = std::make_unique<DBusMockBus>(DBusMockBus::Kind::System);
        QVERIFY2(m_system->error().isEmpty(), qPrintable(m_system->error()));
        m_session = std::make_unique<DBusMockBus>(DBusMockBus::Kind::Session);
        QVERIFY2(m_session->error().isEmpty(), qPrintable(m_session->error()));
        qputenv("XDG_SESSION_ID", "c1");
    }

    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_screens = std::make_unique<FakeScreenSource>();
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_screensAsleep = false;
        m_made.clear();
    }

    void cleanup()
    {
        m_system->stopMocks();
        m_session->stopMocks();
    }

    void sleepPausesEverythingBeforeReleasingTheInhibitor()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QCOMPARE(engine->renderingDisplays().size(), 2);
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 1);

        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(allPaused());
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 0);
        QVERIFY(!engine->isPlaybackActivityHeld());

        QVERIFY(LogindMock::prepareForSleep(*m_system, false));
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
        QTRY_COMPARE(LogindMock::sleepInhibitorCount(*m_system), 1);
    }

    void sleepingDisplaysOutlastAMachineWake()
    {
        QVERIFY(LogindMock::start(*m_system));
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);

        m_screensAsleep = true;
        QTRY_VERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::screensAsleep));
        QVERIFY(LogindMock::prepareForSleep(*m_system, true));
        QTRY_VERIFY(engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::machineAsleep));
        QVERIFY(LogindMock::prepareForSleep(*m_system, false));
        QTRY_VERIFY(!engine->systemPauseReasons().contains(WallpaperEngine::SystemPauseReason::machineAsleep));
        QVERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(allPaused());

        m_screensAsleep = false;
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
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
        if (condition == QLatin1String("power-saver"))
            QVERIFY(m_system->startTemplate(QStringLiteral("power_profiles_daemon"), QStringLiteral("net.hadess.PowerProfiles"),
                                            {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        if (condition == QLatin1String("locked"))
            LogindMock::setLockedHint(*m_system, true);
        if (condition == QLatin1String("displays"))
            m_screensAsleep = true;

        auto engine = makeEngine();
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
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
        LogindMock::setLockedHint(*m_system, false);
        QTRY_COMPARE(engine->renderingDisplays().size(), 2);
    }

    void missingServicesNeverPause()
    {
        auto engine = makeEngine(); // no logind, no profiles daemon, no screen saver
        engine->playOnAllTransient(clip(), QStringLiteral("a"), false);
        QTest::qWait(100);
        QVERIFY(engine->systemPauseReasons().isEmpty());
        QCOMPARE(engine->renderingDisplays().size(), 2);
    }
};

QTEST_MAIN(TestEnginePauses)
#include "tst_EnginePauses.moc"
