// The application delegate's own logic, with fake displays and players: the launch's display
// profile, the crash reporter's primary loop, the handlers of the engine's signals, the stop
// records of play sessions, the wallpaper sync's pair and the current-loop file.
#include "engine/WallpaperEngine.h"
#include "shell/AppDelegate.h"
#include "shell/CaptureContents.h"
#include "playback/WallpaperSyncPair.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CatalogStub.h"
#include "support/EngineFixture.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

using Assignment = DisplayAssignments::Assignment;

// An event's parameters without the two every event carries.
QVariantMap own(QVariantMap parameters)
{
    // The map is taken by value, so the recorded event keeps all its parameters. What remains is
    // compared as a whole map, so an extra or a missing parameter fails a test just as a wrong
    // value does.
    parameters.remove(QStringLiteral("platform"));
    parameters.remove(QStringLiteral("app_version"));
    return parameters;
}

// A delegate over fake displays 1 ("Display 1", main) and 2 and a catalog of two loops, with
// clocks and cloud calls the test controls.
struct Rig
{
    // Members are destroyed in reverse order, so the delegate at the end goes first, while the
    // fakes it points to and the fields its callbacks write to still exist. New members that the
    // delegate uses belong above it.
    EngineFixture engine;
    CatalogStub catalog;
    // Kept apart from wallClock so that a test can move one clock and leave the other alone.
    BootClock::time_point monotonic{std::chrono::hours(1)};
    QDateTime wallClock{QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc()};
    // The answer the fake tracker gives to whatever loop and display it is asked about; the
    // questions themselves collect in trackerQuestions.
    qint64 trackerSeconds = 0;
    QList<QPair<QString, quint32>> trackerQuestions;
    QList<qint64> increments;
    QStringList recordedPlays;
    std::unique_ptr<AppDelegate> delegate;

    // The delay is a parameter because the refresh test waits for the timer in real time and
    // passes 400 ms.
    explicit Rig(std::chrono::milliseconds variantRefetchDelay = 3000ms)
    {
        engine.screens->setScreens(EngineFixture::twoDisplays(), 1);
        catalog.load({{"aurora", "Aurora Drift", true}, {"dunes", "Dune Sea", false}});
        // The callbacks capture the Rig and read its fields when called, so a clock or tracker
        // value changed after construction takes effect at once.
        AppDelegate::Dependencies deps;
        deps.screens = engine.screens.get();
        deps.defaults = engine.defaults.get();
        deps.assignments = engine.assignments.get();
        deps.now = [this] { return wallClock; };
        deps.monotonicNow = [this] { return monotonic; };
        deps.variantRefetchDelay = variantRefetchDelay;
        deps.recordLoopPlay = [this](const QString& loopId) { recordedPlays << loopId; };
        deps.secondsSinceLastAccounted = [this](const QString& loopId, quint32 displayID) {
            trackerQuestions.append({loopId, displayID});
            return trackerSeconds;
        };
        deps.incrementPlaySeconds = [this](qint64 seconds) { increments << seconds; };
        delegate = std::make_unique<AppDelegate>(deps);
        // The delegate receives ownership of the engine, while the catalog stays with its stub and
        // is passed as a plain pointer. Observing comes after that, because the signals the tests
        // emit belong to this engine.
        AppDelegateTestAccess::adopt(*delegate, std::make_unique<WallpaperEngine>(engine.dependencies()), catalog.catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*delegate);
    }

    WallpaperEngine& eng() { return *delegate->engine(); }

    AppDelegate::LoopPlaySession session(const QString& loopId, const QString& title, bool free) const
    {
        // The display name is "Display 1" whichever display the session is later opened for.
        // stopRecord opens it on display 2 and still expects "Display 1", which shows that the
        // stop record uses the name kept in the session.
        return {loopId, title, free, QStringLiteral("Display 1"), wallClock, monotonic};
    }
};

} // namespace

