// The delegate's explicit play and stop paths on a real engine with fake players and displays:
// what each path plays, records, reports and leaves stored.
#include "editor/LoopEdit.h"
#include "modals/CustomWallpaperImporter.h"
#include "shell/AppDelegate.h"
#include "support/PlayPathsRig.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"
#include "platform/backend/TavroAnalytics.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using Assignment = DisplayAssignments::Assignment;

// The last value is the free flag: dunes has false, which the play event reports as is_free
// "false". Aurora is the source of the saved versions made by edit().
const QList<CatalogStub::Entry> catalogLoops{{"aurora", "Aurora Drift", true}, {"dunes", "Dune Sea", false}};

// A missing file reads as an empty string, the same as an empty file. Tests that expect no write
// compare with that, and init() deletes the file first so that nothing from an earlier test is
// read.
QString currentLoopFile()
{
    QFile file(AppDelegate::currentLoopPathFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sets just the two ids; the other fields keep their defaults. The video to play is passed to
// playEdit separately.
LoopEdit edit(const QString& id)
{
    LoopEdit made;
    made.id = id;
    made.sourceLoopId = QStringLiteral("aurora");
    return made;
}

// The importer's check of a file, counted once it has an answer.
QCoro::Task<std::optional<QString>> countedCheck(QUrl fileURL, int* checks)
{
    const std::optional<QString> reason = co_await CustomWallpaperImporter::unsupportedImportReason(std::move(fileURL));
    // Counted after the await, not on entry, so a test that waits for the number to rise knows
    // that the check has its answer. The counter is a plain pointer and must outlive the task.
    ++*checks;
    co_return reason;
}

} // namespace

// Lets the enum be a column type in the data table of playSourceAnalyticsValues.
Q_DECLARE_METATYPE(AppDelegate::PlaySource)

class tst_PlayPaths : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;

    QList<RecordingAnalyticsClient::Event> eventsNamed(const QString& name) const { return m_analytics.named(name); }

    // Puts an open session in place without playing anything, so no play event or stored choice
    // comes with it. The display need not be connected, which the test with display 9 uses.
    static void openSession(PlayPathsRig& rig, quint32 displayID, const QString& loopId)
    {
        AppDelegateTestAccess::openSession(*rig.delegate, displayID,
                                           {loopId, loopId, false, QStringLiteral("Display"), QDateTime::currentDateTimeUtc(),
                                            BootClock::now()});
    }

private slots:
    // The client is set globally and is a member of this object, so cleanupTestCase() takes it out
    // again before the object goes away.
    void initTestCase() { TavroAnalytics::setClient(&m_analytics); }
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }
    // Runs before each test function and each data row. The recorded events and the file both
    // outlive a rig, so without this the counts and file checks would see what the previous row
    // left.
    void init()
    {
        m_analytics.events.clear();
        QFile::remove(AppDelegate::currentLoopPathFile());
    }

    // Pins the exact text sent for each source, so renaming an enum value cannot silently change
    // what is reported.
    void playSourceAnalyticsValues_data()
    {
        QTest::addColumn<AppDelegate::PlaySource>("source");
        QTest::addColumn<QString>("value");
        QTest::newRow("detail panel") << AppDelegate::PlaySource::detailPanel << "detail_panel";
        QTest::newRow("context menu") << AppDelegate::PlaySource::contextMenu << "context_menu";
        QTest::newRow("auto restore") << AppDelegate::PlaySource::autoRestore << "auto_restore";
        QTest::newRow("displays dashboard") << AppDelegate::PlaySource::displaysDashboard << "displays_dashboard";
        QTest::newRow("hero") << AppDelegate::PlaySource::hero << "hero";
        QTest::newRow("playlist") << AppDelegate::PlaySource::playlist << "playlist";
    }
    void playSourceAnalyticsValues()
    {
        QFETCH(AppDelegate::PlaySource, source);
        QFETCH(QString, value);
        QCOMPARE(AppDelegate::analyticsValue(source), value);
    }

    void loopOnEveryDisplayReportsEachDisplay()
    {
        PlayPathsRig rig(catalogLoops);
        rig.delegate->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), AppDelegate::PlaySource::hero);
        // One event per display, expected in display order: the event at index i must carry the
        // name "Display i + 1".
        const auto played = eventsNamed("tavro_loop_played");
        QCOMPARE(played.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Works on a copy without the two entries that depend on the machine and the build.
            // The rest is compared as a whole map, so an added or dropped parameter fails too.
            QVariantMap parameters = played[i].parameters;
            parameters.remove("platform");
            parameters.remove("app_version");
            QCOMPARE(parameters, (QVariantMap{{"loop_id", "dunes"}, {"loop_title", "Dune Sea"}, {"is_free", "false"},
                                              {"scope", "all"}, {"source", "hero"}, {"display_count", 3},
                                              {"display_name", QStringLiteral("Display %1").arg(i + 1)}}));
        }
        // The play is recorded once per display, like the events, not once per call.
        QCOMPARE(rig.recordedPlays, (QStringList{"dunes", "dunes", "dunes"}));
        QCOMPARE(rig.delegate->loopSessions().size(), 3);
        QCOMPARE(rig.delegate->loopSessions().value(2).displayName, QStringLiteral("Display 2"));
        QCOMPARE(currentLoopFile(), QStringLiteral("/videos/dunes.mp4"));
        QTimer* sync = AppDelegateTestAccess::wallpaperSyncTimer(*rig.delegate);
        QVERIFY(sync->isActive());
        // The push finds nobody signed in (no account service here) and sends nothing.
        QSignalSpy pushed(sync, &QTimer::timeout);
        // Waits for the sync timer to fire, up to ten seconds. The short wait after it keeps the
        // event loop running, so that work started by the timeout happens while the rig still
        // exists.
        QVERIFY(pushed.wait(10000));
        QTest::qWait(50);
    }

    void loopOnEveryDisplayTakesOverSavedVersionsAndFreezes()
    {
        PlayPathsRig rig(catalogLoops);
        // Sets up what the play has to clear: an old video with no loop id on all displays, a
        // saved version on display 2 and a manual freeze on display 3.
        rig.eng().playOnAll(PlayPathsRig::file("old.mp4"), std::nullopt);
        rig.editPlayback.setEditIdsPerDisplay({{2, "e-2"}});
        rig.eng().freezeDisplay(3, FreezeSource::manual);
        // Confirms that the freeze took hold; otherwise the empty set checked after the play would
        // prove nothing.
        QVERIFY(rig.eng().frozenDisplays().contains(3));

        rig.delegate->playLoop(PlayPathsRig::file("aurora.mp4"), QStringLiteral("aurora"), AppDelegate::PlaySource::hero);
        QVERIFY(rig.editPlayback.editIdsPerDisplay().isEmpty());
        QVERIFY(rig.eng().frozenDisplays().isEmpty());
        // The freeze lives in two places, the engine's running state and the list of display
        // uuids, and both have to be emptied.
        QVERIFY(rig.frozen->uuids().isEmpty());
        for (quint32 display : {1u, 2u, 3u}) {
            QCOMPARE(rig.playing(display), QStringLiteral("/videos/aurora.mp4"));
            QCOMPARE(rig.stored(display), std::optional(Assignment::loop("aurora")));
        }
        // Besides the three displays' own entries, a play on every display also sets the default
        // assignment.
        QCOMPARE(rig.engine.assignments->inheritedDefault(), std::optional(Assignment::loop("aurora")));
    }

    // Display 1 is the main one here. A play on display 2 must leave the file unwritten, which
    // reads as an empty string.
    void currentLoopFileOnlyForTheMainDisplay_data()
    {
        QTest::addColumn<quint32>("display");
        QTest::addColumn<QString>("expectedFile");
        QTest::newRow("secondary display") << 2u << "";
        QTest::newRow("main display") << 1u << "/videos/dunes.mp4";
    }
    void currentLoopFileOnlyForTheMainDisplay()
    {
        QFETCH(quint32, display);
        QFETCH(QString, expectedFile);
        PlayPathsRig rig(catalogLoops);
        openSession(rig, display, "aurora");
        // Both displays start with a saved version. The play may drop the entry of its own display
        // alone, so one of the two is left whichever row runs.
        rig.editPlayback.setEditIdsPerDisplay({{1, "e-1"}, {2, "e-2"}});
        rig.delegate->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), display, AppDelegate::PlaySource::hero);
        QCOMPARE(currentLoopFile(), expectedFile);
        QCOMPARE(rig.playing(display), QStringLiteral("/videos/dunes.mp4"));
        QCOMPARE(rig.stored(display), std::optional(Assignment::loop("dunes")));
        QVERIFY(!rig.editPlayback.editIdsPerDisplay().contains(display));
        QCOMPARE(rig.editPlayback.editIdsPerDisplay().size(), 1);
        // The session opened above is the one that ends. Its reason is "replaced" because another
        // loop takes its place, and a new session for dunes stands in the same slot afterwards.
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), 1);
        QCOMPARE(eventsNamed("tavro_loop_stopped")[0].parameters.value("reason").toString(), QStringLiteral("replaced"));
        const auto played = eventsNamed("tavro_loop_played");
        QCOMPARE(played.size(), 1);
        // A play on one display reports "single_display" and a count of 1, where a play on every
        // display reports "all" and the number of displays.
        QCOMPARE(played[0].parameters.value("scope").toString(), QStringLiteral("single_display"));
        QCOMPARE(played[0].parameters.value("display_count").toInt(), 1);
        QCOMPARE(played[0].parameters.value("display_name").toString(), QStringLiteral("Display %1").arg(display));
        QCOMPARE(rig.delegate->loopSessions().value(display).loopId, QStringLiteral("dunes"));
    }

    // Which open sessions a play on every display ends: display 9 is no longer connected.
    void sessionsEndedByPlaysOnEveryDisplay_data()
    {
        QTest::addColumn<bool>("ownVideo");
        QTest::addColumn<int>("stopRecords");
        QTest::addColumn<bool>("disconnectedSessionStays");
        QTest::newRow("own video: every session") << true << 3 << false;
        QTest::newRow("catalog loop: connected displays only") << false << 2 << true;
    }
    void sessionsEndedByPlaysOnEveryDisplay()
    {
        QFETCH(bool, ownVideo);
        QFETCH(int, stopRecords);
        QFETCH(bool, disconnectedSessionStays);
        PlayPathsRig rig(catalogLoops);
        // Display 3 is connected but gets no session, so it adds no stop record. An own video ends
        // 1, 2 and 9, which makes three records; a catalog loop ends 1 and 2 and leaves 9 open.
        for (quint32 display : {1u, 2u, 9u})
            openSession(rig, display, "dunes");
        if (ownVideo)
            rig.delegate->playCustomWallpaper(PlayPathsRig::file("mine.mp4"));
        else
            rig.delegate->playLoop(PlayPathsRig::file("aurora.mp4"), QStringLiteral("aurora"), AppDelegate::PlaySource::hero);
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), stopRecords);
        QCOMPARE(rig.delegate->loopSessions().contains(9), disconnectedSessionStays);
    }

    // A loop the catalog cannot look up is still played and stored, but nothing else follows: no
    // events, no recorded play, no change of session, no current loop file, and a running playlist
    // is not stopped.
    void loopMissingFromTheCatalogOnlyPlaysAndIsStored_data()
    {
        QTest::addColumn<bool>("everyDisplay");
        QTest::addColumn<bool>("catalogLoaded");
        QTest::newRow("every display, loop not in the catalog") << true << true;
        QTest::newRow("one display, loop not in the catalog") << false << true;
        QTest::newRow("every display, catalog not loaded yet") << true << false;
    }
    void loopMissingFromTheCatalogOnlyPlaysAndIsStored()
    {
        QFETCH(bool, everyDisplay);
        QFETCH(bool, catalogLoaded);
        // An empty optional stands for a catalog that has not loaded, which is different from a
        // loaded one that lacks the loop.
        PlayPathsRig rig(catalogLoaded ? std::optional(catalogLoops) : std::nullopt);
        rig.cacheLoop("dunes");
        // Without a catalog no loop item can play, so no playlist rotates then.
        rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        QCOMPARE(rig.playlists->activePlaylistId().has_value(), catalogLoaded);
        openSession(rig, 1, "dunes");
        // Starting the playlist may have reported events of its own. They are dropped here so that
        // the empty list checked below speaks for the play alone.
        m_analytics.events.clear();

        if (everyDisplay)
            rig.delegate->playLoop(PlayPathsRig::file("gone.mp4"), QStringLiteral("gone"), AppDelegate::PlaySource::hero);
        else
            rig.delegate->playLoop(PlayPathsRig::file("gone.mp4"), QStringLiteral("gone"), 1, AppDelegate::PlaySource::hero);
        QCOMPARE(rig.playing(1), QStringLiteral("/videos/gone.mp4"));
        QCOMPARE(rig.stored(1), std::optional(Assignment::loop("gone")));
        QCOMPARE(rig.playlists->activePlaylistId().has_value(), catalogLoaded); // the rotation goes on
        // The session opened for dunes stays even though display 1 now shows another video, and no
        // stop is reported for it.
        QVERIFY(rig.delegate->loopSessions().contains(1));
        QVERIFY(m_analytics.events.isEmpty());
        QVERIFY(rig.recordedPlays.isEmpty());
        QCOMPARE(currentLoopFile(), QString());
    }

    // The counterpart of the test above: plays of a known loop, an own video or a saved version
    // all end the rotation, on one display as well as on all.
    void explicitPlaysStopThePlaylist_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("loop on every display") << "loop-all";
        QTest::newRow("loop on one display") << "loop-one";
        QTest::newRow("own video") << "custom";
        QTest::newRow("saved version") << "edit";
    }
    void explicitPlaysStopThePlaylist()
    {
        QFETCH(QString, path);
        PlayPathsRig rig(catalogLoops);
        rig.cacheLoop("dunes");
        rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        // Waits until the rotation has really reached display 2, so that the play replaces a
        // running playlist and not one still starting up.
        QTRY_COMPARE(rig.loopOn(2), QStringLiteral("dunes"));
        if (path == "loop-all")
            rig.delegate->playLoop(PlayPathsRig::file("a.mp4"), "aurora", AppDelegate::PlaySource::hero);
        else if (path == "loop-one")
            rig.delegate->playLoop(PlayPathsRig::file("a.mp4"), "aurora", 2, AppDelegate::PlaySource::hero);
        else if (path == "custom")
            rig.delegate->playCustomWallpaper(PlayPathsRig::file("a.mp4"));
        else
            rig.delegate->playEdit(edit("e-1"), PlayPathsRig::file("a.mp4"), std::nullopt);
        QVERIFY(!rig.playlists->activePlaylistId());
        // Display 2 is the one to look at, since the single-display row plays there and the other
        // rows play on all displays.
        QCOMPARE(rig.playing(2), QStringLiteral("/videos/a.mp4"));
    }

    // What each path does to the three keys. Just the stop clears lastWallpaperPath; a loop on
    // every display keeps lastLoopId but drops the custom name, and a saved version leaves the
    // custom name as it was.
    void userDefaultsKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("customName"); // "-": removed
        QTest::addColumn<bool>("lastLoopIdKept");
        QTest::addColumn<bool>("lastPathKept");
        QTest::newRow("loop on every display") << "loop" << "-" << true << true;
        QTest::newRow("own video") << "custom" << "mine.mp4" << false << true;
        QTest::newRow("saved version") << "edit" << "old.mp4" << false << true;
        QTest::newRow("stop") << "stop" << "-" << false << false;
    }
    void userDefaultsKeys()
    {
        QFETCH(QString, path);
        QFETCH(QString, customName);
        QFETCH(bool, lastLoopIdKept);
        QFETCH(bool, lastPathKept);
        PlayPathsRig rig(catalogLoops);
        UserDefaults& defaults = *rig.engine.defaults;
        // All three keys start with a value, so a key that is missing afterwards was removed by
        // the path under test.
        defaults.setValue("customWallpaperName", "old.mp4");
        defaults.setValue("lastLoopId", "aurora");
        defaults.setValue("lastWallpaperPath", "/videos/old.mp4");
        if (path == "loop")
            rig.delegate->playLoop(PlayPathsRig::file("aurora.mp4"), "aurora", AppDelegate::PlaySource::hero);
        else if (path == "custom")
            rig.delegate->playCustomWallpaper(PlayPathsRig::file("mine.mp4"));
        else if (path == "edit")
            rig.delegate->playEdit(edit("e-1"), PlayPathsRig::file("e-1.mp4"), 2);
        else
            rig.delegate->stopLoop(QStringLiteral("engine_stop"));
        // A missing key is turned into "-", so that it cannot be confused with a key holding an
        // empty name.
        QCOMPARE(defaults.contains("customWallpaperName") ? defaults.stringValue("customWallpaperName") : QStringLiteral("-"),
                 customName);
        // For these two keys the test checks that they exist, not what they hold.
        QCOMPARE(defaults.contains("lastLoopId"), lastLoopIdKept);
        QCOMPARE(defaults.contains("lastWallpaperPath"), lastPathKept);
    }

    // A stored video of the user's is checked as the importer checks a file before it is set: one
    // that cannot play (emptied, damaged) is refused with the importer's message and the displays
    // keep what they show; a choice made while the check runs wins over it.
    void ownVideoIsCheckedBeforeItIsSet()
    {
        // Declared before the rig because the hooks below capture both by reference, and the
        // delegate that holds the hooks must be destroyed first.
        QStringList refusals;
        int checks = 0;
        // The check is the importer's real one with a counter around it, while a refusal is
        // collected in a list instead of being shown to the user.
        PlayPathsRig rig(catalogLoops, PlayPathsRig::threeDisplays(), [&](AppDelegate::Dependencies& deps) {
            deps.userVideoRefusal = [&checks](QUrl fileURL) { return countedCheck(std::move(fileURL), &checks); };
            deps.refuseUserVideo = [&refusals](const QString& reason) { refusals << reason; };
        });
        // This test needs a real video file, as the check opens it. The made-up paths of the other
        // tests would be refused.
        const QString clip = TestMedia::testPattern(320, 180, 30, 2.0);
        QVERIFY(!clip.isEmpty());
        QTemporaryDir folder;
        // An empty file with a video's name: the ending alone must not get it past the check.
        const QString empty = TestFiles::write(QDir(folder.path()), "BIG.mp4", "");

        rig.delegate->playCustomWallpaper(QUrl::fromLocalFile(clip));
        // The check is asynchronous, so the play shows up some time after the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(rig.playing(2), clip, 30000);
        rig.delegate->playCustomWallpaper(QUrl::fromLocalFile(empty));
        QTRY_COMPARE_WITH_TIMEOUT(refusals, QStringList{CustomWallpaperImporter::noPlayableVideoReason}, 30000);
        // After the refusal the displays still play the first clip and it is still what is stored,
        // so the refused file has not replaced either.
        for (quint32 display : {1u, 2u, 3u}) {
            QCOMPARE(rig.playing(display), clip);
            QCOMPARE(rig.stored(display), std::optional(Assignment::custom(clip)));
        }

        // The user picks a loop while the clip is checked: the loop stays.
        rig.cacheLoop("dunes");
        // Remembers the count so far, so that the wait below looks for one more answer and does
        // not depend on how many checks came before.
        const int checksBefore = checks;
        rig.delegate->playCustomWallpaper(QUrl::fromLocalFile(clip));
        // Called straight after the clip, with no wait between the two, so the loop is chosen
        // while the clip's check is still open.
        rig.delegate->playLoop(QUrl::fromLocalFile(rig.cache().storedFilePath("dunes")), "dunes", AppDelegate::PlaySource::hero);
        // The overtaken clip leaves no trace on the displays, so the counter is the sign that its
        // check has ended. Looking at the displays earlier would pass even if the clip were set
        // late.
        QTRY_COMPARE_WITH_TIMEOUT(checks, checksBefore + 1, 30000);
        // Still the one refusal from the empty file: a clip that loses to a later choice is
        // dropped without a message.
        QCOMPARE(refusals.size(), 1);
        for (quint32 display : {1u, 2u, 3u}) {
            QCOMPARE(rig.loopOn(display), QStringLiteral("dunes"));
            QCOMPARE(rig.stored(display), std::optional(Assignment::loop("dunes")));
        }
    }

    void savedVersionOnOneDisplayKeepsTheOthers()
    {
        PlayPathsRig rig(catalogLoops);
        // An open session on the target display shows that a saved version ends it, with one stop
        // event, and opens none of its own.
        openSession(rig, 2, "dunes");
        rig.editPlayback.setEditIdsPerDisplay({{1, "e-1"}});
        rig.delegate->playEdit(edit("e-2"), PlayPathsRig::file("e-2.mp4"), 2);
        QCOMPARE(rig.editPlayback.editIdsPerDisplay(), (EditPlaybackState::EditIdsPerDisplay{{1, "e-1"}, {2, "e-2"}}));
        // A saved version is stored as a custom video under its file path, not under its source
        // loop. That fits the missing play event and the untouched current loop file.
        QCOMPARE(rig.stored(2), std::optional(Assignment::custom("/videos/e-2.mp4")));
        QVERIFY(rig.delegate->loopSessions().isEmpty());
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), 1);
        QVERIFY(eventsNamed("tavro_loop_played").isEmpty());
        QCOMPARE(currentLoopFile(), QString());
    }

    void savedVersionWithoutAnEngineOnlyStopsThePlaylist()
    {
        PlayPathsRig rig(catalogLoops);
        rig.cacheLoop("dunes");
        rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        // No engine is given. The second delegate shares its settings, edit state and playlists
        // with the rig, so stopping the playlist is visible there; the rig owns all three and has
        // to outlive it.
        AppDelegate::Dependencies deps;
        deps.defaults = rig.engine.defaults.get();
        deps.editPlayback = &rig.editPlayback;
        deps.playlists = rig.playlists.get();
        AppDelegate engineless(deps);
        engineless.playEdit(edit("e-1"), PlayPathsRig::file("e-1.mp4"), std::nullopt);
        QVERIFY(!rig.playlists->activePlaylistId());
        // The version is not noted as playing, since without an engine nothing could show it.
        QVERIFY(rig.editPlayback.editIdsPerDisplay().isEmpty());
        // Without an engine there is no sync timer at all, so the accessor gives null.
        QVERIFY(!AppDelegateTestAccess::wallpaperSyncTimer(engineless));
    }

    void stopEveryDisplayKeepsWhatIsStored()
    {
        PlayPathsRig rig(catalogLoops);
        rig.delegate->playLoop(PlayPathsRig::file("aurora.mp4"), "aurora", AppDelegate::PlaySource::hero);
        rig.editPlayback.setEditIdsPerDisplay({{3, "e-3"}});
        // Takes the raw stored bytes, so that any rewrite of the assignments shows, even one in an
        // entry this test does not know of.
        const QByteArray storedBefore = rig.engine.defaults->value(DisplayAssignments::storageKey).toByteArray();
        // Drops the events of the play above, leaving just those of the stop: one for each of the
        // three sessions it opened.
        m_analytics.events.clear();
        rig.delegate->stopLoop(QStringLiteral("engine_stop"));
        QCOMPARE(rig.engine.defaults->value(DisplayAssignments::storageKey).toByteArray(), storedBefore);
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), 3);
        QCOMPARE(eventsNamed("tavro_loop_stopped")[0].parameters.value("reason").toString(), QStringLiteral("engine_stop"));
        // Playback, saved versions and sessions all end, while the stored choices stay. Stopping a
        // single display, tested next, does forget its choice.
        QVERIFY(rig.eng().urlPerDisplay().isEmpty());
        QVERIFY(rig.editPlayback.editIdsPerDisplay().isEmpty());
        QVERIFY(rig.delegate->loopSessions().isEmpty());
    }

    void stopOneDisplayForgetsItsChoice_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::newRow("with a session") << true;
        QTest::newRow("without a session") << false;
    }
    void stopOneDisplayForgetsItsChoice()
    {
        QFETCH(bool, withSession);
        PlayPathsRig rig(catalogLoops);
        // Plays through the engine and not the delegate, so no session is opened and the row
        // without one really has none.
        rig.eng().playOnAll(PlayPathsRig::file("aurora.mp4"), QStringLiteral("aurora"));
        rig.eng().freezeDisplay(2, FreezeSource::manual);
        // One frozen display is on record before the stop, which gives the empty list below its
        // meaning.
        QCOMPARE(rig.frozen->uuids().size(), 1);
        rig.editPlayback.setEditIdsPerDisplay({{1, "e-1"}, {2, "e-2"}});
        if (withSession)
            openSession(rig, 2, "aurora");
        rig.delegate->stopLoop(2, QStringLiteral("removed"));
        QCOMPARE(rig.playing(2), QString());
        // Display 2 loses its video, freeze, stored choice and saved version whether or not it had
        // a session. The session decides only whether a stop event is sent.
        QVERIFY(!rig.eng().frozenDisplays().contains(2));
        QVERIFY(!rig.stored(2));
        QVERIFY(rig.frozen->uuids().isEmpty());
        // Display 1 keeps its saved version, stored loop and video, so the stop must touch the
        // entries of display 2 alone.
        QCOMPARE(rig.editPlayback.editIdsPerDisplay(), (EditPlaybackState::EditIdsPerDisplay{{1, "e-1"}}));
        QCOMPARE(eventsNamed("tavro_loop_stopped").size(), withSession ? 1 : 0);
        QCOMPARE(rig.stored(1), std::optional(Assignment::loop("aurora"))); // the others keep theirs
        QCOMPARE(rig.playing(1), QStringLiteral("/videos/aurora.mp4"));
    }
};

QTEST_MAIN(tst_PlayPaths)
#include "tst_PlayPaths.moc"
