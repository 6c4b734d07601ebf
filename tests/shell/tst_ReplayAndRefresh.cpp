// What the delegate puts back on its own: the replay of a display whose player a freeze released,
// the restore at the first sign-in, and the swap to the download variant that fits the displays
// now. A real engine with fake players and displays, a stub catalog and a loopback file server.
#include "engine/WallpaperWindow.h"
#include "platform/backend/TavroAnalytics.h"
#include "support/LogCapture.h"
#include "support/PlayPathsRig.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Assignment = DisplayAssignments::Assignment;

// Displays 1 (1080 pixels high) and 2 (1440): the wanted tier is "1440", or "1440-30" capped.
const QMap<QString, QString> tiers{{"1080", "https://example.com/1080.mp4"},   {"1080-30", "https://example.com/1080-30.mp4"},
                                   {"1440", "https://example.com/1440.mp4"},   {"1440-30", "https://example.com/1440-30.mp4"},
                                   {"2160", "https://example.com/2160.mp4"}};
const QList<CatalogStub::Entry> catalogLoops{{"aurora", "Aurora Drift", false, tiers}, {"dunes", "Dune Sea", false, tiers}};

QList<ScreenDescriptor> twoDisplays()
{
    return EngineFixture::twoDisplays();
}

// A display that shows a still and has no player, as after a freeze that released it.
void releasedToStill(PlayPathsRig& rig, quint32 displayID)
{
    rig.eng().stop(displayID);
    // QImage leaves its pixels uninitialised, hence the fill. The content does not matter, as the
    // tests ask just whether a still is there.
    QImage still(16, 9, QImage::Format_RGB32);
    still.fill(Qt::gray);
    // The window is used unchecked after stop(), so the display has to be connected, and its
    // window outlives its player.
    rig.eng().window(displayID)->setStill(still);
}

} // namespace

// The tests fall into three groups: replay after a freeze, restore at sign-in, and download again,
// for a better variant or after a failed file. Several hold the server's answer, change something
// meanwhile and then release it, to show that the state at arrival decides rather than the state
// at the request.
class tst_ReplayAndRefresh : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;
    // One folder for the whole run, removed with this object. Files made in one row are still
    // there in the next, so the name used for a missing video, deleted.mp4, must not be passed to
    // existingFile().
    QTemporaryDir m_dir;

    QString existingFile(const QString& name) const
    {
        // Opening for writing truncates, so asking for the same name again is fine. The file is
        // flushed and closed when the QFile goes out of scope, before the caller uses the path.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("video");
        return path;
    }

    // Counts stops of any loop on any display, so a test has to clear the events its own setup
    // caused before it relies on this number.
    int stopRecords() const { return int(m_analytics.named("tavro_loop_stopped").size()); }

