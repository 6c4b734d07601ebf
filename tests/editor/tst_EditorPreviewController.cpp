/*
 * Checks how a loop's preview is opened, coloured and paced, with a recording player in place of a
 * real one. The controller picks an address when it is built and asks the rig's factory for a
 * player; what update(), play() and stop() do is then read from that player's records. Colour
 * takes the opposite direction: the player holds a cubeSource function to fetch the current table,
 * and the tests call it as a renderer would. The cache of those tables is also tested alone, with
 * builders that record or count their calls.
 */
#include "catalog/Loop.h"
#include "editor/ColorLook.h"
#include "editor/CubeCache.h"
#include "editor/EditorPreviewController.h"
#include "support/FakeLoopPlayer.h"
#include "support/LogCapture.h"

#include <QtTest>

#include <memory>

// A preview over a recording player, and the addresses it opened.
struct PreviewRig
{
    // Null until the controller asks for a player, and it stays null when no address is accepted.
    std::shared_ptr<FakeLoopPlayer> player;
    QList<QUrl> opened;

    EditorPreviewController::Dependencies dependencies()
    {
        EditorPreviewController::Dependencies result;
        // The lambda captures this, so the rig must stay where it is and outlive the controller
        // that may call it. The tests declare it first for that reason.
        result.makePlayer = [this](const QUrl& url) -> std::shared_ptr<LoopPlayer> {
            opened << url;
            player = FakeLoopPlayer::make(url.toString());
            return player;
        };
        return result;
    }

    // Falls back to an empty list so that a rig without a player can still be asked. cube() has no
    // such fallback and needs a player whose cubeSource is set.
    std::vector<double> speeds() const { return player ? player->speeds : std::vector<double>(); }
    std::shared_ptr<const ColorCube> cube() const { return player->cubeSource(); }
};

class tst_EditorPreviewController : public QObject
{
    Q_OBJECT

    static Loop loop(const QString& hd, const QString& sd)
    {
        Loop result;
        result.id = QStringLiteral("aurora-drift");
        result.title = QStringLiteral("Aurora");
        result.previewHdUrl = hd;
        result.previewUrl = sd;
        return result;
    }

    // The value is taken without a check, so the id must name an existing look.
    static ColorLook look(const char* id) { return ColorLook::look(QString::fromLatin1(id)).value(); }

private slots:
    // An empty expected address means that no player is made. HD is tried first, then SD; the rows
    // accept https anywhere and plain http to loopback. A well-formed HD address with a refused
    // scheme falls back to SD just as an empty one does.
    void previewAddress_data()
    {
        QTest::addColumn<QString>("hd");
        QTest::addColumn<QString>("sd");
        QTest::addColumn<QString>("expected");
        const QString hd = QStringLiteral("https://cdn.example.com/aurora-hd.mp4");
        const QString sd = QStringLiteral("https://cdn.example.com/aurora-sd.mp4");
        QTest::newRow("HD wins") << hd << sd << hd;
        QTest::newRow("HD empty: SD") << QString() << sd << sd;
        QTest::newRow("HD not a URL: SD") << QStringLiteral("http://exa mple.com/%zz") << sd << sd;
        QTest::newRow("HD a local file: SD") << QStringLiteral("file:///etc/passwd") << sd << sd;
        QTest::newRow("HD over ftp: SD") << QStringLiteral("ftp://cdn.example.com/a.mp4") << sd << sd;
        QTest::newRow("HD plain http off loopback: SD") << QStringLiteral("http://cdn.example.com/a.mp4") << sd << sd;
        QTest::newRow("HD plain http to loopback") << QStringLiteral("http://127.0.0.1:9180/a.mp4") << sd
                                                    << QStringLiteral("http://127.0.0.1:9180/a.mp4");
        QTest::newRow("none") << QString() << QString() << QString();
        QTest::newRow("local file only") << QString() << QStringLiteral("file:///home/user/a.mp4") << QString();
        QTest::newRow("ftp only") << QStringLiteral("ftp://h/a.mp4") << QStringLiteral("ftp://h/b.mp4") << QString();
        QTest::newRow("http off loopback only") << QString() << QStringLiteral("http://cdn.example.com/b.mp4") << QString();
        QTest::newRow("relative only") << QStringLiteral("aurora.mp4") << QStringLiteral("/videos/aurora.mp4") << QString();
    }

