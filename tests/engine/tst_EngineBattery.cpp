/*
 * Runs a whole WallpaperEngine against a simulated UPower service and checks that displays freeze
 * to stills on battery and thaw on mains. A test starts the mock, builds the engine with
 * makeEngine(), then flips the OnBattery property; the change travels over the private bus through
 * SystemEvents into the engine's policy. That path is asynchronous, so tests wait with QTRY macros
 * after a bus change but compare at once after a direct call. The buses are shared by the tests,
 * while fixture and event source are renewed.
 */
#include "platform/system/SystemEvents.h"
#include "engine/WallpaperWindow.h"
#include "support/DBusMockBus.h"
#include "support/EngineFixture.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QtTest>

using State = BatteryFreezePolicy::State;
using Assignment = DisplayAssignments::Assignment;

// The battery freeze policy in the engine, fed by the real system-events source over python3-dbusmock's
// UPower on a private system bus.
class TestEngineBattery : public QObject
{
    Q_OBJECT

    static constexpr quint32 left = 11;
    // Arbitrary ids; they only have to differ from each other and from the third display added
    // later.
    static constexpr quint32 right = 22;
    static inline const QString upower = QStringLiteral("org.freedesktop.UPower");
    static inline const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

    std::unique_ptr<DBusMockBus> m_system;
    std::unique_ptr<DBusMockBus> m_session;
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<SystemEvents> m_events;

    // Must run before makeEngine(), so that the engine finds the service and its power source when
    // it starts.
    void startUPower(bool onBattery)
    {
        QVERIFY(m_system->startTemplate(QStringLiteral("upower"), upower, {{QStringLiteral("OnBattery"), onBattery}}));
    }

    void setOnBattery(bool onBattery)
    {
        m_system->updateProperties(upower, upowerPath, upower, {{QStringLiteral("OnBattery"), onBattery}});
    }

    // Screens and settings have to be in place before the engine is constructed, because it acts
    // on them at startup. The engine receives a raw pointer to m_events, so it must be destroyed
    // first; as a local variable of the test it is gone before cleanup() resets the source.
    std::unique_ptr<WallpaperEngine> makeEngine(bool pauseOnBattery, double debounceSeconds)
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        m_fixture->defaults->setValue(QLatin1String(WallpaperEngine::pauseOnBatteryKey), pauseOnBattery);
        m_fixture->defaults->setValue(QLatin1String(WallpaperEngine::batteryFreezeDebounceSecondsKey), debounceSeconds);
        m_events = std::make_unique<SystemEvents>(m_system->connection(), m_session->connection());
        WallpaperEngine::Dependencies deps = m_fixture->dependencies();
        deps.systemEvents = m_events.get();
        return std::make_unique<WallpaperEngine>(deps);
    }

    static QUrl redClip() { return QUrl::fromLocalFile(TestMedia::solidColor(QStringLiteral("red"), 320, 180)); }

    // Checks the source as well, since a display could be frozen for another reason and still be
    // in frozenDisplays().
    static bool frozenByBattery(const WallpaperEngine& engine, quint32 id)
    {
        return engine.frozenDisplays().contains(id) && engine.frozenInfo().value(id).source == FreezeSource::battery;
    }

