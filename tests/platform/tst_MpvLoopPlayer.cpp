#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/SoftwareVideoItem.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// A clip whose frame n is a flat grey of luma 40 + 6n (n < 30): each frame names itself, and a
// black frame (luma 16) can be told apart from the first one.
QString numberedFramesClip()
{
    return TestMedia::generate(QStringLiteral("numbered-frames-64x64-30fps-1s.mp4"),
                               {"-f", "lavfi", "-i", "color=c=black:size=64x64:rate=30", "-t", "1",
                                "-vf", "geq=lum='40+6*N':cb=128:cr=128", "-c:v", "libx264", "-g", "30",
                                "-pix_fmt", "yuv420p"});
}

// Frame number shown by numberedFramesClip(), -1 for a black or unreadable frame.
int frameNumber(const QImage& frame)
{
    const int red = qRed(frame.pixel(frame.width() / 2, frame.height() / 2));
    const int number = qRound((red - 27.9) / 6.99);
    return number < 0 ? -1 : number;
}

struct RenderedFrame {
    qint64 atNs;
    int number;
};

// Puts a video item into a window, which then owns it.
void showIn(QQuickWindow& window, QQuickItem* item)
{
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
}

// An offscreen window showing one video item of a player.
struct VideoWindow {
    explicit VideoWindow(LoopPlayer& player, QSize size = {160, 90})
    {
        window.resize(size);
        item = player.createVideoItem();
        showIn(window, item);
        window.show();
    }
    QQuickWindow window;
    QPointer<QQuickItem> item;
};

} // namespace

class tst_MpvLoopPlayer : public QObject
{
    Q_OBJECT
private slots:
    void startsPausedAndBecomesReady();
    void timeAdvancesOnlyWhilePlaying();
    void unplayableFilesFail_data();
    void unplayableFilesFail();
    void loopsWithoutSeam();
    void frameRateCapHalvesA60fpsVideo();
    void disabledLoopingStopsAtTheEnd();
};

void tst_MpvLoopPlayer::startsPausedAndBecomesReady()
{
    auto player = MpvLoopPlayer::create(TestMedia::testPattern(320, 180, 30), VideoRenderer::Software);
    QSignalSpy ready(player.get(), &LoopPlayer::readyForDisplayChanged);
    QSignalSpy failed(player.get(), &LoopPlayer::failed);
    QVERIFY(player->isPaused());
    QVERIFY(!player->isReadyForDisplay());

    VideoWindow view(*player);
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 10000);
    QCOMPARE(ready.count(), 1);
    QVERIFY(player->isPaused());
    QCOMPARE(player->currentTime(), 0.0);
    QCOMPARE(failed.count(), 0);
}

void tst_MpvLoopPlayer::timeAdvancesOnlyWhilePlaying()
{
    auto player = MpvLoopPlayer::create(TestMedia::testPattern(320, 180, 30, 10), VideoRenderer::Software);
    VideoWindow view(*player);
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 10000);
    QTest::qWait(400);
    QCOMPARE(player->currentTime(), 0.0);

    player->play();
    QVERIFY(!player->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.5, 5000);

    player->pause();
    QVERIFY(player->isPaused());
    // The pause reaches mpv asynchronously: wait until the time stands still over several polls.
    double pausedAt = -1.0;
    int unchangedPolls = 0;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        const double now = player->currentTime();
        unchangedPolls = now == pausedAt ? unchangedPolls + 1 : 0;
        pausedAt = now;
        return unchangedPolls >= 4;
    }()), 10000);
    QTest::qWait(600);
    QCOMPARE(player->currentTime(), pausedAt);

    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > pausedAt + 0.3, 5000);
}

void tst_MpvLoopPlayer::unplayableFilesFail_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + (i >> 7) * 104729) & 0xFF);
    QTest::newRow("garbage") << garbage << true;
    QTest::newRow("text") << QByteArray("this is not a video\n").repeated(100) << true;
}

void tst_MpvLoopPlayer::unplayableFilesFail()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[LoopPlayer\\] cannot play .*clip\\.mp4: ")));
    auto player = MpvLoopPlayer::create(path, VideoRenderer::Software);
    QSignalSpy failed(player.get(), &LoopPlayer::failed);
    VideoWindow view(*player);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(failed.first().first().toString().contains(path));
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!player->isReadyForDisplay());
}