    void previewAddress()
    {
        QFETCH(QString, hd);
        QFETCH(QString, sd);
        QFETCH(QString, expected);
        PreviewRig rig;
        // The address is opened during construction: the checks on rig.opened follow with no other
        // call in between.
        EditorPreviewController controller(loop(hd, sd), rig.dependencies());
        if (expected.isEmpty()) {
            QVERIFY(rig.opened.isEmpty());
            QVERIFY(!controller.hasPlayer());
            QCOMPARE(controller.failureMessage(), QStringLiteral("Preview unavailable"));
            controller.update(0.5, look("ash"), 1.0);
            controller.play(); // inert
            QVERIFY(rig.speeds().empty());
        } else {
            // Exactly one entry, so a refused HD address is not tried before SD.
            QCOMPARE(rig.opened, QList<QUrl>{QUrl(expected)});
            QVERIFY(controller.hasPlayer());
            QVERIFY(controller.failureMessage().isEmpty());
        }
    }

    // A key is the look's id, a bar and the strength in whole percent. 0.504 gives 50.4 and so 50,
    // 0.496 gives 49.6 and also 50, while 0.505 sits on the half and goes up to 51.
    void cubeKeys_data()
    {
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::addColumn<QString>("key");
        QTest::newRow("vivid 0.75") << "vivid" << 0.75 << "vivid|75";
        QTest::newRow("original 0") << "original" << 0.0 << "original|0";
        QTest::newRow("0.504 rounds down") << "ash" << 0.504 << "ash|50";
        QTest::newRow("0.496 rounds up") << "ash" << 0.496 << "ash|50";
        QTest::newRow("0.505 half away from zero") << "ash" << 0.505 << "ash|51";
    }

    void cubeKeys()
    {
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QFETCH(QString, key);
        QCOMPARE(CubeCache::key(ColorLook::look(lookId).value(), strength), key);
    }

    void cubesAreSharedPerPercentAndTheLeastRecentlyUsedGoesFirst()
    {
        QList<double> built;
        // The builder notes each strength before passing the work on to lookTable, so built lists
        // the cache misses in order.
        CubeCache cache([&](const ColorLook& look, double strength) {
            built << strength;
            return CubeCache::lookTable(look, strength);
        });
        const ColorLook ash = look("ash");
        const auto first = cache.cube(ash, 0.504);
        // Compares pointers: 0.496 has the same key, ash|50, and must get the very same table
        // back.
        QCOMPARE(cache.cube(ash, 0.496), first);
        QVERIFY(cache.cube(ash, 0.505) != first);
        // Built from the exact strength of the first request of each key.
        QCOMPARE(built, (QList<double>{0.504, 0.505}));
        QCOMPARE(first->size, 48);
        // Three values for each point of a 48 by 48 by 48 grid, 331776 in total.
        QCOMPARE(first->rgb.size(), std::size_t(48 * 48 * 48 * 3));

        cache.cube(look("vivid"), 1.0);
        cache.cube(look("solaris"), 1.0);
        cache.cube(ash, 0.5); // ash|50 becomes the most recently used
        // Keys run from least to most recently used. The cache now holds its four, and without the
        // request just before, ash|50 would stand ahead of vivid|100.
        QCOMPARE(cache.keys(), (std::vector<QString>{"ash|51", "vivid|100", "solaris|100", "ash|50"}));
        cache.cube(look("chrome"), 1.0); // a fifth key drops ash|51
        QCOMPARE(cache.keys(), (std::vector<QString>{"vivid|100", "solaris|100", "ash|50", "chrome|100"}));
        QCOMPARE(cache.cube(ash, 0.5), first);
        // Cleared so that the list shows just the rebuild: ash|51 was dropped and is built again.
        built.clear();
        cache.cube(ash, 0.505);
        QCOMPARE(built, QList<double>{0.505});
    }

    void aFailedBuildCachesNothing()
    {
        int builds = 0;
        // A null table is not kept, so the second request calls the builder again and builds
        // reaches 2.
        CubeCache cache([&](const ColorLook&, double) {
            ++builds;
            return std::shared_ptr<const ColorCube>();
        });
        QVERIFY(!cache.cube(look("ash"), 1.0));
        QVERIFY(!cache.cube(look("ash"), 1.0));
        QCOMPARE(builds, 2);
        QVERIFY(cache.keys().empty());
    }

