// The playback coordinator over the real delegate and engine (fake players and displays), a stub
// catalog and a loopback file server that can hold a download back: progress, errors, the user's
// latest request winning over slower ones, and removing a loop or an own video from the displays.
#include "catalog/CatalogText.h"
#include "catalog/UserVideo.h"
#include "playback/PlaybackCoordinator.h"
#include "support/PlayPathsRig.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Assignment = DisplayAssignments::Assignment;
using Source = AppDelegate::PlaySource;

// Every loop offers three tiers; the tallest display (1440 pixels) asks for "1440".
const QMap<QString, QString> tiers{{"1080", "https://example.com/1080.mp4"},
                                   {"1440", "https://example.com/1440.mp4"},
                                   {"2160", "https://example.com/2160.mp4"}};
// The loops share one tier map, so the tier asked for does not depend on which loop a test picks.
const QList<CatalogStub::Entry> catalogLoops{
    {"aurora", "Aurora Drift", false, tiers}, {"dunes", "Dune Sea", false, tiers}, {"ember", "Ember Glow", false, tiers}};

// The rig and a coordinator that works through its delegate, cache and displays.
struct CoordinatorRig : PlayPathsRig
{
    // Base members are built before this one and destroyed after it, so the cache, screens and
    // defaults given here outlive the coordinator. The lambda calls playPaths() anew each time it
    // is asked, and it holds this, so a rig has to stay where it was built.
    PlaybackCoordinator coordinator{{&cache(), engine.screens.get(), engine.defaults.get(), [this] { return playPaths(); }}};

    CoordinatorRig()
        : PlayPathsRig(catalogLoops)
    {
    }

    // The lookup is dereferenced unchecked, so the id has to be one of those in catalogLoops.
    Loop loop(const QString& id) const { return *catalog.catalog->loop(id); }

    // The next download waits until the test lets it go.
    void holdNextDownload()
    {
        // The server counts a request even while it holds the answer. Tests therefore wait on
        // files.requests to know that a download is under way, act in between, and then call
        // files.release().
        files.enqueue(200, "slow video");
        files.hold();
    }
};

} // namespace

// Each test builds its own CoordinatorRig, so cache, displays and stored choices start fresh. The
// analytics recorder is the one thing the tests share, and init() empties it.
class tst_PlaybackCoordinator : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;

    // Counts since init() last emptied the recorder. The int cast matters because QCOMPARE wants
    // the same type on both sides and the tests compare with plain literals.
    int played(const QString& loopId) const { return int(m_analytics.count("tavro_loop_played", "loop_id", loopId)); }

