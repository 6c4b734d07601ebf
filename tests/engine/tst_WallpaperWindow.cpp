#include "engine/WallpaperWindow.h"
#include "support/FakeLoopPlayer.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// The window's player swaps: at once, or a crossfade that waits for the first frame (1 s at most).
class TestWallpaperWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WallpaperWindow> makeWindow() { return std::make_unique<WallpaperWindow>(QRect(0, 0, 320, 180), 7, QColor(26, 29, 35)); }

    static int playerLayerCount(const WallpaperWindow& window)
    {
        int count = 0;
        for (QQuickItem* layer : window.layers())
            count += qobject_cast<PlayerLayer*>(layer) != nullptr;
        return count;
    }

    static QImage image(Qt::GlobalColor color)
    {
        QImage still(16, 9, QImage::Format_RGB32);
        still.fill(color);
        return still;
    }

private slots:
    // Start-up timing reads this line: once per window, at the first presented frame that shows a
    // wallpaper; frames of the bare surface colour do not count.
    void firstWallpaperFrameIsLoggedOnce()
    {
        const QString line = QStringLiteral("[WallpaperWindow] first frame presented on display 7");
        LogCapture log;
        auto window = makeWindow();
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(swapped.size() > 0, 60000);
        QCOMPARE(log.count(line), 0);

        window->setStill(image(Qt::red));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(line), 1, 60000);
        const qsizetype framesBefore = swapped.size();
        window->setStill(image(Qt::blue));
        QTRY_VERIFY_WITH_TIMEOUT(swapped.size() > framesBefore, 60000);
        QCOMPARE(log.count(line), 1);
    }

    void crossfadeOntoEmptyWindowSwapsAtOnce()
    {
        auto window = makeWindow();
        auto player = FakeLoopPlayer::make();
        int faded = 0;
        window->setPlayer(player, true, [&] { ++faded; });
        QCOMPARE(faded, 1);
        QCOMPARE(window->playerLayer()->player(), player);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(playerLayerCount(*window), 1);
    }

    void crossfadeTiming_data()
    {
        QTest::addColumn<bool>("readyAtOnce");
        QTest::addColumn<int>("readyAfterMs"); // -1: never
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("ready at once") << true << -1 << 650 << 1300;
        QTest::newRow("ready later") << false << 200 << 850 << 1600;
        QTest::newRow("never ready: fallback") << false << -1 << 1650 << 3000;
        QTest::newRow("ready and fallback both") << false << 990 << 1650 << 3000;
    }

    void crossfadeTiming()
    {
        QFETCH(bool, readyAtOnce);
        QFETCH(int, readyAfterMs);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);

        auto window = makeWindow();
        auto oldPlayer = FakeLoopPlayer::make(QStringLiteral("/old.mp4"));
        window->setPlayer(oldPlayer, false);
        PlayerLayer* oldLayer = window->playerLayer();

        auto newPlayer = FakeLoopPlayer::make(QStringLiteral("/new.mp4"));
        newPlayer->setReady(readyAtOnce);
        int faded = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 fadedAt = -1;
        window->setPlayer(newPlayer, true, [&] {
            ++faded;
            fadedAt = clock.elapsed();
        });
        if (readyAfterMs >= 0)
            QTimer::singleShot(readyAfterMs, newPlayer.get(), [&] { newPlayer->setReady(true); });

        QVERIFY(window->playerLayer() != oldLayer);
        QCOMPARE(window->playerLayer()->player(), newPlayer);
        QCOMPARE(playerLayerCount(*window), 2); // both on screen while fading
        QTRY_COMPARE_WITH_TIMEOUT(faded, 1, 4000);
        QVERIFY2(fadedAt >= minMs && fadedAt <= maxMs, qPrintable(QString::number(fadedAt)));
        QTest::qWait(1200); // a late trigger must not fade or complete again
        QCOMPARE(faded, 1);
        QCOMPARE(playerLayerCount(*window), 1);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QVERIFY(!window->layers().contains(oldLayer));
    }

    void overlappingCrossfadesRemoveOnlyTheirOwnOldLayers()
    {
        auto window = makeWindow();
        auto first = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        window->setPlayer(first, false);
        auto second = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        auto third = FakeLoopPlayer::make(QStringLiteral("/3.mp4"));
        QList<int> order;
        window->setPlayer(second, true, [&] { order.append(2); });
        PlayerLayer* secondLayer = window->playerLayer();
        window->setPlayer(third, true, [&] { order.append(3); });
        QCOMPARE(playerLayerCount(*window), 3);

        third->setReady(true); // the third fades first, over the second which still waits
        QTRY_VERIFY(!order.isEmpty());
        QCOMPARE(order.first(), 3);
        QVERIFY(!window->layers().contains(secondLayer)); // the third's old layer is the second's
        QCOMPARE(window->playerLayer()->player(), third);
        // The second's layer went with the third's fade: its own fade ends there too, once.
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<int>{3, 2}), 3000);
        QCOMPARE(playerLayerCount(*window), 1);
        QCOMPARE(window->playerLayer()->player(), third);
    }

    // The earlier fade starts last and its layer goes with the later fade: its completion still runs,
    // once, and takes its own old layer with it.
    void everyOverlappingCompletionRunsOnce()
    {
        auto window = makeWindow();
        auto first = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        window->setPlayer(first, false);
        PlayerLayer* firstLayer = window->playerLayer();
        auto second = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        auto third = FakeLoopPlayer::make(QStringLiteral("/3.mp4"));
        QList<int> order;
        window->setPlayer(second, true, [&] { order.append(2); }); // waits for its first frame
        third->setReady(true);
        window->setPlayer(third, true, [&] { order.append(3); }); // ready at once: fades now
        QTest::qWait(50);
        second->setReady(true); // the second fade starts under the third

        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 4000);
        QCOMPARE(QSet<int>(order.cbegin(), order.cend()), (QSet<int>{2, 3}));
        QCOMPARE(playerLayerCount(*window), 1);
        QVERIFY(!window->layers().contains(firstLayer));
        QCOMPARE(window->playerLayer()->player(), third);
        QCOMPARE(first.use_count(), 1); // nothing in the window holds it any more
        QCOMPARE(second.use_count(), 1);
        QTest::qWait(WallpaperWindow::readinessFallbackMs + WallpaperWindow::crossfadeMs);
        QCOMPARE(order.size(), 2);
    }

    // A swap without fade ends the pending fade first: old picture gone, new player fully shown at once.
    void swapAtOnceEndsPendingCrossfades()
    {
        auto window = makeWindow();
        auto first = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        window->setPlayer(first, false);
        window->setStill(image(Qt::red));
        auto second = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        int faded = 0;
        window->setPlayer(second, true, [&] { ++faded; }); // waits for its first frame
        PlayerLayer* pendingLayer = window->playerLayer();
        QCOMPARE(pendingLayer->opacity(), 0.0);

        auto third = FakeLoopPlayer::make(QStringLiteral("/3.mp4"));
        window->setPlayer(third, false);
        QCOMPARE(faded, 1);
        QCOMPARE(window->layers(), QList<QQuickItem*>{pendingLayer});
        QCOMPARE(window->playerLayer()->player(), third);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(first.use_count(), 1);

        second->setReady(true);
        QTest::qWait(WallpaperWindow::readinessFallbackMs + WallpaperWindow::crossfadeMs);
        QCOMPARE(faded, 1);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
    }

    // A swap without fade keeps the old picture (a playing video or a still) until the new video's
    // first frame is there, then swaps in one step: nothing fades, the bare surface never shows.
    void swapAtOnceKeepsTheOldPictureUntilTheNewFrame_data()
    {
        QTest::addColumn<bool>("oldIsStill");
        QTest::addColumn<bool>("itemWaitsForPicture"); // the player is ready before its item has a frame
        QTest::newRow("over a video") << false << false;
        QTest::newRow("over a video, frame after readiness") << false << true;
        QTest::newRow("over a still") << true << false;
        QTest::newRow("over a still, frame after readiness") << true << true;
    }

    void swapAtOnceKeepsTheOldPictureUntilTheNewFrame()
    {
        QFETCH(bool, oldIsStill);
        QFETCH(bool, itemWaitsForPicture);
        auto window = makeWindow();
        auto oldPlayer = FakeLoopPlayer::make(QStringLiteral("/old.mp4"));
        if (oldIsStill) {
            window->setStill(image(Qt::red));
        } else {
            oldPlayer->setReady(true);
            window->setPlayer(oldPlayer, false);
        }
        const QList<QQuickItem*> oldPicture = window->layers();

        auto newPlayer = FakeLoopPlayer::make(QStringLiteral("/new.mp4"));
        newPlayer->itemsWaitForPicture = itemWaitsForPicture;
        int swapped = 0;
        window->setPlayer(newPlayer, false, [&] { ++swapped; });
        QCOMPARE(window->playerLayer()->player(), newPlayer);
        QVERIFY(!window->hasStill());
        QCOMPARE(window->playerLayer()->opacity(), 0.0);
        QCOMPARE(window->layers().mid(0, oldPicture.size()), oldPicture); // still on screen, beneath
        QCOMPARE(swapped, 0);

        newPlayer->setReady(true);
        if (itemWaitsForPicture) {
            QTest::qWait(50);
            QCOMPARE(swapped, 0);
            QCOMPARE(window->playerLayer()->opacity(), 0.0);
            newPlayer->showPicture();
        }
        QTRY_COMPARE(swapped, 1);
        QCOMPARE(window->layers(), QList<QQuickItem*>{window->playerLayer()});
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(window->playerLayer()->player(), newPlayer);
        QCOMPARE(oldPlayer.use_count(), 1); // released with its layer
        QTest::qWait(100);
        QCOMPARE(swapped, 1);
    }

    // Where nothing is shown yet, or the shown video never had a frame, the swap happens at once.
    void swapAtOnceWithoutPictureShowsTheNewPlayerNow()
    {
        auto window = makeWindow();
        auto first = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        int swapped = 0;
        window->setPlayer(first, false, [&] { ++swapped; });
        QCOMPARE(swapped, 1);
        auto second = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        window->setPlayer(second, false, [&] { ++swapped; });
        QCOMPARE(swapped, 2);
        QCOMPARE(window->layers().size(), 1);
        QCOMPARE(window->playerLayer()->player(), second);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(first.use_count(), 1);
    }

    // A new video that shows nothing by the deadline takes the old one's place all the same: the
    // display shows its surface as for any file that shows nothing, and the old player goes.
    void swapAtOnceGivesUpWaitingAtTheDeadline()
    {
        auto window = makeWindow();
        auto oldPlayer = FakeLoopPlayer::make(QStringLiteral("/old.mp4"));
        oldPlayer->setReady(true);
        window->setPlayer(oldPlayer, false);
        auto newPlayer = FakeLoopPlayer::make(QStringLiteral("/silent.mp4"));
        int swapped = 0;
        window->setPlayer(newPlayer, false, [&] { ++swapped; });
        QTest::qWait(WallpaperWindow::swapDeadlineMs / 2); // still waiting, well before the deadline
        QCOMPARE(swapped, 0);
        QCOMPARE(playerLayerCount(*window), 2);
        QTRY_COMPARE_WITH_TIMEOUT(swapped, 1, WallpaperWindow::swapDeadlineMs * 3);
        QCOMPARE(window->layers(), QList<QQuickItem*>{window->playerLayer()});
        QCOMPARE(window->playerLayer()->player(), newPlayer);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(oldPlayer.use_count(), 1);
    }

    // A new video that cannot play goes, whenever it says so, and the picture on screen stays with
    // its player: the completion, which would end that player, never runs.
    void swapAtOnceKeepsTheOldPictureWhenTheNewVideoFails_data()
    {
        QTest::addColumn<bool>("oldIsStill");
        QTest::addColumn<bool>("failedBeforeTheSwap");
        QTest::newRow("over a video, fails while waiting") << false << false;
        QTest::newRow("over a video, failed already") << false << true;
        QTest::newRow("over a still, fails while waiting") << true << false;
    }

    void swapAtOnceKeepsTheOldPictureWhenTheNewVideoFails()
    {
        QFETCH(bool, oldIsStill);
        QFETCH(bool, failedBeforeTheSwap);
        auto window = makeWindow();
        auto oldPlayer = FakeLoopPlayer::make(QStringLiteral("/old.mp4"));
        oldPlayer->setReady(true);
        if (oldIsStill)
            window->setStill(image(Qt::red));
        else
            window->setPlayer(oldPlayer, false);
        const QList<QQuickItem*> oldPicture = window->layers();
        PlayerLayer* oldLayer = window->playerLayer();

        auto newPlayer = FakeLoopPlayer::make(QStringLiteral("/broken.mp4"));
        if (failedBeforeTheSwap)
            newPlayer->fail();
        int swapped = 0;
        window->setPlayer(newPlayer, false, [&] { ++swapped; });
        if (!failedBeforeTheSwap) {
            QCOMPARE(playerLayerCount(*window), 2);
            newPlayer->fail();
        }
        QTRY_COMPARE_WITH_TIMEOUT(window->layers(), oldPicture, WallpaperWindow::swapDeadlineMs / 2);
        QCOMPARE(window->playerLayer(), oldLayer);
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(window->hasStill(), oldIsStill);
        if (!oldIsStill)
            QCOMPARE(window->playerLayer()->player(), oldPlayer);
        QCOMPARE(newPlayer.use_count(), 1);
        // Nor does the deadline swap anything in later (waited out once).
        if (QByteArray(QTest::currentDataTag()) == "over a video, fails while waiting")
            QTest::qWait(WallpaperWindow::swapDeadlineMs + 500);
        QCOMPARE(swapped, 0);
        QCOMPARE(window->layers(), oldPicture);

        // The next video swaps in over the kept picture as usual.
        auto next = FakeLoopPlayer::make(QStringLiteral("/next.mp4"));
        window->setPlayer(next, false, [&] { ++swapped; });
        next->setReady(true);
        QTRY_COMPARE(swapped, 1);
        QCOMPARE(window->layers(), QList<QQuickItem*>{window->playerLayer()});
        QCOMPARE(window->playerLayer()->player(), next);
    }

    // Changes that come faster than first frames: the picture on screen stays until the newest video
    // has its frame; the videos in between never show and go at once; every completion runs once,
    // in order, when the picture on screen goes.
    void newerSwapsReplaceTheWaitingVideo_data()
    {
        QTest::addColumn<bool>("lastCrossfades");
        QTest::newRow("then a swap at once") << false;
        QTest::newRow("then a crossfade") << true;
    }

    void newerSwapsReplaceTheWaitingVideo()
    {
        QFETCH(bool, lastCrossfades);
        auto window = makeWindow();
        auto shown = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        shown->setReady(true);
        window->setPlayer(shown, false);
        PlayerLayer* shownLayer = window->playerLayer();
        auto skipped = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        auto last = FakeLoopPlayer::make(QStringLiteral("/3.mp4"));
        QList<int> order;
        window->setPlayer(skipped, false, [&] { order.append(2); });
        window->setPlayer(last, lastCrossfades, [&] { order.append(3); });
        QCOMPARE(playerLayerCount(*window), 2);
        QCOMPARE(window->layers().first(), shownLayer);
        QCOMPARE(skipped.use_count(), 1); // its layer went at once
        QCOMPARE(window->playerLayer()->player(), last);
        QVERIFY(order.isEmpty());

        last->setReady(true);
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<int>{2, 3}), 4000);
        QCOMPARE(window->layers(), QList<QQuickItem*>{window->playerLayer()});
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        QCOMPARE(shown.use_count(), 1);
        QTest::qWait(WallpaperWindow::readinessFallbackMs + WallpaperWindow::crossfadeMs);
        QCOMPARE(order.size(), 2);
    }

    // A freeze during the wait: its still goes on top, the swap ends at once, the old picture goes.
    void finishingSwapsEndsTheWait()
    {
        auto window = makeWindow();
        auto shown = FakeLoopPlayer::make(QStringLiteral("/1.mp4"));
        shown->setReady(true);
        window->setPlayer(shown, false);
        int swapped = 0;
        auto waiting = FakeLoopPlayer::make(QStringLiteral("/2.mp4"));
        window->setPlayer(waiting, false, [&] { ++swapped; });
        window->setStill(image(Qt::blue));
        window->finishSwaps();
        QCOMPARE(swapped, 1);
        QCOMPARE(window->layers().size(), 2);
        QVERIFY(qobject_cast<StillItem*>(window->layers().last()));
        QCOMPARE(window->playerLayer()->player(), waiting);
        QCOMPARE(shown.use_count(), 1);

        window->setPlayer(FakeLoopPlayer::make(), false, [&] { ++swapped; }); // over the still: waits
        window.reset();
        QCOMPARE(swapped, 2);
    }

    void pendingCrossfadesCompleteWhenTheWindowGoes()
    {
        auto window = makeWindow();
        window->setPlayer(FakeLoopPlayer::make(), false);
        int faded = 0;
        window->setPlayer(FakeLoopPlayer::make(), true, [&] { ++faded; });
        window.reset();
        QCOMPARE(faded, 1);
    }

    void crossfadeOverStillRemovesTheStillWhenDone()
    {
        auto window = makeWindow();
        window->setStill(image(Qt::red));
        auto player = FakeLoopPlayer::make();
        player->setReady(true);
        bool faded = false;
        window->setPlayer(player, true, [&] { faded = true; });
        QVERIFY(!window->hasStill());
        QCOMPARE(window->layers().size(), 3); // old layer, old still, new layer
        QTRY_VERIFY(faded);
        QCOMPARE(window->layers().size(), 1);
    }

    void stills()
    {
        auto window = makeWindow();
        window->setStill(image(Qt::red));
        window->setStill(image(Qt::blue));
        QCOMPARE(window->layers().size(), 2);
        QVERIFY(qobject_cast<StillItem*>(window->layers().last())); // the newer still, on top
        QCOMPARE(window->still().pixelColor(0, 0), QColor(Qt::blue));

        window->setPlayer(nullptr, false); // no player keeps the still
        QVERIFY(window->hasStill());
        window->setPlayer(FakeLoopPlayer::make(), false);
        QVERIFY(!window->hasStill());
    }

    void reframeResizesEveryLayer()
    {
        auto window = makeWindow();
        window->setPlayer(FakeLoopPlayer::make(), false);
        window->setStill(image(Qt::red));
        window->reframe(QRect(100, 0, 640, 480));
        QCOMPARE(window->geometry(), QRect(100, 0, 640, 480));
        for (QQuickItem* layer : window->layers())
            QCOMPARE(layer->size(), QSizeF(640, 480));
    }
};

QTEST_MAIN(TestWallpaperWindow)
#include "tst_WallpaperWindow.moc"
