#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/SoftwareVideoItem.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QMutex>
#include <QQuickWindow>
#include <QSet>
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
    void speedSetWhilePausedAppliesOnPlay();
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
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 60000);
    QCOMPARE(ready.count(), 1);
    QVERIFY(player->isPaused());
    QCOMPARE(player->currentTime(), 0.0);
    QCOMPARE(failed.count(), 0);
}

void tst_MpvLoopPlayer::timeAdvancesOnlyWhilePlaying()
{
    auto player = MpvLoopPlayer::create(TestMedia::testPattern(320, 180, 30, 10), VideoRenderer::Software);
    VideoWindow view(*player);
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 60000);
    QTest::qWait(400);
    QCOMPARE(player->currentTime(), 0.0);

    player->play();
    QVERIFY(!player->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.5, 60000);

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
    }()), 60000);
    QTest::qWait(600);
    QCOMPARE(player->currentTime(), pausedAt);

    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > pausedAt + 0.3, 60000);
}

void tst_MpvLoopPlayer::speedSetWhilePausedAppliesOnPlay()
{
    // Five frames a second keep the decoder in step at four times the rate on a starved machine, and
    // thirty seconds keep the fast player from wrapping while the other plays three.
    const QString clip = TestMedia::testPattern(160, 90, 5, 30);
    auto normal = MpvLoopPlayer::create(clip, VideoRenderer::Software);
    auto fast = MpvLoopPlayer::create(clip, VideoRenderer::Software);
    fast->setSpeed(4.0);
    QCOMPARE(fast->speed(), 4.0);
    QCOMPARE(normal->speed(), 1.0);
    VideoWindow normalView(*normal);
    VideoWindow fastView(*fast);
    QTRY_VERIFY_WITH_TIMEOUT(normal->isReadyForDisplay() && fast->isReadyForDisplay(), 60000);
    QCOMPARE(fast->currentTime(), 0.0); // still paused

    normal->play();
    fast->play();
    // Started together, the player at four times the rate is twice as far once the other has played
    // three seconds (twelve against three), even when a starved machine starts it 1.5 s late.
    QTRY_VERIFY_WITH_TIMEOUT(normal->currentTime() >= 3.0, 60000);
    QVERIFY2(fast->currentTime() > 6.0, qPrintable(QString::number(fast->currentTime())));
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
    // Every header whole, the media data cut short: mpv would open it and show nothing, silently.
    QFile cut(TestMedia::cutAfterIndex(TestMedia::uprightQuadrants(0), QStringLiteral("player-cut-short.mp4")));
    QTest::newRow("media data cut short after the index") << (cut.open(QIODevice::ReadOnly) ? cut.readAll() : QByteArray()) << true;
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
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 60000);
    QVERIFY(failed.first().first().toString().contains(path));
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!player->isReadyForDisplay());
}

void tst_MpvLoopPlayer::loopsWithoutSeam()
{
    // Ten frames a pass: fifty seams in under twenty seconds of playback.
    const QString clip = TestMedia::generate(QStringLiteral("numbered-frames-64x64-30fps-10frames.mp4"),
                                             {"-f", "lavfi", "-i", "color=c=black:size=64x64:rate=30", "-frames:v", "10",
                                              "-vf", "geq=lum='40+6*N':cb=128:cr=128", "-c:v", "libx264", "-g", "10",
                                              "-pix_fmt", "yuv420p"});
    QVERIFY(!clip.isEmpty());
    constexpr int lastFrame = 9;
    constexpr int seamsWanted = 50;
    auto player = MpvLoopPlayer::create(clip, VideoRenderer::Software);
    VideoWindow view(*player, {64, 64});
    auto* item = qobject_cast<SoftwareVideoItem*>(view.item);
    QVERIFY(item);

    QMutex mutex;
    QList<int> frames;
    connect(item, &SoftwareVideoItem::frameRendered, this, [&](const QImage& frame) {
        const int number = frameNumber(frame);
        QMutexLocker lock(&mutex);
        frames.append(number);
    }, Qt::DirectConnection);
    const auto seamsSeen = [&] {
        QMutexLocker lock(&mutex);
        int seams = 0;
        for (qsizetype i = 1; i < frames.size(); ++i)
            seams += frames[i] < frames[i - 1] ? 1 : 0;
        return seams;
    };
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 60000);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(seamsSeen() >= seamsWanted, 60000);
    disconnect(item, &SoftwareVideoItem::frameRendered, this, nullptr);
    QMutexLocker lock(&mutex);

    QStringList shown;
    for (int number : std::as_const(frames))
        shown << QString::number(number);
    const QString sequence = shown.join(QLatin1Char(' '));
    // Order and outcome only; how long the seam takes is measured by bench/loop_seam.py. A starved
    // machine makes mpv drop late frames anywhere in the clip, so a seam that skips frames is the
    // seam's fault only while the steps between seams skipped none.
    int skippedBetweenSeams = 0;
    QStringList seamsWithASkip;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const int before = frames[i - 1];
        const int after = frames[i];
        QVERIFY2(after >= 0, qPrintable(QStringLiteral("black frame in: ") + sequence));
        // The last frame shown twice is a stall at the seam (or a seek that showed its frame again).
        QVERIFY2(after != before, qPrintable(QStringLiteral("repeated frame in: ") + sequence));
        if (after > before)
            skippedBetweenSeams += after - before - 1;
        else if (before != lastFrame || after != 0)
            seamsWithASkip << QStringLiteral("%1 %2").arg(before).arg(after);
    }
    QVERIFY2(seamsWithASkip.isEmpty() || skippedBetweenSeams > 0,
             qPrintable(QStringLiteral("frames lost at the seam: ") + sequence));
    if (!seamsWithASkip.isEmpty())
        qInfo("busy machine: %d frames dropped between seams; seams with a drop: %s", skippedBetweenSeams,
              qPrintable(seamsWithASkip.join(QStringLiteral(", "))));
}