private slots:
    void initTestCase() { TavroAnalytics::setClient(&m_analytics); }
    // The client is a member of this object, so the global pointer to it has to be dropped before
    // the object goes.
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }
    // QtTest calls this before each test function and again before each data row, so counts do not
    // carry over from row to row.
    void init() { m_analytics.events.clear(); }

    // Two identical requests, made before the server answers, lead to one link lookup and one
    // transfer, yet each is reported as a play: 1 request, 2 played events.
    void twoRequestsForOneUncachedLoopShareTheDownloadAndBothPlay()
    {
        CoordinatorRig rig;
        rig.holdNextDownload();
        QSignalSpy working(&rig.coordinator, &PlaybackCoordinator::workingLoopIdsChanged);
        rig.coordinator.set(rig.loop("aurora"), 2, Source::hero);
        rig.coordinator.set(rig.loop("aurora"), 2, Source::hero);
        // Compared without waiting: the loop has to be marked as working by the time set()
        // returns. It is a set, so two requests still give one entry.
        QCOMPARE(rig.coordinator.workingLoopIds(), QSet<QString>{"aurora"});
        QTRY_COMPARE(rig.files.requests.size(), 1);
        rig.files.release();
        QTRY_COMPARE(played("aurora"), 2);
        QTRY_VERIFY(rig.coordinator.workingLoopIds().isEmpty());
        // Checked again after both requests have ended, because a second download started late
        // would have passed the first check.
        QCOMPARE(rig.files.requests.size(), 1);
        QCOMPARE(rig.catalog.cacheFixture.linkRequests, QStringList{"aurora/1440"});
        QCOMPARE(rig.loopOn(2), QStringLiteral("aurora"));
        QVERIFY(!rig.coordinator.errorMessage());
    }

    void aFailedRequestShowsItsErrorUntilTheNextStarts()
    {
        CoordinatorRig rig;
        rig.files.enqueue(404, "missing");
        QSignalSpy errors(&rig.coordinator, &PlaybackCoordinator::errorMessageChanged);
        rig.coordinator.setOnAll(rig.loop("ember"), Source::hero);
        QTRY_VERIFY(rig.coordinator.errorMessage().has_value());
        // What failed and why in plain words; no type names or case numbers. The title is
        // isolated, so direction controls in it cannot reorder the rest.
        QCOMPARE(*rig.coordinator.errorMessage(),
                 QStringLiteral("Couldn't download %1: the server answered 404.").arg(CatalogText::isolated(rig.loop("ember").title)));
        // It belongs to the loop that failed.
        QCOMPARE(rig.coordinator.errorMessage("ember"), rig.coordinator.errorMessage());
        // The message without an argument is the latest error, while the one with an id answers
        // for that loop alone, so another loop's card stays without a message.
        QVERIFY(!rig.coordinator.errorMessage("dunes"));
        QVERIFY(rig.coordinator.workingLoopIds().isEmpty());
        QVERIFY(rig.eng().urlPerDisplay().isEmpty());
        QCOMPARE(played("ember"), 0);

        // The next request clears it at once, before its own outcome is known.
        rig.holdNextDownload();
        rig.coordinator.setOnAll(rig.loop("dunes"), Source::hero);
        QVERIFY(!rig.coordinator.errorMessage());
        rig.files.release();
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
    }

    // A loop whose file the players cannot open or decode: its card names it in the error's place
    // while the displays show the loop before, until the loop is requested again.
    void aLoopThatCannotPlayIsNamedUntilItIsRequestedAgain()
    {
        CoordinatorRig rig;
        rig.files.enqueue(200, "video of aurora");
        rig.coordinator.setOnAll(rig.loop("aurora"), Source::hero);
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("aurora"));
        // The aurora players report ready before the next request, so aurora is properly on screen
        // and there is something to return to when dunes fails.
        for (const auto& player : rig.engine.made)
            player->setReady(true);
        // Players are appended to made, so this count marks where the dunes players begin. If
        // aurora took 3 players, they are 0 to 2 and the loop below fails those from 3 on, leaving
        // aurora's alone.
        const qsizetype shown = rig.engine.made.size();
        rig.files.enqueue(200, "video of dunes");
        rig.coordinator.setOnAll(rig.loop("dunes"), Source::hero);
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
        // Created after dunes has started, so the signals it collects come from the failing
        // players and not from the request itself.
        QSignalSpy errors(&rig.coordinator, &PlaybackCoordinator::errorMessageChanged);
        for (qsizetype i = shown; i < rig.engine.made.size(); ++i)
            rig.engine.made.at(i)->fail();

        QTRY_VERIFY(rig.coordinator.errorMessage("dunes").has_value());
        QCOMPARE(*rig.coordinator.errorMessage("dunes"),
                 QStringLiteral("Couldn't play %1").arg(CatalogText::isolated(rig.loop("dunes").title)));
        QVERIFY(!errors.isEmpty());
        QVERIFY(!rig.coordinator.errorMessage("aurora"));
        for (quint32 display : rig.eng().connectedDisplayIDs())
            QCOMPARE(rig.loopOn(display), QStringLiteral("aurora"));

        rig.coordinator.setOnAll(rig.loop("dunes"), Source::hero);
        QVERIFY(!rig.coordinator.errorMessage("dunes"));
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
        // Asked a second time after the loop is back on the display, since starting to play must
        // not bring the old message back.
        QVERIFY(!rig.coordinator.errorMessage("dunes"));
    }

    // A download that meets a full disk says so on the card and in the log.
    void aFullDiskIsNamedOnTheCardAndInTheLog()
    {
        CoordinatorRig rig;
        rig.files.enqueue(200, QByteArray(256 * 1024, 'v'));
        // /dev/full can be opened, but writing to it fails with "no space left". The link has to
        // carry the exact name the cache gives its partial file, <id>.mp4.download, and has to
        // exist before the request starts.
        QVERIFY(QFile::link("/dev/full", QDir(rig.cache().tmpDirectory()).filePath("ember.mp4.download")));
        LogCapture log;
        rig.coordinator.setOnAll(rig.loop("ember"), Source::hero);
        QTRY_VERIFY(rig.coordinator.errorMessage().has_value());
        QCOMPARE(*rig.coordinator.errorMessage(),
                 QStringLiteral("Couldn't download %1: no space left on device.").arg(CatalogText::isolated(QStringLiteral("Ember Glow"))));
        // The card uses plain lower-case words while the log keeps the system's own text. On a
        // mismatch the whole captured log is printed.
        QVERIFY2(log.contains("No space left on device") && !log.contains("Unknown error"), qPrintable(log.lines().join('\n')));
        QVERIFY(!rig.cache().isCached("ember"));
        QVERIFY(rig.eng().urlPerDisplay().isEmpty());
    }

    // The order of the requests decides, not the order in which their files arrive: aurora is
    // asked for first and arrives last, so dunes stays.
    void aSlowRequestLosesToALaterCachedOne()
    {
        CoordinatorRig rig;
        rig.cacheLoop("dunes");
        // Held after dunes is cached, because filling the cache is a download too and would
        // otherwise wait on the held server.
        rig.holdNextDownload();
        rig.coordinator.setOnAll(rig.loop("aurora"), Source::hero);
        // Two requests: one from cacheLoop("dunes") and one for aurora, which is now waiting.
        QTRY_COMPARE(rig.files.requests.size(), 2);
        rig.coordinator.setOnAll(rig.loop("dunes"), Source::hero);
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("dunes"));
        rig.files.release();
        QTRY_VERIFY(rig.cache().isCached("aurora")); // fetched all the same
        // Once nothing is working any more, the late aurora request has had its chance to play, so
        // the checks below cannot pass merely by being early.
        QTRY_VERIFY(rig.coordinator.workingLoopIds().isEmpty());
        for (quint32 display : {1u, 2u, 3u}) {
            QCOMPARE(rig.loopOn(display), QStringLiteral("dunes"));
            QCOMPARE(rig.stored(display), std::optional(Assignment::loop("dunes")));
        }
        QCOMPARE(played("aurora"), 0);
    }

    // Requests compete per display. Aurora is asked for on all three, then dunes on display 2
    // alone; when aurora arrives it goes to 1 and 3, and 2 keeps dunes both on screen and in the
    // stored choice.
    void aLaterRequestForOneDisplayKeepsTheOthersOfAnEarlierOne()
    {
        CoordinatorRig rig;
        rig.cacheLoop("dunes");
        rig.holdNextDownload();
        rig.coordinator.setOnAll(rig.loop("aurora"), Source::hero);
        QTRY_COMPARE(rig.files.requests.size(), 2);
        rig.coordinator.set(rig.loop("dunes"), 2, Source::hero);
        QTRY_COMPARE(rig.loopOn(2), QStringLiteral("dunes"));
        rig.files.release();
        QTRY_COMPARE(rig.loopOn(1), QStringLiteral("aurora"));
        QTRY_VERIFY(rig.coordinator.workingLoopIds().isEmpty());
        QCOMPARE(rig.loopOn(2), QStringLiteral("dunes"));
        QCOMPARE(rig.loopOn(3), QStringLiteral("aurora"));
        QCOMPARE(rig.stored(2), std::optional(Assignment::loop("dunes")));
        QCOMPARE(rig.stored(3), std::optional(Assignment::loop("aurora")));
    }

    void otherExplicitChoicesWinOverAWaitingRequest_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("own video") << "custom";
        QTest::newRow("stop every display") << "stop";
        QTest::newRow("playlist started by the user") << "playlist";
    }
    // These choices go through the delegate or the playlist, not the coordinator, so the waiting
    // request has to notice changes it did not make itself.
    void otherExplicitChoicesWinOverAWaitingRequest()
    {
        QFETCH(QString, choice);
        CoordinatorRig rig;
        rig.cacheLoop("dunes");
        rig.holdNextDownload();
        rig.coordinator.setOnAll(rig.loop("aurora"), Source::hero);
        QTRY_COMPARE(rig.files.requests.size(), 2);
        if (choice == "custom")
            rig.delegate->playCustomWallpaper(PlayPathsRig::file("mine.mp4"));
        else if (choice == "stop")
            rig.delegate->stopLoop(QStringLiteral("engine_stop"));
        else
            rig.activatePlaylist({{PlaylistItemKind::loop, "dunes", "Dune Sea"}});
        // A playlist starts asynchronously, so its loop has to be on screen before the snapshot
        // below. For the other rows the left side is already true and nothing is waited for.
        QTRY_VERIFY(choice != "playlist" || rig.loopOn(1) == "dunes");
        // A copy of what shows before the release. Comparing with it later serves all three rows,
        // including the one where the displays were stopped.
        const QHash<quint32, QUrl> shown = rig.eng().urlPerDisplay();
        rig.files.release();
        QTRY_VERIFY(rig.coordinator.workingLoopIds().isEmpty());
        QTRY_COMPARE(rig.eng().urlPerDisplay(), shown);
        QCOMPARE(played("aurora"), 0);
    }

    void removeFromAll_data()
    {
        QTest::addColumn<QString>("shows");  // per display 1..3: a loop id, "-" for an own video, "" for nothing
        QTest::addColumn<QString>("stored"); // per display: a loop id, "-" for an own video, "" for none
        QTest::addColumn<QString>("stopped");
        QTest::newRow("every display showing it") << "aurora aurora dunes" << "aurora aurora dunes" << "1 2";
        QTest::newRow("shown but stored as something else") << "aurora - -" << "dunes - -" << "1";
        // What a display shows decides here, not what is stored: display 1 has aurora stored but
        // shows nothing, so it keeps its choice.
        QTest::newRow("stored but showing nothing") << "_ dunes dunes" << "aurora dunes dunes" << "";
    }
    void removeFromAll()
    {
        QFETCH(QString, shows);
        QFETCH(QString, stored);
        QFETCH(QString, stopped);
        CoordinatorRig rig;
        arrange(rig, shows, stored);
        rig.coordinator.removeFromAll(QStringLiteral("aurora"), rig.eng());
        QCOMPARE(stoppedDisplays(rig), stopped);
    }

    void removeCustomFromAll_data()
    {
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("frozen"); // display 1 frozen
        QTest::addColumn<QString>("stopped");
        QTest::newRow("every display assigned the video") << "- - -" << "- - -" << false << "1 2 3";
        QTest::newRow("assigned and frozen") << "- dunes dunes" << "- dunes dunes" << true << "1";
        // For an own video the stored choice decides, unless a catalog loop is playing: display 1
        // shows aurora and is left alone, while display 3 shows nothing and is still stopped.
        QTest::newRow("assigned but playing a catalog loop") << "aurora - _" << "- - -" << false << "2 3";
    }
    void removeCustomFromAll()
    {
        QFETCH(QString, shows);
        QFETCH(QString, stored);
        QFETCH(bool, frozen);
        QFETCH(QString, stopped);
        CoordinatorRig rig;
        arrange(rig, shows, stored);
        if (frozen)
            rig.eng().freezeDisplay(1, FreezeSource::manual);
        UserVideo video;
        // Has to name the same file as the path arrange() stores for "-", because a display that
        // shows nothing can be matched by its stored path alone.
        video.fileURL = PlayPathsRig::file("mine.mp4");
        rig.coordinator.removeCustomFromAll(video, rig.eng());
        QCOMPARE(stoppedDisplays(rig), stopped);
    }