private slots:
    void initTestCase() { TavroAnalytics::setClient(&m_analytics); }
    // The recorder belongs to this object, so the global pointer is cleared before the object is
    // destroyed.
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }
    void init() { m_analytics.events.clear(); }

    // Display 1 is frozen with its player released, then replayed.
    void replay_data()
    {
        QTest::addColumn<bool>("catalogDelivered");
        QTest::addColumn<QString>("stored");       // "loop:<id>", "custom:<name>" (in the temp folder), "custom-missing", ""
        QTest::addColumn<QString>("cached");       // "<id>/<variant or default>" in the cache, or ""
        QTest::addColumn<int>("downloadStatus");   // the file server's answer when asked, 0: not asked
        QTest::addColumn<QString>("edit");         // "<id>" shown on the display, "<id>!" without a stored file
        QTest::addColumn<bool>("signedIn");        // the saved-version library has an account
        QTest::addColumn<QString>("expectedPlays"); // the file name the display plays, or ""
        QTest::addColumn<bool>("storedKept");
        QTest::addColumn<int>("expectedStops");

        QTest::newRow("stored loop in the cache") << true << "loop:aurora" << "aurora/1440" << 0 << "" << true << "aurora.mp4" << true << 0;
        // 1080 is in the cache but 1440 is wanted, so the replay downloads again, even though
        // display 1 itself is just 1080 pixels high.
        QTest::newRow("stored loop fetched in the bigger variant") << true << "loop:aurora" << "aurora/1080" << 200 << "" << true << "aurora.mp4" << true << 0;
        // A failed download is treated as temporary: nothing plays, but the choice stays stored
        // and no stop is recorded, so a later try can still succeed.
        QTest::newRow("offline and a bigger variant needed") << true << "loop:aurora" << "aurora/1080" << 503 << "" << true << "" << true << 0;
        // The delivered catalog does not list this id, so the loss is final: the stored choice is
        // dropped and one stop is recorded.
        QTest::newRow("loop that left the catalog") << true << "loop:gone" << "" << 0 << "" << true << "" << false << 1;
        QTest::newRow("before the first snapshot, cached") << false << "loop:aurora" << "aurora/1440" << 0 << "" << true << "aurora.mp4" << true << 0;
        // Without a snapshot a loop that is gone cannot be told from one not listed yet, so the
        // choice is kept, unlike in the row above for a loop that left the catalog.
        QTest::newRow("before the first snapshot, not cached") << false << "loop:aurora" << "" << 0 << "" << true << "" << true << 0;
        QTest::newRow("own video") << true << "custom:mine.mp4" << "" << 0 << "" << true << "mine.mp4" << true << 0;
        // A missing own video keeps its stored choice and records no stop, in contrast to a loop
        // missing from the catalog.
        QTest::newRow("own video deleted meanwhile") << true << "custom-missing" << "" << 0 << "" << true << "" << true << 0;
        // storedKept is false here because nothing was stored to begin with, not because the
        // replay removed it.
        QTest::newRow("no stored choice") << true << "" << "" << 0 << "" << true << "" << false << 0;
        // The saved version comes before the stored loop: aurora is not in the cache, yet no
        // download is asked for.
        QTest::newRow("saved version") << true << "loop:aurora" << "" << 0 << "e-1" << true << "e-1.mp4" << true << 0;
        // There is no fallback to the stored aurora when the saved version cannot be played; the
        // display ends up without a choice and a stop is recorded.
        QTest::newRow("saved version without its file") << true << "loop:aurora" << "" << 0 << "e-1!" << true << "" << false << 1;
        // The file exists in this row, so the missing account alone makes the version unplayable.
        QTest::newRow("saved version while nobody is signed in") << true << "loop:aurora" << "" << 0 << "e-1" << false << "" << false << 1;
    }
    void replay()
    {
        QFETCH(bool, catalogDelivered);
        QFETCH(QString, stored);
        QFETCH(QString, cached);
        QFETCH(int, downloadStatus);
        QFETCH(QString, edit);
        QFETCH(bool, signedIn);
        QFETCH(QString, expectedPlays);
        QFETCH(bool, storedKept);
        QFETCH(int, expectedStops);

        // An absent list stands for a catalog that has not delivered its first snapshot, which is
        // different from a delivered list without the loop.
        PlayPathsRig rig(catalogDelivered ? std::optional(catalogLoops) : std::nullopt, twoDisplays());
        if (!cached.isEmpty()) {
            const QStringList parts = cached.split('/');
            rig.cacheLoop(parts[0], parts[1] == "default" ? std::nullopt : std::optional(parts[1]));
        }
        // Queued after the cache is filled, because the server hands out its answers in order and
        // the filling request would otherwise take this one.
        if (downloadStatus)
            rig.files.enqueue(downloadStatus, "video");
        // mid(5) and mid(7) cut off "loop:" and "custom:", so "loop:gone" stores "gone".
        // "custom-missing" has no colon and so falls through to its own branch.
        if (stored.startsWith("loop:"))
            rig.engine.assignments->set(Assignment::loop(stored.mid(5)), 1);
        else if (stored.startsWith("custom:"))
            rig.engine.assignments->set(Assignment::custom(existingFile(stored.mid(7))), 1);
        else if (stored == "custom-missing")
            rig.engine.assignments->set(Assignment::custom(m_dir.filePath("deleted.mp4")), 1);
        if (!edit.isEmpty()) {
            // A trailing "!" is cut off: "e-1!" marks display 1 with e-1 but adds no file for it,
            // while "e-1" also creates e-1.mp4.
            const QString editId = edit.chopped(edit.endsWith('!') ? 1 : 0);
            rig.editPlayback.setEditIdsPerDisplay({{1, editId}});
            if (!edit.endsWith('!'))
                rig.editFiles.insert(editId, QUrl::fromLocalFile(existingFile(editId + ".mp4")));
        }
        if (!signedIn)
            rig.editsAccount.reset();
        // Nothing was played in this setup, so the session on display 1 is opened by hand. Rows
        // that expect 0 stops thereby also show that the replay leaves an open session alone.
        AppDelegateTestAccess::openSession(*rig.delegate, 1, {"aurora", "Aurora Drift", false, "Display 1",
                                                                QDateTime::currentDateTimeUtc(), BootClock::now()});
        releasedToStill(rig, 1);
        // Stopping the player in the step before may have recorded events of its own; from here on
        // the recorder holds just what the replay causes.
        m_analytics.events.clear();

        // Returns when the replay has finished, its download included, so the checks below can
        // compare at once.
        awaitTask(rig.delegate->replayAfterUnfreeze(1));
        QCOMPARE(QFileInfo(rig.playing(1)).fileName(), expectedPlays);
        // A file that plays fades the still out; without one the still goes at once.
        if (expectedPlays.isEmpty())
            QVERIFY(!rig.eng().window(1)->hasStill());
        QCOMPARE(rig.stored(1).has_value(), storedKept);
        QCOMPARE(stopRecords(), expectedStops);
        if (expectedStops)
            QCOMPARE(m_analytics.events.last().parameters.value("reason").toString(), QStringLiteral("replay_unavailable"));
        // Filling the cache costs one request and a replay download another. With aurora/1080
        // cached and an answer of 200 that makes 1 + 1 = 2; for the saved version it is 0 + 0,
        // which proves aurora was not fetched.
        QCOMPARE(rig.files.requests.size(), (cached.isEmpty() ? 0 : 1) + (downloadStatus ? 1 : 0));
    }

    void replayOfARunningPlaylist_data()
    {
        QTest::addColumn<bool>("itemPlayable");
        QTest::addColumn<QString>("expectedPlays");
        QTest::newRow("its current item") << true << "dunes.mp4";
        QTest::newRow("an unplayable item falls back to the saved version") << false << "e-1.mp4";
    }
    // While a playlist runs, its current item comes before the saved version, which serves as the
    // fallback when the item cannot be had.
    void replayOfARunningPlaylist()
    {
        QFETCH(bool, itemPlayable);
        QFETCH(QString, expectedPlays);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.cacheLoop("dunes", QStringLiteral("1440"));
        rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
        if (!itemPlayable) {
            // With the file gone from the cache the item has to be downloaded, and the 404 makes
            // that fail.
            rig.cache().evict(QStringLiteral("dunes"));
            rig.files.enqueue(404, "gone");
        }
        // Marked after the playlist is already on screen, so that the replay, and not the start of
        // the playlist, decides what becomes of the mark.
        rig.editPlayback.setEditIdsPerDisplay({{1, "e-1"}});
        rig.editFiles.insert("e-1", QUrl::fromLocalFile(existingFile("e-1.mp4")));
        releasedToStill(rig, 1);
        awaitTask(rig.delegate->replayAfterUnfreeze(1));
        QCOMPARE(QFileInfo(rig.playing(1)).fileName(), expectedPlays);
        // Playing the item takes the display's saved-version mark away; falling back to the
        // version keeps it. The playlist stays active either way.
        QCOMPARE(rig.editPlayback.editIdsPerDisplay().contains(1), !itemPlayable);
        QVERIFY(rig.playlists->activePlaylistId());
    }

    // A replay that waits for its download: what happened meanwhile decides.
    void replayWaitingForItsDownload_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("expectedPlays");
        QTest::newRow("nothing") << "" << "aurora.mp4";
        QTest::newRow("the display was unplugged") << "unplug" << "";
        QTest::newRow("the user set another loop there") << "play" << "dunes.mp4";
        QTest::newRow("the user started a playlist") << "playlist" << "dunes.mp4";
    }
    void replayWaitingForItsDownload()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, expectedPlays);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.cacheLoop("dunes", QStringLiteral("1440"));
        // Aurora is stored but not cached, so the replay has to wait for the server. The
        // alternative, dunes, is cached and can play while the server is held.
        rig.engine.assignments->set(Assignment::loop("aurora"), 1);
        releasedToStill(rig, 1);
        rig.files.enqueue(200, "aurora video");
        rig.files.hold();
        bool done = false;
        // The captures live in the lambda object and not in the coroutine's frame, so both replay
        // and done have to exist until the coroutine ends. Waiting for done further down sees to
        // that.
        auto replay = [&]() -> QCoro::Task<> {
            QCoro::Task<> replaying = rig.delegate->replayAfterUnfreeze(1);
            co_await std::move(replaying);
            done = true;
        };
        // A QCoro task starts running when called and goes on after its Task object is discarded,
        // so the test can act while the replay waits.
        replay();
        // One request for caching dunes and one for aurora: the replay is now waiting for its
        // file.
        QTRY_COMPARE(rig.files.requests.size(), 2);
        if (meanwhile == "unplug")
            rig.engine.screens->setScreens({FakeScreenSource::display(2, QRect(0, 0, 2560, 1440))}, 2);
        else if (meanwhile == "play")
            rig.delegate->playLoop(QUrl::fromLocalFile(rig.cache().storedFilePath("dunes")), "dunes", 1, AppDelegate::PlaySource::hero);
        else if (meanwhile == "playlist")
            rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        // The playlist starts asynchronously and has to be on screen before aurora is let go, or
        // the row would not test a later choice. Other rows pass at once.
        QTRY_VERIFY(meanwhile != "playlist" || rig.loopOn(1) == "dunes");
        rig.files.release();
        QTRY_VERIFY(done);
        // The file is kept even when the replay no longer applies; a display that changed
        // meanwhile affects what plays, not the download.
        QVERIFY(rig.cache().isCached("aurora"));
        QCOMPARE(QFileInfo(rig.playing(1)).fileName(), expectedPlays);
    }

    void restoreAtTheFirstSignIn_data()
    {
        QTest::addColumn<QString>("storedOnMain");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("lineWritten");
        QTest::newRow("cached loop") << "loop" << true << true;
        QTest::newRow("loop not cached") << "loop" << false << false;
        // Aurora is cached and the own video is named aurora.mp4 on purpose: neither may lead to
        // the line about a restored loop.
        QTest::newRow("own video") << "custom" << true << false;
        QTest::newRow("nothing stored") << "" << true << false;
    }
    void restoreAtTheFirstSignIn()
    {
        QFETCH(QString, storedOnMain);
        QFETCH(bool, cached);
        QFETCH(bool, lineWritten);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        if (cached)
            rig.cacheLoop("aurora", QStringLiteral("1440"));
        if (storedOnMain == "loop")
            rig.engine.assignments->set(Assignment::loop("aurora"), 1);
        else if (storedOnMain == "custom")
            rig.engine.assignments->set(Assignment::custom("/videos/aurora.mp4"), 1);
        // Capture starts after the setup, so its output is left out. The text is read right after
        // the call, which means the line has to be written before restoreLastLoop() returns.
        StdoutCapture out;
        rig.delegate->restoreLastLoop();
        const QString printed = out.text();
        QCOMPARE(printed.contains("[AppDelegate] restored loop on primary: aurora\n"), lineWritten);
    }

    // Which displays the variant refresh swaps: both show "aurora" cached as "1080", stored for
    // each; the displays want "1440".
    void refreshSelection_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("swapped");
        QTest::newRow("both displays, one download") << "" << "1 2";
        QTest::newRow("a playlist runs") << "playlist" << "";
        QTest::newRow("display 1 shows a saved version") << "edit" << "2";
        QTest::newRow("display 1 frozen") << "frozen" << "2";
        QTest::newRow("display 1 assigned an own video") << "custom" << "2";
        // Showing aurora is not enough for a swap; the display also needs its own stored entry.
        QTest::newRow("display 1 without an entry of its own") << "inherited" << "2";
        QTest::newRow("display 1 plays another loop") << "other" << "2";
        // Both displays are 1080 high and the cached file is 1440, so there is nothing to gain: a
        // larger file is not replaced by a smaller one.
        QTest::newRow("a smaller display in place of the larger") << "smaller" << "";
    }
    void refreshSelection()
    {
        QFETCH(QString, change);
        QFETCH(QString, swapped);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.cacheLoop("aurora", QStringLiteral("1080"));
        // Dunes is cached in its largest tier so that it needs no download, and aurora stays the
        // one loop to fetch again.
        rig.cacheLoop("dunes", QStringLiteral("2160"));
        const QUrl aurora = QUrl::fromLocalFile(rig.cache().storedFilePath("aurora"));
        rig.eng().playOnAll(aurora, QStringLiteral("aurora"));
        if (change == "playlist") {
            rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
            QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
            // Puts aurora back on the displays while the playlist stays active. Without this the
            // row would pass because dunes is showing, and not because a playlist runs.
            rig.eng().playOnAllTransient(aurora, QStringLiteral("aurora"), false);
        } else if (change == "edit") {
            rig.editPlayback.setEditIdsPerDisplay({{1, "e-1"}});
        } else if (change == "frozen") {
            rig.eng().freezeDisplay(1, FreezeSource::manual);
        } else if (change == "custom") {
            rig.engine.assignments->set(Assignment::custom("/videos/mine.mp4"), 1);
        } else if (change == "inherited") {
            rig.engine.assignments->clear(1);
        } else if (change == "other") {
            // Display 1 keeps aurora as its stored choice and differs just in what it plays.
            rig.eng().playTransient(QUrl::fromLocalFile(rig.cache().storedFilePath("dunes")), QStringLiteral("dunes"), 1, false);
        } else if (change == "smaller") {
            rig.cacheLoop("aurora", QStringLiteral("1440"));
            rig.engine.screens->setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)),
                                            FakeScreenSource::display(2, QRect(1920, 0, 1920, 1080))}, 1);
        }
        rig.files.enqueue(200, "aurora 1440");
        // The "smaller" row fills the cache once more than the others, so the test compares the
        // difference and not the total.
        const int requestsBefore = rig.files.requests.size();
        LogCapture log;
        rig.delegate->refetchVariantsIfNeeded();
        // Splitting an empty string gives a list with one empty entry, so "" needs its own case to
        // count as 0; "1 2" gives 2.
        const int expectedSwaps = swapped.isEmpty() ? 0 : int(swapped.split(' ').size());
        // Expected swaps can be waited for. Where none is expected there is no event to wait on,
        // so a wrong one gets 200 ms to show up.
        if (expectedSwaps)
            QTRY_COMPARE(swapLines(log).size(), expectedSwaps);
        else
            QTest::qWait(200);
        QStringList displays;
        // Takes the first word after " on display ", so a line with "... on display 2 ... to 1440"
        // gives "2".
        for (const QString& line : swapLines(log))
            displays << line.section(" on display ", 1).section(' ', 0, 0);
        // The order in which the displays are swapped is left open, so the ids are sorted before
        // they are compared with "1 2".
        displays.sort();
        QCOMPARE(displays.join(' '), swapped);
        // Two displays that need the same variant share one download.
        QCOMPARE(rig.files.requests.size() - requestsBefore, expectedSwaps ? 1 : 0);
        for (const QString& line : swapLines(log))
            QVERIFY2(line.endsWith(" to 1440"), qPrintable(line));
    }

    // The swap waits for its download; what happened meanwhile decides.
    void refreshWaitingForItsDownload_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("swaps");
        QTest::newRow("nothing") << "" << 1;
        QTest::newRow("frozen") << "freeze" << 0;
        QTest::newRow("unplugged") << "unplug" << 0;
        QTest::newRow("switched to another loop") << "switch" << 0;
    }
    // The swap is checked against the display when the file arrives: one that is frozen, gone or
    // showing another loop by then is left as it is.
    void refreshWaitingForItsDownload()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, swaps);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.cacheLoop("aurora", QStringLiteral("1080"));
        rig.eng().play(QUrl::fromLocalFile(rig.cache().storedFilePath("aurora")), QStringLiteral("aurora"), 1);
        rig.files.enqueue(200, "aurora 1440");
        rig.files.hold();
        LogCapture log;
        rig.delegate->refetchVariantsIfNeeded();
        QTRY_COMPARE(rig.files.requests.size(), 2);
        if (meanwhile == "freeze") {
            // A stored hero still to show: without a picture the freeze would not hold.
            QVERIFY(QDir().mkpath(rig.engine.heroStillsDirectory()));
            QVERIFY(!TestFiles::write(QDir(rig.engine.heroStillsDirectory()), QStringLiteral("aurora.img"),
                                      TestFiles::png(Qt::blue)).isEmpty());
            rig.eng().freezeDisplay(1, FreezeSource::manual);
        }
        else if (meanwhile == "unplug")
            rig.engine.screens->setScreens({FakeScreenSource::display(2, QRect(0, 0, 2560, 1440))}, 2);
        else if (meanwhile == "switch")
            rig.eng().playTransient(PlayPathsRig::file("other.mp4"), QStringLiteral("dunes"), 1, false);
        rig.files.release();
        // The new variant replaces the old one in the cache in each row, swap or not. Waiting for
        // it marks the moment from which a swap could happen.
        QTRY_COMPARE(rig.cache().manifest().entries.value("aurora").variant, std::optional<QString>("1440"));
        // Gives a swap time to follow the finished download, so that a count of 0 means it was
        // held back and not just late.
        QTest::qWait(100);
        QCOMPARE(swapLines(log).size(), swaps);
    }

    // A stored loop whose cached file failed and whose download again could not be made (no
    // network): its displays keep their stills until the catalog lists anew, then it downloads
    // once and plays on every display still waiting for it.
    void storedLoopDownloadWaitsForTheNetwork_data()
    {
        QTest::addColumn<bool>("otherLoopOn2");
        QTest::newRow("both displays wait") << false;
        QTest::newRow("display 2 given another loop meanwhile") << true;
    }
    void storedLoopDownloadWaitsForTheNetwork()
    {
        QFETCH(bool, otherLoopOn2);
        PlayPathsRig rig(catalogLoops, twoDisplays());
        for (quint32 display : {1u, 2u})
            rig.engine.assignments->set(Assignment::loop("aurora"), display);
        // A copy of the link function, kept so the test can bring the network back after replacing
        // it below.
        const auto reachable = rig.catalog.cacheFixture.links;
        // Nothing listens there: the download is refused, as without a network.
        rig.catalog.cacheFixture.links = [](const QString&, const std::optional<QString>&) {
            return QUrl(QStringLiteral("http://127.0.0.1:9/aurora.mp4"));
        };
        LogCapture log;
        // Emitted here in the engine's place. Both displays report the same loop, and the single
        // log line expected below shows that they share one try.
        for (quint32 display : {1u, 2u})
            emit rig.eng().cachedLoopUnplayable(display, QStringLiteral("aurora"));
        QTRY_COMPARE(log.count("download of aurora after its cached file failed"), 1);
        QVERIFY(rig.loopOn(1).isEmpty());
        QVERIFY(rig.loopOn(2).isEmpty());
        if (otherLoopOn2)
            rig.delegate->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), 2, AppDelegate::PlaySource::hero);

        // The links have to work again before the catalog lists anew, since the listing starts the
        // next try at once and it would be refused like the first.
        rig.catalog.cacheFixture.links = reachable;
        rig.files.enqueue(200, "video of aurora");
        emit rig.catalog.catalog->loopsChanged();
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("aurora"));
        // Display 2 no longer waits for aurora once it has been given dunes, so the late file must
        // not replace that choice.
        QCOMPARE(rig.loopOn(2), otherLoopOn2 ? QStringLiteral("dunes") : QStringLiteral("aurora"));
        // The refused try went to another port and does not count here, so this is the one
        // download that served the waiting displays.
        QCOMPARE(rig.files.requests.size(), 1);
        QVERIFY(rig.cache().isCached("aurora"));
    }

    // The catalog lists anew while the try is still under way: the try that then fails is made again at once.
    void storedLoopListedWhileItsDownloadFails()
    {
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.engine.assignments->set(Assignment::loop("aurora"), 1);
        // Answers are handed out in order: the first try gets the 404 and the second the video.
        rig.files.enqueue(404, "not yet");
        rig.files.enqueue(200, "video of aurora");
        rig.files.hold();
        LogCapture log;
        emit rig.eng().cachedLoopUnplayable(1, QStringLiteral("aurora"));
        QTRY_COMPARE(rig.files.requests.size(), 1);
        // Arrives while the first try is still held, so it cannot start a download of its own; it
        // has to be remembered until that try has failed.
        emit rig.catalog.catalog->loopsChanged();
        QCoreApplication::sendPostedEvents(); // the delegate hears the listing before the server answers
        rig.files.release();
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("aurora"));
        QCOMPARE(log.count("download of aurora after its cached file failed"), 1);
        // One failed request and one good one, without a second listing in between.
        QCOMPARE(rig.files.requests.size(), 2);
    }

    // A refresh that fails is harmless to the viewer: the reason goes to the log and the display
    // goes on with the 1080 file it already has.
    void refreshFailureIsLogged()
    {
        PlayPathsRig rig(catalogLoops, twoDisplays());
        rig.cacheLoop("aurora", QStringLiteral("1080"));
        rig.eng().play(QUrl::fromLocalFile(rig.cache().storedFilePath("aurora")), QStringLiteral("aurora"), 2);
        rig.files.enqueue(500, "down");
        LogCapture log;
        rig.delegate->refetchVariantsIfNeeded();
        QTRY_VERIFY(log.contains("[AppDelegate] cap change: refetch failed for aurora: "));
        QCOMPARE(rig.loopOn(2), QStringLiteral("aurora"));
    }

private:
    // Reads the log afresh on each call, so it can be polled by QTRY_COMPARE. It matches aurora's
    // swaps alone, which is enough because no other loop needs a new variant in these tests.
    static QStringList swapLines(const LogCapture& log)
    {
        QStringList found;
        for (const QString& line : log.lines()) {
            if (line.contains("[AppDelegate] cap change: swapped aurora on display "))
                found << line;
        }
        return found;
    }
};

QTEST_MAIN(tst_ReplayAndRefresh)
#include "tst_ReplayAndRefresh.moc"