void tst_MpvLoopPlayer::disabledLoopingStopsAtTheEnd()
{
    auto player = MpvLoopPlayer::create(numberedFramesClip(), VideoRenderer::Software);
    VideoWindow view(*player, {64, 64});
    QTRY_VERIFY_WITH_TIMEOUT(player->isReadyForDisplay(), 60000);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.1, 60000);
    player->disableLooping();

    // The current pass runs out and the last frame stays.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 0.9, 60000);
    for (int sample = 0; sample < 10; ++sample) { // looping would wrap within a second
        QTest::qWait(150);
        QVERIFY2(player->currentTime() > 0.9, qPrintable(QString::number(player->currentTime())));
    }
    QVERIFY(player->isReadyForDisplay());
}

void tst_MpvLoopPlayer::frameRateCapHalvesA60fpsVideo()
{
    // Thirty numbered frames at 60 fps: capped at 30, at most half of each pass is rendered. Which
    // half depends on the frames' time stamps, so neighbours may still show; a busy machine only
    // renders fewer, so no pass ever shows more than the cap lets through.
    constexpr int framesPerPass = 30;
    constexpr int cappedMost = framesPerPass / 2 + 1; // one more where a pass's rounding falls
    const QString clip = TestMedia::generate(QStringLiteral("numbered-frames-64x64-60fps-30frames.mp4"),
                                             {"-f", "lavfi", "-i", "color=c=black:size=64x64:rate=60", "-frames:v", "30",
                                              "-vf", "geq=lum='40+6*N':cb=128:cr=128", "-c:v", "libx264", "-g", "30",
                                              "-pix_fmt", "yuv420p"});
    QVERIFY(!clip.isEmpty());
    // The render thread appends until the item is gone: the list outlives the view.
    QMutex mutex;
    QList<int> frames;
    auto player = MpvLoopPlayer::create(clip, VideoRenderer::Software);
    VideoWindow view(*player, {64, 64});
    connect(qobject_cast<SoftwareVideoItem*>(view.item.data()), &SoftwareVideoItem::frameRendered, this,
            [&](const QImage& frame) {
                const int number = frameNumber(frame);
                QMutexLocker lock(&mutex);
                frames.append(number);
            }, Qt::DirectConnection);
    const auto rendered = [&](qsizetype from) {
        QMutexLocker lock(&mutex);
        return frames.mid(from);
    };
    // How many different frames each whole pass showed (a seam on either side), from `from` on.
    const auto passSizes = [&](qsizetype from) {
        const QList<int> shown = rendered(from);
        QList<int> sizes;
        qsizetype start = -1;
        for (qsizetype i = 1; i < shown.size(); ++i) {
            if (shown[i] >= shown[i - 1])
                continue;
            if (start >= 0)
                sizes << int(QSet<int>(shown.begin() + start, shown.begin() + i).size());
            start = i;
        }
        return sizes;
    };
    const auto describe = [&](qsizetype from) {
        QStringList numbers;
        for (int number : rendered(from))
            numbers << QString::number(number);
        return numbers.join(' ');
    };
    const auto hasPassOverCap = [&](qsizetype from) {
        const QList<int> sizes = passSizes(from);
        return std::any_of(sizes.cbegin(), sizes.cend(), [&](int size) { return size > cappedMost; });
    };
    player->play();

    // Uncapped, some pass shows more than half of its frames.
    QTRY_VERIFY2_WITH_TIMEOUT(hasPassOverCap(0), qPrintable(describe(0)), 60000);

    // The filter takes over within a pass or two: the third to the sixth whole pass after the
    // switch each show at most half.
    player->setFrameRateCap(true);
    QVERIFY(player->isFrameRateCapped());
    const qsizetype capAt = rendered(0).size();
    QTRY_VERIFY2_WITH_TIMEOUT(passSizes(capAt).size() >= 6, qPrintable(describe(capAt)), 60000);
    const QList<int> capped = passSizes(capAt).mid(2, 4);
    for (int size : capped)
        QVERIFY2(size <= cappedMost, qPrintable(QStringLiteral("a capped pass of %1 frames: ").arg(size) + describe(capAt)));

    // Uncapped again, passes of more than half come back.
    player->setFrameRateCap(false);
    const qsizetype uncappedAt = rendered(0).size();
    QTRY_VERIFY2_WITH_TIMEOUT(hasPassOverCap(uncappedAt), qPrintable(describe(uncappedAt)), 60000);
}

QTEST_MAIN(tst_MpvLoopPlayer)
#include "tst_MpvLoopPlayer.moc"