    void theDrawingThreadGetsTheLatestLook()
    {
        PreviewRig rig;
        EditorPreviewController controller(loop(QStringLiteral("https://h/a.mp4"), QString()), rig.dependencies());
        QVERIFY(rig.player->cubeSource);
        QVERIFY(!rig.cube()); // Original at strength 0 leaves frames alone
        controller.update(1.0, look("solaris"), 1.0);
        const std::shared_ptr<const ColorCube> solaris = rig.cube();
        QVERIFY(solaris);
        QCOMPARE(solaris->rgb, CubeCache::lookTable(look("solaris"), 1.0)->rgb);
        controller.update(1.0, look("solaris"), 0.0);
        QVERIFY(!rig.cube());
        // The third update with a new look or strength, after 1.0 and 0.0, hence the count of 3
        // below. The speed has stayed at 1.0 throughout.
        controller.update(1.0, look("solaris"), 1.0);
        QCOMPARE(rig.cube(), solaris); // from the cache
        // Each new look or strength has the player draw again (a paused one has no next frame);
        // a speed alone does not.
        QCOMPARE(rig.player->cubeChanges, 3);
        controller.update(2.0, look("solaris"), 1.0);
        QCOMPARE(rig.player->cubeChanges, 3);
        // Asked from another thread, as the renderer does.
        std::shared_ptr<const ColorCube> fromWorker;
        std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = rig.cube(); }));
        worker->start();
        // The thread must have ended before fromWorker is read, since nothing else orders its
        // write before the comparison.
        QVERIFY(worker->wait(60000));
        QCOMPARE(fromWorker, solaris);
    }

    void speedReachesThePlayerOnlyWhileItPlays()
    {
        PreviewRig rig;
        EditorPreviewController controller(loop(QStringLiteral("https://h/a.mp4"), QString()), rig.dependencies());
        // The speed is remembered while paused, and play() then hands it to the player as 0.5.
        controller.update(0.5, look("original"), 1.0);
        QVERIFY(rig.speeds().empty()); // paused: nothing changes
        controller.play();
        QCOMPARE(rig.player->playCalls, 1);
        QCOMPARE(rig.speeds(), std::vector<double>{0.5});
        controller.update(0.5005, look("original"), 1.0); // within 0.001: left alone
        QCOMPARE(rig.speeds(), std::vector<double>{0.5});
        controller.update(1.25, look("original"), 1.0);
        QCOMPARE(rig.speeds(), (std::vector<double>{0.5, 1.25}));
    }

    void stopBeforeTheFirstFrameKeepsItFromPlaying()
    {
        PreviewRig rig;
        EditorPreviewController controller(loop(QStringLiteral("https://h/a.mp4"), QString()), rig.dependencies());
        controller.update(1.0, look("ash"), 1.0);
        controller.play();
        controller.stop();
        QVERIFY(controller.isStopped());
        QVERIFY(rig.player->isPaused());
        QVERIFY(!rig.player->looping);
        QVERIFY(!rig.player->cubeSource); // no more grading
        // The clip becomes ready after stop(). Neither that nor another play() may start it, so
        // playCalls stays at the 1 from before.
        rig.player->setReady(true);
        controller.play();
        QVERIFY(rig.player->isPaused());
        QCOMPARE(rig.player->playCalls, 1);
    }

    void anUnreadableClipIsLoggedAndShown()
    {
        // Set up before the controller, so that it is already capturing when the failure is
        // logged.
        LogCapture log;
        PreviewRig rig;
        EditorPreviewController controller(loop(QStringLiteral("https://h/a.mp4"), QString()), rig.dependencies());
        QSignalSpy changed(&controller, &EditorPreviewController::failureMessageChanged);
        controller.play();
        // The player's reason goes to the log, while the message shown is a fixed text, announced
        // once through the signal.
        emit rig.player->failed(QStringLiteral("no video stream"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.failureMessage(), QStringLiteral("Preview unavailable"));
        QVERIFY(log.contains(QStringLiteral("[EditorPreviewController] looper failed: no video stream")));
    }
};

QTEST_GUILESS_MAIN(tst_EditorPreviewController)
#include "tst_EditorPreviewController.moc"