private slots:
    void initTestCase()
    {
        m_system = std::make_unique<DBusMockBus>(DBusMockBus::Kind::System);
        QVERIFY2(m_system->error().isEmpty(), qPrintable(m_system->error()));
        m_session = std::make_unique<DBusMockBus>(DBusMockBus::Kind::Session);
        QVERIFY2(m_session->error().isEmpty(), qPrintable(m_session->error()));
    }

    void init() { m_fixture = std::make_unique<EngineFixture>(); }

    void cleanup()
    {
        // The event source goes before the mock services are stopped, so it does not see UPower
        // disappear.
        m_events.reset();
        m_system->stopMocks();
    }

    void freezesAfterTheDebounceAndThawsOnPower()
    {
        startUPower(false);
        // A short debounce, so that the timer really expires within the test.
        auto engine = makeEngine(true, 0.3);
        QCOMPARE(engine->batteryPolicyState(), State::idle);
        engine->playOnAllTransient(redClip(), QStringLiteral("red"), false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);
        QSignalSpy unfrozen(engine.get(), &WallpaperEngine::wallpaperDisplayUnfrozen);

        setOnBattery(true);
        // The pending state lasts only 0.3 seconds, and the next check relies on the timer still
        // running.
        QTRY_COMPARE(engine->batteryPolicyState(), State::pending);
        QVERIFY(engine->isBatteryDebounceRunning());
        QTRY_VERIFY(frozenByBattery(*engine, left) && frozenByBattery(*engine, right));
        QCOMPARE(engine->batteryPolicyState(), State::engaged);
        QVERIFY(!engine->isBatteryDebounceRunning());
        // The signals are awaited separately with a longer limit, because a display may be marked
        // as frozen before its signal arrives. Two are expected, one for each display.
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 2, 20000);
        QCOMPARE(frozen[0][1].toString(), QStringLiteral("battery"));
        // Once frozen, the display shows a still and its player has been released, not just
        // paused.
        QVERIFY(!engine->player(left) && engine->window(left)->hasStill());

        setOnBattery(false);
        QTRY_COMPARE(unfrozen.count(), 2);
        QCOMPARE(engine->batteryPolicyState(), State::idle);
        for (const QList<QVariant>& arguments : std::as_const(unfrozen)) {
            QCOMPARE(arguments[1].toString(), QStringLiteral("battery"));
            QVERIFY(arguments[3].toBool()); // needsReplay: the players went with the stills
        }
    }

    void powerBackBeforeTheDebounceFreezesNothing()
    {
        startUPower(false);
        // A debounce of 600 seconds cannot run out during the test, so a return to idle can come
        // only from the power event.
        auto engine = makeEngine(true, 600);
        engine->playOnAllTransient(redClip(), QStringLiteral("red"), false);
        setOnBattery(true);
        QTRY_VERIFY(engine->isBatteryDebounceRunning());
        setOnBattery(false);
        QTRY_COMPARE(engine->batteryPolicyState(), State::idle);
        QVERIFY(!engine->isBatteryDebounceRunning());
        QVERIFY(engine->frozenDisplays().isEmpty());
        QVERIFY(!engine->player(left)->isPaused());
    }

    void switchedOnWhileOnBatteryFreezesAtOnce()
    {
        // The machine is on battery from the start, but the setting is off, so the engine begins
        // in disabled and plays normally.
        startUPower(true);
        auto engine = makeEngine(false, 600);
        engine->playOnAllTransient(redClip(), QStringLiteral("red"), false);
        QCOMPARE(engine->batteryPolicyState(), State::disabled);
        QVERIFY(engine->frozenDisplays().isEmpty());

        engine->setPauseOnBattery(true);
        // Compared without waiting: with 600 seconds of debounce configured, being engaged right
        // after the call shows that switching the setting on skips the delay.
        QCOMPARE(engine->batteryPolicyState(), State::engaged);
        QVERIFY(frozenByBattery(*engine, left) && frozenByBattery(*engine, right));

        engine->setPauseOnBattery(false);
        QCOMPARE(engine->batteryPolicyState(), State::disabled);
        QVERIFY(engine->frozenDisplays().isEmpty());
    }

    // Started on battery: no display starts its video; each comes up as a still, new ones too.
    void startedOnBatteryRestoresStills()
    {
        startUPower(true);
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        // The choices are stored before the engine exists, so it meets them as saved wallpapers to
        // restore. Both displays have to be known by then for their entries to be recorded.
        m_fixture->assignments->setForAll(Assignment::custom(redClip().toLocalFile()), {left, right});
        auto engine = makeEngine(true, 600);
        QCOMPARE(engine->batteryPolicyState(), State::engaged);
        // The state is engaged at once, but the still has to be taken from the video file first,
        // hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(frozenByBattery(*engine, left) && frozenByBattery(*engine, right), 20000);
        QVERIFY(engine->window(left)->hasStill() && engine->window(right)->hasStill());

        // The third display has no entry of its own and takes the default left by setForAll().
        // Arriving while the policy is engaged, it must come up frozen too.
        constexpr quint32 third = 33;
        auto screens = EngineFixture::twoDisplays(left, right);
        screens.append(FakeScreenSource::display(third, QRect(4480, 0, 1920, 1080)));
        m_fixture->screens->setScreens(screens, left);
        QTRY_VERIFY_WITH_TIMEOUT(frozenByBattery(*engine, third) && engine->window(third)->hasStill(), 20000);
        QVERIFY(m_fixture->made.isEmpty()); // not one player was made
    }
};

// Unlike the policy's own test, this one needs a full application object, since the engine works
// with windows and timers.
QTEST_MAIN(TestEngineBattery)
#include "tst_EngineBattery.moc"