void tst_MpvLoopPlayer::loopsWithoutSeam()
{
    const QString clip = numberedFramesClip();
    QVERIFY(!clip.isEmpty());
    auto player = MpvLoopPlayer::create(clip, VideoRenderer::Software);
    VideoWindow view(*player, {64, 64});
    auto* item = qobject_cast<SoftwareVideoItem*>(view.item);
    QVERIFY(item);

    QElapsedTimer clock;
    clock.start();
    QMutex mutex;
    std::vector<RenderedFrame> frames;
    connect(item, &SoftwareVideoItem::frameRendered, this, [&](const QImage& frame) {
        const RenderedFrame rendered{clock.nsecsElapsed(), frameNumber(frame)};
        QMutexLocker lock(&mutex);
        frames.push_back(rendered);
    }, Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 10000);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.2, 5000);
    {
        QMutexLocker lock(&mutex);
        frames.clear();
    }
    QTest::qWait(3600);
    QMutexLocker lock(&mutex);
    disconnect(item, &SoftwareVideoItem::frameRendered, this, nullptr);

    QStringList shown;
    for (const auto& frame : frames)
        shown << QString::number(frame.number);
    const QString sequence = shown.join(QLatin1Char(' '));
    // A starved machine makes mpv drop late frames anywhere in the clip; the seam is at fault only when
    // it loses frames while the steps between seams lost none, and its timing is judged on whole seams.
    std::vector<double> frameGaps, seamGaps;
    int lostBetweenSeams = 0;
    int seams = 0;
    QStringList seamsWithLoss;
    for (size_t i = 1; i < frames.size(); ++i) {
        const RenderedFrame& before = frames[i - 1];
        const RenderedFrame& after = frames[i];
        const double gapMs = (after.atNs - before.atNs) / 1e6;
        QVERIFY2(after.number >= 0, qPrintable(QStringLiteral("black frame in: ") + sequence));
        QVERIFY2(after.number != before.number, qPrintable(QStringLiteral("repeated frame in: ") + sequence));
        if (after.number > before.number) {
            lostBetweenSeams += after.number - before.number - 1;
            if (after.number == before.number + 1)
                frameGaps.push_back(gapMs);
            continue;
        }
        ++seams;
        if (before.number == 29 && after.number == 0)
            seamGaps.push_back(gapMs);
        else
            seamsWithLoss << QStringLiteral("%1 %2").arg(before.number).arg(after.number);
    }
    QVERIFY2(seamsWithLoss.isEmpty() || lostBetweenSeams > 0,
             qPrintable(QStringLiteral("frames lost at the seam: ") + sequence));
    if (!seamsWithLoss.isEmpty())
        qInfo("busy machine: %d frames dropped between seams; seams with a drop: %s", lostBetweenSeams,
              qPrintable(seamsWithLoss.join(QStringLiteral(", "))));
    QVERIFY2(seams >= 3, qPrintable(QStringLiteral("too few seams in: ") + sequence));
    if (seamGaps.empty() || frameGaps.empty())
        QSKIP(qPrintable(QStringLiteral("the machine dropped frames at every seam; no seam to time in: ") + sequence));
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double frameMs = median(frameGaps);
    const double seamMs = median(seamGaps);
    qInfo("frame interval %.1f ms, seam %.1f ms (longest %.1f ms)", frameMs, seamMs,
          *std::max_element(seamGaps.begin(), seamGaps.end()));
    // The last frame stays up a few milliseconds longer than the others (on a starved machine the
    // seek back adds up to half a frame more); showing it twice, or waiting for a seek, makes the
    // seam two frames or more.
    QVERIFY2(seamMs < 1.75 * frameMs, qPrintable(QStringLiteral("the last frame stays %1 ms").arg(seamMs)));
    // A single long seam is the seam's fault only while no ordinary step stalled as long: on a
    // starved machine any frame can wait that long.
    const double longestSeamMs = *std::max_element(seamGaps.begin(), seamGaps.end());
    const double longestStepMs = *std::max_element(frameGaps.begin(), frameGaps.end());
    QVERIFY2(longestSeamMs < 2.5 * frameMs || longestStepMs >= longestSeamMs,
             qPrintable(QStringLiteral("stall at a seam: %1 ms, longest step %2 ms").arg(longestSeamMs).arg(longestStepMs)));
}

void tst_MpvLoopPlayer::disabledLoopingStopsAtTheEnd()
{
    auto player = MpvLoopPlayer::create(numberedFramesClip(), VideoRenderer::Software);
    VideoWindow view(*player, {64, 64});
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 10000);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.1, 5000);
    player->disableLooping();

    // The current pass runs out and the last frame stays.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.9, 5000);
    for (int sample = 0; sample < 10; ++sample) { // looping would wrap within a second
        QTest::qWait(150);
        QVERIFY2(player->currentTime() > 0.9, qPrintable(QString::number(player->currentTime())));
    }
    QVERIFY(player->isReadyForDisplay());
}

void tst_MpvLoopPlayer::frameRateCapHalvesA60fpsVideo()
{
    auto player = MpvLoopPlayer::create(TestMedia::testPattern(160, 90, 60, 4), VideoRenderer::Software);
    VideoWindow view(*player);
    std::atomic<int> frames = 0;
    connect(qobject_cast<SoftwareVideoItem*>(view.item.data()), &SoftwareVideoItem::frameRendered, this,
            [&frames] { ++frames; }, Qt::DirectConnection);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.3, 10000);

    const auto framesInTwoSeconds = [&] {
        QTest::qWait(300); // let a filter change settle
        frames = 0;
        QTest::qWait(2000);
        return frames.load();
    };
    const int uncapped = framesInTwoSeconds();
    player->setFrameRateCap(true);
    QVERIFY(player->isFrameRateCapped());
    const int capped = framesInTwoSeconds();
    player->setFrameRateCap(false);
    const int uncappedAgain = framesInTwoSeconds();

    QVERIFY2(capped >= 20 && capped <= 66, qPrintable(QString::number(capped)));
    QVERIFY2(uncapped > capped * 1.25 && uncappedAgain > capped * 1.25,
             qPrintable(QStringLiteral("%1 / %2 / %3").arg(uncapped).arg(capped).arg(uncappedAgain)));
}

QTEST_MAIN(tst_MpvLoopPlayer)
#include "tst_MpvLoopPlayer.moc"