// Test class with one shared analytics recorder. Most tests build a Rig, emit an engine signal or
// call the delegate, then compare the recorded events. Signal handlers run on a later turn of the
// event loop, so those tests wait with QTRY_COMPARE.
class tst_AppDelegate : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;

    QList<RecordingAnalyticsClient::Event> eventsNamed(const QString& name) const { return m_analytics.named(name); }

private slots:
    void initTestCase() { TavroAnalytics::setClient(&m_analytics); }
    // The recorder is a member of this object, so the global client is reset before the recorder
    // goes away.
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }
    // Qt Test runs this before each test function and each data row, so events of one row don't
    // count in the next.
    void init() { m_analytics.events.clear(); }

    void displayProfile_data()
    {
        QTest::addColumn<QStringList>("modes"); // "-" for a display without a readable mode
        // In both rate columns an invalid QVariant means that no rate was reported, which is
        // different from a reported rate of 0.
        QTest::addColumn<QVariant>("mainModeHz");
        QTest::addColumn<QVariant>("mainScreenHz");
        QTest::addColumn<QVariantMap>("expected");
        // Builds the expected map without a refresh rate. Rows that use it without withHz
        // therefore demand that primary_refresh_hz is absent, not that it is 0.
        const auto profile = [](int count, const char* resolutions) {
            return QVariantMap{{"display_count", count}, {"resolutions", resolutions}};
        };
        const auto withHz = [](QVariantMap map, int hz) {
            map.insert("primary_refresh_hz", hz);
            return map;
        };
        // A display without a mode still counts and keeps its place in the list as "0x0".
        QTest::newRow("three displays, the last without a mode")
            << QStringList{"2560x1440", "1920x1080", "-"} << QVariant(60.0) << QVariant()
            << withHz(profile(3, "2560x1440,1920x1080,0x0"), 60);
        // The screen's 144 Hz must be ignored here, since the main mode has a usable rate of its
        // own.
        QTest::newRow("59.94 Hz is 60") << QStringList{"1920x1080"} << QVariant(59.94) << QVariant(144.0)
                                        << withHz(profile(1, "1920x1080"), 60);
        QTest::newRow("halves away from zero") << QStringList{"1920x1080"} << QVariant(29.5) << QVariant()
                                               << withHz(profile(1, "1920x1080"), 30);
        // A mode rate of 0 counts as unknown, so the value falls through to the screen's 75 Hz.
        QTest::newRow("rate 0 takes the screen's") << QStringList{"1920x1080"} << QVariant(0.0) << QVariant(75.0)
                                                   << withHz(profile(1, "1920x1080"), 75);
        QTest::newRow("no main mode takes the screen's") << QStringList{"-", "1920x1080"} << QVariant() << QVariant(144.0)
                                                         << withHz(profile(2, "0x0,1920x1080"), 144);
        QTest::newRow("rate 0 and no matching screen") << QStringList{"1920x1080"} << QVariant(0.0) << QVariant()
                                                       << profile(1, "1920x1080");
        // The fallback is held to the same rule: a screen rate of 0 is unknown too, so the
        // parameter is left out.
        QTest::newRow("rate 0 and a screen of 0") << QStringList{"1920x1080"} << QVariant(0.0) << QVariant(0.0)
                                                  << profile(1, "1920x1080");
        QStringList seventeen;
        // Widths run from 1000 to 1016, all different, so the expected text shows exactly which
        // displays were kept.
        for (int i = 0; i < 17; ++i)
            seventeen << QStringLiteral("%1x1080").arg(1000 + i);
        // Keeps widths 1000 to 1015. The seventeenth display, 1016x1080, must be missing from the
        // list and from display_count, which is 16.
        QStringList sixteen = seventeen.mid(0, 16);
        // qPrintable points into a temporary that lives until the end of this statement. That is
        // long enough, because profile turns the text into a QVariant string within it.
        QTest::newRow("at most 16 displays") << seventeen << QVariant(60.0) << QVariant()
                                             << withHz(profile(16, qPrintable(sixteen.join(','))), 60);
    }
    void displayProfile()
    {
        QFETCH(QStringList, modes);
        QFETCH(QVariant, mainModeHz);
        QFETCH(QVariant, mainScreenHz);
        QFETCH(QVariantMap, expected);
        DisplayProfile::Reading reading;
        for (const QString& mode : modes) {
            const QStringList size = mode.split('x');
            // "2560x1440" splits into "2560" and "1440". "-" gives a single part, so the test for
            // it must come before size[1] is read.
            reading.modes.append(mode == "-" ? std::nullopt : std::optional<QSize>(QSize(size[0].toInt(), size[1].toInt())));
        }
        // A QVariant holding 0.0 is valid, so a rate of 0 is passed on as 0 and only a missing
        // rate leaves the optional unset.
        if (mainModeHz.isValid())
            reading.mainModeRefreshHz = mainModeHz.toDouble();
        if (mainScreenHz.isValid())
            reading.mainScreenRefreshHz = mainScreenHz.toDouble();

        // The callback refers to the local reading, which is declared earlier and so outlives the
        // delegate. The dependencies not named here keep their defaults.
        AppDelegate delegate({.readDisplayProfile = [&] { return reading; }});
        AppDelegateTestAccess::logDisplayProfile(delegate);
        QCOMPARE(m_analytics.events.size(), 1);
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_display_profile"));
        QCOMPARE(own(m_analytics.events[0].parameters), expected);
    }

    void noDisplayNoProfileEvent()
    {
        // A default reading has no modes at all. This differs from a display whose mode can't be
        // read, which does produce an event.
        AppDelegate delegate({.readDisplayProfile = [] { return DisplayProfile::Reading{}; }});
        AppDelegateTestAccess::logDisplayProfile(delegate);
        QVERIFY(m_analytics.events.isEmpty());
    }

    void primaryLoopProvider_data()
    {
        QTest::addColumn<quint32>("mainDisplay");
        QTest::addColumn<QString>("loopOnMain"); // empty: the user's own video
        QTest::addColumn<QString>("expected");   // empty: none
        QTest::newRow("catalog loop on the main display") << 1u << "aurora" << "aurora";
        // "aurora" is on display 1, but display 2 is the main one, so its loop "dunes" is the
        // answer.
        QTest::newRow("the main display is the other one") << 2u << "aurora" << "dunes";
        QTest::newRow("own video on the main display") << 1u << "" << "";
        QTest::newRow("no main display") << 0u << "aurora" << "";
    }
    void primaryLoopProvider()
    {
        QFETCH(quint32, mainDisplay);
        QFETCH(QString, loopOnMain);
        QFETCH(QString, expected);
        Rig rig;
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4"));
        // The value goes to display 1 in every row, even when display 2 is the main one. An empty
        // text becomes a missing loop id, as for the user's own video.
        rig.eng().playTransient(file, loopOnMain.isEmpty() ? std::nullopt : std::optional<QString>(loopOnMain), 1, false);
        rig.eng().playTransient(file, QStringLiteral("dunes"), 2, false);
        // The main display is set after both loops play, so the answer must follow the display
        // that is main now and not the one that was main when playback began.
        rig.engine.screens->setScreens(EngineFixture::twoDisplays(), mainDisplay);
        QCOMPARE(AppDelegateTestAccess::primaryLoopId(*rig.delegate).value_or(QString()), expected);
    }

    void captureContent_data()
    {
        QTest::addColumn<QString>("loopOnDisplay"); // empty: no catalog loop
        QTest::addColumn<QString>("editOnDisplay"); // empty: no saved version
        QTest::addColumn<QString>("expected");      // "<id>|paid" or "<id>|free"
        QTest::newRow("free catalog loop") << "aurora" << "" << "aurora|free";
        QTest::newRow("paid catalog loop") << "dunes" << "" << "dunes|paid";
        // A loop whose price is unknown counts as paid, so a missing catalog entry can't turn a
        // paid loop into a free one.
        QTest::newRow("loop not in the catalog") << "gone" << "" << "gone|paid";
        QTest::newRow("saved version of a free loop") << "" << "e-aurora" << "edit:e-aurora|free";
        // The lookup takes two steps: "e-gone" leads to the loop "gone", which has no entry in
        // freeLoops, so the result is paid.
        QTest::newRow("saved version of a loop that left the catalog") << "" << "e-gone" << "edit:e-gone|paid";
        // Here the first step already fails, as there is no source loop to ask about, and the
        // result is again paid.
        QTest::newRow("saved version not in the library") << "" << "e-unknown" << "edit:e-unknown|paid";
        QTest::newRow("own video") << "" << "" << "import|free";
    }
    void captureContent()
    {
        QFETCH(QString, loopOnDisplay);
        QFETCH(QString, editOnDisplay);
        QFETCH(QString, expected);
        const QMap<QString, bool> freeLoops{{"aurora", true}, {"dunes", false}};
        const QMap<QString, QString> editSources{{"e-aurora", "aurora"}, {"e-gone", "gone"}};
        CaptureContents::Lookups lookups;
        // Returns no value for an unknown loop and false for a known paid one. A bare value()
        // would give false for both and hide the difference from the code under test.
        lookups.loopIsFree = [&](const QString& id) {
            return freeLoops.contains(id) ? std::optional<bool>(freeLoops.value(id)) : std::nullopt;
        };
        lookups.editOnDisplay = [&](quint32) {
            return editOnDisplay.isEmpty() ? std::nullopt : std::optional<QString>(editOnDisplay);
        };
        lookups.editSourceLoop = [&](const QString& id) {
            return editSources.contains(id) ? std::optional<QString>(editSources.value(id)) : std::nullopt;
        };
        // Display 3 stays in the map even without a loop id: something plays there, so one content
        // is expected, which the row for the own video sees as "import".
        const QHash<quint32, std::optional<QString>> live{
            {3, loopOnDisplay.isEmpty() ? std::nullopt : std::optional<QString>(loopOnDisplay)}};
        const QList<ScreenCaptureObserver::CaptureContent> contents = CaptureContents::describe(live, lookups);
        QCOMPARE(contents.size(), 1);
        QCOMPARE(contents[0].id + (contents[0].isPaid ? "|paid" : "|free"), expected);
    }

    void displayFrozenEvent_data()
    {
        QTest::addColumn<quint32>("display");
        QTest::addColumn<QVariant>("loopId");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("a catalog loop")
            << 1u << QVariant("aurora")
            << QVariantMap{{"source", "manual"}, {"display_name", "Display 1"}, {"loop_id", "aurora"}, {"loop_title", "Aurora Drift"}};
        // With no catalog entry both loop_id and loop_title are left out, not just the title.
        QTest::newRow("a loop that left the catalog")
            << 2u << QVariant("gone") << QVariantMap{{"source", "manual"}, {"display_name", "Display 2"}};
        QTest::newRow("no loop id") << 1u << QVariant() << QVariantMap{{"source", "manual"}, {"display_name", "Display 1"}};
        // A number could be converted to the text "42"; the row demands that it is treated as no
        // loop id.
        QTest::newRow("a loop id that is no text")
            << 1u << QVariant(42) << QVariantMap{{"source", "manual"}, {"display_name", "Display 1"}};
        // The display's name and the loop are looked up independently: display 7 isn't among the
        // fakes and becomes "Unknown", yet the loop's id and title are still reported.
        QTest::newRow("a display no longer connected")
            << 7u << QVariant("aurora")
            << QVariantMap{{"source", "manual"}, {"display_name", "Unknown"}, {"loop_id", "aurora"}, {"loop_title", "Aurora Drift"}};
    }
    void displayFrozenEvent()
    {
        QFETCH(quint32, display);
        QFETCH(QVariant, loopId);
        QFETCH(QVariantMap, expected);
        Rig rig;
        // Cleared once the Rig exists, so the counts below cover only what the signal causes.
        m_analytics.events.clear();
        emit rig.eng().wallpaperDisplayFrozen(display, QStringLiteral("manual"), loopId);
        QVERIFY(eventsNamed("tavro_display_frozen").isEmpty()); // handled on a later turn
        // QTRY_COMPARE lets the event loop run while it waits, which is what gives the handler its
        // turn.
        QTRY_COMPARE(eventsNamed("tavro_display_frozen").size(), 1);
        QCOMPARE(own(eventsNamed("tavro_display_frozen")[0].parameters), expected);
    }

    void displayUnfrozenEvent_data()
    {
        QTest::addColumn<quint32>("display");
        QTest::addColumn<qint64>("frozenMs");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("battery unfreeze") << 2u << qint64(31'250) << "Display 2";
        // A duration of 0 is still sent as 0; the parameter isn't dropped.
        QTest::newRow("no duration reported") << 1u << qint64(0) << "Display 1";
        QTest::newRow("a display no longer connected") << 9u << qint64(5) << "Unknown";
    }
    void displayUnfrozenEvent()
    {
        QFETCH(quint32, display);
        QFETCH(qint64, frozenMs);
        QFETCH(QString, displayName);
        Rig rig;
        m_analytics.events.clear();
        emit rig.eng().wallpaperDisplayUnfrozen(display, QStringLiteral("battery"), frozenMs, false);
        QTRY_COMPARE(eventsNamed("tavro_display_unfrozen").size(), 1);
        QCOMPARE(own(eventsNamed("tavro_display_unfrozen")[0].parameters),
                 (QVariantMap{{"source", "battery"}, {"frozen_duration_ms", frozenMs}, {"display_name", displayName}}));
    }

    void handlersRunLaterInDeliveryOrder()
    {
        Rig rig;
        m_analytics.events.clear();
        emit rig.eng().wallpaperDisplayFrozen(1, QStringLiteral("battery"), QVariant());
        emit rig.eng().wallpaperDisplayUnfrozen(1, QStringLiteral("battery"), 10, false);
        emit rig.eng().wallpaperDisplayFrozen(2, QStringLiteral("manual"), QVariant());
        // Nothing may be recorded while the signals are being emitted, so all three handlers are
        // still waiting at this point.
        QVERIFY(m_analytics.events.isEmpty());
        QTRY_COMPARE(m_analytics.events.size(), 3);
        QStringList order;
        // Joining event and display name checks the order across two kinds of signal, not only
        // within one kind.
        for (const auto& event : m_analytics.events)
            order << event.name + '/' + event.parameters.value("display_name").toString();
        QCOMPARE(order, (QStringList{"tavro_display_frozen/Display 1", "tavro_display_unfrozen/Display 1",
                                     "tavro_display_frozen/Display 2"}));
    }

    void autoRestoredCatalogLoopOpensASession()
    {
        Rig rig;
        // An open session of the display is replaced without a stop record.
        AppDelegateTestAccess::openSession(*rig.delegate, 2, rig.session("dunes", "Dune Sea", false));
        m_analytics.events.clear();
        emit rig.eng().wallpaperPlaybackAutoRestored(2, QStringLiteral("aurora"));
        QTRY_COMPARE(eventsNamed("tavro_loop_played").size(), 1);
        // The event carries is_free as the text "true", while the session checked below holds a
        // bool.
        QCOMPARE(own(eventsNamed("tavro_loop_played")[0].parameters),
                 (QVariantMap{{"loop_id", "aurora"}, {"loop_title", "Aurora Drift"}, {"is_free", "true"},
                              {"scope", "auto_restore"}, {"source", "auto_restore"}, {"display_count", 1},
                              {"display_name", "Display 2"}}));
        QCOMPARE(rig.recordedPlays, QStringList{"aurora"});
        QVERIFY(eventsNamed("tavro_loop_stopped").isEmpty());
        const AppDelegate::LoopPlaySession session = rig.delegate->loopSessions().value(2);
        QCOMPARE(session.loopId, QStringLiteral("aurora"));
        QCOMPARE(session.loopTitle, QStringLiteral("Aurora Drift"));
        QVERIFY(session.isFree);
        QCOMPARE(session.displayName, QStringLiteral("Display 2"));
        // The start time comes from the injected clock, which doesn't move in this test, so an
        // exact comparison works.
        QCOMPARE(session.startedAt, rig.wallClock);
    }

    void autoRestoredUnknownLoopIsNotRecorded()
    {
        Rig rig;
        m_analytics.events.clear();
        emit rig.eng().wallpaperPlaybackAutoRestored(1, QStringLiteral("left-the-catalog"));
        // Handlers run in the order of the signals. Once this event has arrived, the restore
        // before it has been handled too, so its absence can be checked without a fixed wait.
        emit rig.eng().wallpaperDisplayFrozen(1, QStringLiteral("manual"), QVariant()); // a marker behind it
        QTRY_COMPARE(eventsNamed("tavro_display_frozen").size(), 1);
        QVERIFY(eventsNamed("tavro_loop_played").isEmpty());
        QVERIFY(rig.recordedPlays.isEmpty());
        QVERIFY(rig.delegate->loopSessions().isEmpty());
    }

    void disconnectClosesTheSession_data()
    {
        QTest::addColumn<bool>("sessionOpen");
        QTest::newRow("with a session") << true;
        QTest::newRow("without a session") << false;
    }
    void disconnectClosesTheSession()
    {
        QFETCH(bool, sessionOpen);
        Rig rig;
        if (sessionOpen)
            AppDelegateTestAccess::openSession(*rig.delegate, 2, rig.session("dunes", "Dune Sea", false));
        m_analytics.events.clear();
        emit rig.eng().wallpaperLoopInterruptedByDisconnect(2, QStringLiteral("dunes"));
        emit rig.eng().wallpaperDisplayFrozen(1, QStringLiteral("manual"), QVariant()); // a marker behind it
        QTRY_COMPARE(eventsNamed("tavro_display_frozen").size(), 1);
        // Without an open session the disconnect must stay silent, so no stop record appears for a
        // loop whose start the delegate doesn't hold.
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), sessionOpen ? 1 : 0);
        if (sessionOpen)
            QCOMPARE(eventsNamed("tavro_loop_stopped")[0].parameters.value("reason").toString(), QStringLiteral("display_disconnected"));
        QVERIFY(rig.delegate->loopSessions().isEmpty());
    }

    void screenChangesGiveOneRefreshAfterTheLast()
    {
        Rig rig(400ms);
        // The timer doesn't exist until the first screen change asks for it.
        QVERIFY(!AppDelegateTestAccess::variantRefetchWork(*rig.delegate));
        QElapsedTimer sinceLast;
        // Changes come at about 0, 150 and 300 ms, and the loop ends at about 450 ms. A 400 ms
        // timer that ran from the first change would already have fired by then; one restarted by
        // each change is still pending.
        for (int i = 0; i < 3; ++i) {
            emit rig.engine.screens->screenParametersChanged();
            // Restarted on each pass, so the time measured below counts from the last change.
            sinceLast.start();
            QTest::qWait(150);
        }
        QTimer* work = AppDelegateTestAccess::variantRefetchWork(*rig.delegate);
        QVERIFY(work && work->isActive());
        QSignalSpy fired(work, &QTimer::timeout);
        // A frame-rate cap change refreshes at once and leaves the pending refresh alone.
        emit rig.eng().wallpaperFrameRateCapChanged();
        QTest::qWait(20);
        QVERIFY(work->isActive());
        // Returns at the first timeout; 5000 ms is only the limit for a slow machine.
        QVERIFY(fired.wait(5000));
        QVERIFY2(sinceLast.elapsed() >= 400, qPrintable(QString::number(sinceLast.elapsed())));
        // Longer than the 400 ms delay, so a second refresh, had one been scheduled, would show up
        // in the count.
        QTest::qWait(600);
        QCOMPARE(fired.size(), 1);
        // The same timer object is still in place after it has fired.
        QCOMPARE(AppDelegateTestAccess::variantRefetchWork(*rig.delegate), work);
    }

    void stopRecord_data()
    {
        QTest::addColumn<qint64>("openNs");
        QTest::addColumn<qint64>("trackerSeconds");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QList<qint64>>("increments");
        // 1,999,900,000 ns is 1999.9 ms. The fraction is cut off, giving 1999, where rounding
        // would give 2000. The tracker's 0 seconds still appear in the event but cause no
        // increment.
        QTest::newRow("1.9999 s is 1999 ms") << qint64(1'999'900'000) << qint64(0) << qint64(1999)
                                             << QList<qint64>{};
        // The tracker's 42 seconds appear twice, as play_seconds in the event and as one
        // increment. They are separate from the 120,000 ms the session was open.
        QTest::newRow("play seconds sent") << qint64(120'000'000'000) << qint64(42)
                                           << qint64(120'000) << QList<qint64>{42};
        QTest::newRow("opened this instant") << qint64(0) << qint64(0) << qint64(0) << QList<qint64>{};
    }
    void stopRecord()
    {
        QFETCH(qint64, openNs);
        QFETCH(qint64, trackerSeconds);
        QFETCH(qint64, durationMs);
        QFETCH(QList<qint64>, increments);
        Rig rig;
        rig.trackerSeconds = trackerSeconds;
        AppDelegateTestAccess::openSession(*rig.delegate, 2, rig.session("dunes", "Dune Sea", false));
        // Only the monotonic clock moves; the wall clock stands still, so the expected duration
        // can't come from it.
        rig.monotonic += std::chrono::nanoseconds(openNs);
        m_analytics.events.clear();

        rig.delegate->recordPlayStop(2, QStringLiteral("removed"));
        QCOMPARE(m_analytics.events.size(), 1);
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_loop_stopped"));
        QCOMPARE(own(m_analytics.events[0].parameters),
                 (QVariantMap{{"loop_id", "dunes"}, {"loop_title", "Dune Sea"}, {"is_free", "false"},
                              {"duration_ms", durationMs}, {"play_seconds", trackerSeconds},
                              {"display_name", "Display 1"}, {"reason", "removed"}}));
        // The tracker is asked once, with the display passed to recordPlayStop, although the
        // session carries the name of display 1.
        QCOMPARE(rig.trackerQuestions, (QList<QPair<QString, quint32>>{{"dunes", 2}}));
        QCOMPARE(rig.increments, increments);

        // A second stop of the same display finds no session.
        rig.delegate->recordPlayStop(2, QStringLiteral("removed"));
        QCOMPARE(m_analytics.events.size(), 1);
        // The second stop must end before the tracker is asked, so the same seconds aren't
        // accounted for twice.
        QCOMPARE(rig.trackerQuestions.size(), 1);
    }

    void stopWithoutSessionRecordsNothing()
    {
        Rig rig;
        m_analytics.events.clear();
        rig.delegate->recordPlayStop(1, QStringLiteral("replaced"));
        QVERIFY(m_analytics.events.isEmpty());
        // Without a session there is no loop id to ask the tracker about, so it must not be
        // consulted either.
        QVERIFY(rig.trackerQuestions.isEmpty());
    }

    void wallClockSetBackNeverGivesANegativeDuration()
    {
        Rig rig;
        AppDelegateTestAccess::openSession(*rig.delegate, 1, rig.session("aurora", "Aurora Drift", true));
        // By the wall clock the session would now last -3,600,000 ms. The monotonic clock moves on
        // by 3 s, and the record must say 3000.
        rig.wallClock = rig.wallClock.addSecs(-3600);
        rig.monotonic += 3s;
        m_analytics.events.clear();
        rig.delegate->recordPlayStop(1, QStringLiteral("engine_stop"));
        QCOMPARE(m_analytics.events.size(), 1);
        QCOMPARE(m_analytics.events[0].parameters.value("duration_ms").toLongLong(), 3000);
    }

    void syncPair_data()
    {
        QTest::addColumn<QString>("playing");   // empty: no catalog loop plays
        QTest::addColumn<bool>("savedVersion");
        QTest::addColumn<QString>("stored");    // "loop:<id>", "custom:<path>" or empty
        QTest::addColumn<QString>("expected");  // "<id>|<title>"
        QTest::newRow("catalog loop") << "aurora" << false << "loop:aurora" << "aurora|Aurora Drift";
        // With no title to be found, the loop's id takes its place.
        QTest::newRow("catalog loop that left the catalog") << "gone" << false << "" << "gone|gone";
        // The stored loop "aurora" is the trap in this row: a saved version is playing, so the
        // pair must be "custom" and not the stored loop.
        QTest::newRow("saved version") << "" << true << "loop:aurora" << "custom|custom";
        QTest::newRow("own video") << "" << false << "custom:/videos/mine.mp4" << "custom|custom";
        // A stored catalog loop isn't reported unless it plays, whereas in the row above a stored
        // own video is enough for "custom".
        QTest::newRow("stored loop that does not play") << "" << false << "loop:dunes" << "none|none";
        QTest::newRow("nothing stored") << "" << false << "" << "none|none";
        QTest::newRow("catalog loop wins over a saved version") << "dunes" << true << "" << "dunes|Dune Sea";
    }
    void syncPair()
    {
        QFETCH(QString, playing);
        QFETCH(bool, savedVersion);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        WallpaperSyncPair::MainDisplay display;
        // An empty column leaves the optional unset, so no loop is told apart from a loop with an
        // empty id.
        if (!playing.isEmpty())
            display.playingLoopId = playing;
        display.playsSavedVersion = savedVersion;
        // The prefix is cut off by its length, 5 characters for "loop:" and 7 for "custom:", so
        // "custom:/videos/mine.mp4" stores "/videos/mine.mp4".
        if (stored.startsWith("loop:"))
            display.storedAssignment = Assignment::loop(stored.mid(5));
        else if (stored.startsWith("custom:"))
            display.storedAssignment = Assignment::custom(stored.mid(7));
        const QMap<QString, QString> titles{{"aurora", "Aurora Drift"}, {"dunes", "Dune Sea"}};
        const WallpaperSyncPair pair = WallpaperSyncPair::describe(display, [&](const QString& id) -> std::optional<QString> {
            return titles.contains(id) ? std::optional<QString>(titles.value(id)) : std::nullopt;
        });
        QCOMPARE(pair.loopId + '|' + pair.loopTitle, expected);
    }

    void currentLoopFileHoldsThePathAlone()
    {
        const QString path = AppDelegate::currentLoopPathFile();
        QVERIFY(path.endsWith("/tavro/current-loop-path.txt"));
        AppDelegate::writeCurrentLoopPath(QUrl::fromLocalFile(QStringLiteral("/videos/first.mp4")));
        // The second write must replace the first. The non-ASCII letters and the space show that
        // the plain path is written, not a percent-encoded URL.
        AppDelegate::writeCurrentLoopPath(QUrl::fromLocalFile(QStringLiteral("/videos/Ünïcode loop.mp4")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing all the bytes also rules out a line break at the end, a byte order mark and
        // remains of the first path.
        QCOMPARE(file.readAll(), QStringLiteral("/videos/Ünïcode loop.mp4").toUtf8());
        file.close();
        // The file has to go first, because mkpath can't create a directory where a file of that
        // name exists.
        QVERIFY(QFile::remove(path));

        // Something in the file's place stays as it is.
        QVERIFY(QDir().mkpath(path));
        // The target is now a directory and can't be opened as a file, so the write has to give up
        // without removing or replacing it.
        AppDelegate::writeCurrentLoopPath(QUrl::fromLocalFile(QStringLiteral("/videos/third.mp4")));
        QVERIFY(QFileInfo(path).isDir());
        // Removes the directory so that a later run can write its file at this path again.
        QVERIFY(QDir(path).removeRecursively());
    }
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