private:
    // Plays and stores per display: "aurora" a loop, "-" the own video mine.mp4, "_" or "" nothing.
    static void arrange(CoordinatorRig& rig, const QString& shows, const QString& stored)
    {
        const QStringList showing = shows.split(' ');
        const QStringList storing = stored.split(' ');
        for (quint32 display = 1; display <= 3; ++display) {
            // value() gives an empty string past the end of the list, so a text with fewer than
            // three words leaves the remaining displays without playback.
            const QString show = showing.value(display - 1);
            const QString store = storing.value(display - 1);
            if (show == "-")
                rig.eng().playTransient(PlayPathsRig::file("mine.mp4"), std::nullopt, display, false);
            else if (!show.isEmpty() && show != "_")
                rig.eng().playTransient(PlayPathsRig::file(show + ".mp4"), show, display, false);
            // Stored after playing, so the stored choice is the one the row names, whatever
            // playing may have left there. This lets a row show one thing and store another.
            if (store == "-")
                rig.engine.assignments->set(Assignment::custom("/videos/mine.mp4"), display);
            else if (!store.isEmpty())
                rig.engine.assignments->set(Assignment::loop(store), display);
        }
    }

    // The displays that were stopped: no stored choice left (what stopLoop(on:) does).
    static QString stoppedDisplays(CoordinatorRig& rig)
    {
        QStringList stopped;
        for (quint32 display = 1; display <= 3; ++display) {
            // Works because each row stores a choice for all three displays; one that was given
            // none would count as stopped.
            if (!rig.stored(display)) {
                stopped << QString::number(display);
                // A display that lost its choice but still plays returns a sentence instead of the
                // list, so the caller's comparison fails and prints the reason.
                if (!rig.playing(display).isEmpty())
                    return QStringLiteral("display %1 still plays").arg(display);
            }
        }
        return stopped.join(' ');
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included at its
// end.
QTEST_MAIN(tst_PlaybackCoordinator)
#include "tst_PlaybackCoordinator.moc"
