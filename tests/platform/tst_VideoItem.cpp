// Pixels of the video items. Runs once per renderer: TAVRO_TEST_VIDEO_RENDERER=opengl needs a
// display with OpenGL (Xvfb and Mesa), otherwise the software item draws in an offscreen window.
#include "platform/core/AppPaths.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/StillItem.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

namespace {

VideoRenderer rendererUnderTest()
{
    return qEnvironmentVariable("TAVRO_TEST_VIDEO_RENDERER") == QLatin1String("opengl") ? VideoRenderer::OpenGL
                                                                                        : VideoRenderer::Software;
}

// A red clip with bands of `crossColor` along the two edges that aspect-fill must crop away and
// bands of blue along the other two edges, drawn last so that the corners are blue.
// `cropsHeight`: the clip is taller than the item, so its top and bottom are cropped.
QString edgeBandsClip(int width, int height, bool cropsHeight)
{
    const QString band = QStringLiteral("40");
    const QString rows = QStringLiteral("drawbox=x=0:y=0:w=iw:h=%1:color=%2:t=fill,drawbox=x=0:y=ih-%1:w=iw:h=%1:color=%2:t=fill");
    const QString columns = QStringLiteral("drawbox=x=0:y=0:w=%1:h=ih:color=%2:t=fill,drawbox=x=iw-%1:y=0:w=%1:h=ih:color=%2:t=fill");
    const QString filter = cropsHeight ? rows.arg(band, "lime") + ',' + columns.arg(band, "blue")
                                       : columns.arg(band, "lime") + ',' + rows.arg(band, "blue");
    return TestMedia::generate(QStringLiteral("edge-bands-%1x%2.mp4").arg(width).arg(height),
                               {"-f", "lavfi", "-i", QStringLiteral("color=c=red:size=%1x%2:rate=30").arg(width).arg(height),
                                "-t", "1", "-vf", filter, "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// Diagonal ramps of grey that change by several levels from each pixel to the next, across and down,
// kept inside video range so that nothing clips flat.
QString steepGradientClip(int width, int height)
{
    return TestMedia::generate(QStringLiteral("steep-gradient-%1x%2.mp4").arg(width).arg(height),
                               {"-f", "lavfi", "-i", QStringLiteral("nullsrc=size=%1x%2:rate=30").arg(width).arg(height),
                                "-t", "1", "-vf", "geq=lum='32+mod(4*X+4*Y,180)':cb=128:cr=128", "-c:v", "libx264",
                                "-crf", "10", "-pix_fmt", "yuv420p"});
}

// Of the 2x2 blocks at even coordinates inside `area`, the share whose four pixels are all the
// same: all of them in a picture doubled by repeating pixels.
double repeatedBlockShare(const QImage& image, const QRect& area)
{
    qint64 blocks = 0;
    qint64 repeated = 0;
    for (int y = area.top() & ~1; y + 1 <= area.bottom(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* next = reinterpret_cast<const QRgb*>(image.constScanLine(y + 1));
        for (int x = area.left() & ~1; x + 1 <= area.right(); x += 2) {
            ++blocks;
            if (row[x] == row[x + 1] && row[x] == next[x] && row[x] == next[x + 1])
                ++repeated;
        }
    }
    return blocks ? double(repeated) / blocks : 0;
}

// The span of green across `area`: near 0 before the first frame shows.
int greenSpan(const QImage& image, const QRect& area)
{
    int low = 255;
    int high = 0;
    for (int y = area.top(); y <= area.bottom(); y += 7) {
        for (int x = area.left(); x <= area.right(); x += 5) {
            const int green = qGreen(image.pixel(x, y));
            low = std::min(low, green);
            high = std::max(high, green);
        }
    }
    return high - low;
}

enum class Colour { Red, Blue, Lime, Yellow, Black, Other };

Colour colourOf(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    // Generous bounds: 4:2:0 chroma and scaling blur the colours near band edges.
    if (r > 180 && g < 110 && b < 110)
        return Colour::Red;
    if (b > 180 && r < 110 && g < 110)
        return Colour::Blue;
    if (g > 180 && r < 110 && b < 110)
        return Colour::Lime;
    if (r > 180 && g > 180 && b < 110)
        return Colour::Yellow;
    if (r < 30 && g < 30 && b < 30)
        return Colour::Black;
    return Colour::Other;
}

const char* nameOf(Colour colour)
{
    static const char* names[] = {"red", "blue", "lime", "yellow", "black", "other"};
    return names[int(colour)];
}

struct Probe {
    const char* where;
    QPointF at; // fraction of the window
    Colour expected;
};

class Viewer
{
public:
    Viewer(const QString& clip, QSize size)
        : Viewer(MpvLoopPlayer::create(clip, rendererUnderTest()), size)
    {
    }

    Viewer(std::shared_ptr<LoopPlayer> player, QSize size)
        : m_player(std::move(player))
    {
        m_window.resize(size);
        m_item = m_player->createVideoItem();
        m_item->setParent(m_window.contentItem());
        m_item->setParentItem(m_window.contentItem());
        m_item->setSize(size);
        m_window.show();
    }

    LoopPlayer& player() { return *m_player; }
    QQuickWindow& window() { return m_window; }
    QQuickItem* item() const { return m_item; }

    // Another item of the same player replaces the current one.
    void replaceItem()
    {
        QQuickItem* next = m_player->createVideoItem();
        next->setParent(m_window.contentItem());
        next->setParentItem(m_window.contentItem());
        next->setSize(m_window.size());
        delete m_item.data();
        m_item = next;
    }

    void releasePlayer() { m_player.reset(); }

    void resize(QSize size)
    {
        m_window.resize(size);
        m_item->setSize(size);
    }

    // The probes that do not show their expected colour, once the window shows them all or time is up.
    QStringList mismatches(const std::vector<Probe>& probes, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QStringList wrong;
        do {
            QTest::qWait(50);
            const QImage image = m_window.grabWindow();
            wrong.clear();
            for (const Probe& probe : probes) {
                const QPoint at(qBound(0, int(probe.at.x() * image.width()), image.width() - 1),
                                qBound(0, int(probe.at.y() * image.height()), image.height() - 1));
                const Colour seen = colourOf(image.pixel(at));
                if (seen != probe.expected)
                    wrong << QStringLiteral("%1: %2 instead of %3 (#%4)")
                                 .arg(probe.where, nameOf(seen), nameOf(probe.expected))
                                 .arg(image.pixel(at) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            }
        } while (!wrong.isEmpty() && !deadline.hasExpired());
        return wrong;
    }

private:
    std::shared_ptr<LoopPlayer> m_player;
    QQuickWindow m_window;
    QPointer<QQuickItem> m_item;
};

} // namespace

class tst_VideoItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheVideo();
    void fillsAndCrops_data();
    void fillsAndCrops();
    void followsItsSize();
    void enlargesSmoothly();
    void playsUnderWhatCoversIt_data();
    void playsUnderWhatCoversIt();
    void laterItemTakesOver();
    void destructionInEitherOrderIsSafe_data();
    void destructionInEitherOrderIsSafe();
    void turnsTheVideoUpright_data();
    void turnsTheVideoUpright();
};

void tst_VideoItem::initTestCase()
{
    if (rendererUnderTest() == VideoRenderer::OpenGL)
        QCOMPARE(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
}

void tst_VideoItem::showsTheVideo()
{
    Viewer viewer(TestMedia::solidColor("red", 320, 180), {160, 90});
    const std::vector<Probe> probes{{"centre", {0.5, 0.5}, Colour::Red},
                                    {"top left", {0.01, 0.01}, Colour::Red},
                                    {"bottom right", {0.99, 0.99}, Colour::Red}};
    const QStringList wrong = viewer.mismatches(probes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    QVERIFY(viewer.player().isPaused()); // the first frame shows before anything plays
}

void tst_VideoItem::fillsAndCrops_data()
{
    QTest::addColumn<QSize>("clipSize");
    QTest::addColumn<QSize>("itemSize");
    QTest::addColumn<bool>("cropsHeight");
    // 4:3 into 16:9 loses 60 of 480 rows at the top and at the bottom; 16:9 into 4:3 loses 80 of
    // 640 columns at each side: the 40-pixel bands there must vanish, the others stay.
    QTest::newRow("4:3 clip, 16:9 item") << QSize(640, 480) << QSize(320, 180) << true;
    QTest::newRow("16:9 clip, 4:3 item") << QSize(640, 360) << QSize(240, 180) << false;
    // Items larger than the clip: the picture is scaled up after the crop, still filled edge to edge.
    QTest::newRow("4:3 clip, larger 16:9 item") << QSize(640, 480) << QSize(1280, 720) << true;
    QTest::newRow("16:9 clip, larger 4:3 item") << QSize(640, 360) << QSize(960, 720) << false;
}

void tst_VideoItem::fillsAndCrops()
{
    QFETCH(QSize, clipSize);
    QFETCH(QSize, itemSize);
    QFETCH(bool, cropsHeight);
    const QString clip = edgeBandsClip(clipSize.width(), clipSize.height(), cropsHeight);
    QVERIFY(!clip.isEmpty());
    Viewer viewer(clip, itemSize);

    const Colour croppedEdge = Colour::Red; // the lime band is gone
    const Colour keptEdge = Colour::Blue;
    const double edge = 0.015;
    std::vector<Probe> probes{
        {"centre", {0.5, 0.5}, Colour::Red},
        {"top left", {edge, edge}, Colour::Blue},
        {"top right", {1 - edge, edge}, Colour::Blue},
        {"bottom left", {edge, 1 - edge}, Colour::Blue},
        {"bottom right", {1 - edge, 1 - edge}, Colour::Blue},
        {"top middle", {0.5, edge}, cropsHeight ? croppedEdge : keptEdge},
        {"bottom middle", {0.5, 1 - edge}, cropsHeight ? croppedEdge : keptEdge},
        {"left middle", {edge, 0.5}, cropsHeight ? keptEdge : croppedEdge},
        {"right middle", {1 - edge, 0.5}, cropsHeight ? keptEdge : croppedEdge},
    };
    const QStringList wrong = viewer.mismatches(probes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

void tst_VideoItem::followsItsSize()
{
    Viewer viewer(edgeBandsClip(640, 480, true), {240, 180});
    // At 4:3 nothing is cropped: the lime bands show at the top and bottom middle.
    QStringList wrong = viewer.mismatches({{"top middle", {0.5, 0.015}, Colour::Lime}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));

    // Wider, the same paused frame is drawn again cropped, never letterboxed.
    viewer.resize({320, 180});
    wrong = viewer.mismatches({{"top middle", {0.5, 0.015}, Colour::Red},
                               {"top left", {0.015, 0.015}, Colour::Blue},
                               {"bottom right", {0.985, 0.985}, Colour::Blue}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
}

void tst_VideoItem::enlargesSmoothly()
{
    // 1080p on a 2160p display: enlarged exactly twice, the case drawn at half size and doubled.
    const QString clip = steepGradientClip(1920, 1080);
    QVERIFY(!clip.isEmpty());
    Viewer viewer(clip, {3840, 2160});
    const QRect centre(960, 540, 1920, 1080);
    QImage image;
    QDeadlineTimer deadline(60000);
    do {
        QTest::qWait(50);
        image = viewer.window().grabWindow().convertToFormat(QImage::Format_RGB32);
    } while (greenSpan(image, centre) < 100 && !deadline.hasExpired());
    QCOMPARE(image.size(), QSize(3840, 2160));
    QVERIFY2(greenSpan(image, centre) >= 100, "the gradient never showed");
    const double repeated = repeatedBlockShare(image, centre);
    QVERIFY2(repeated < 0.01, qPrintable(QStringLiteral("%1 % of 2x2 blocks are one pixel repeated").arg(100 * repeated)));
}

void tst_VideoItem::playsUnderWhatCoversIt_data()
{
    QTest::addColumn<qreal>("videoOpacity");
    QTest::addColumn<bool>("covered");
    // A frame drawn straight into the window's image must never land on what lies above the video,
    // nor show at full strength while the video fades in.
    QTest::newRow("opaque, a picture over its left half") << 1.0 << true;
    QTest::newRow("half faded in, over a blue window") << 0.5 << false;
}

void tst_VideoItem::playsUnderWhatCoversIt()
{
    QFETCH(qreal, videoOpacity);
    QFETCH(bool, covered);
    Viewer viewer(TestMedia::solidColor("red", 320, 180, 30, 10), {320, 180});
    viewer.window().setColor(Qt::blue);
    viewer.item()->setOpacity(videoOpacity);
    if (covered) {
        QImage blue(16, 16, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        auto* still = new StillItem(blue, viewer.window().contentItem());
        still->setSize({160, 180});
    }
    viewer.player().play();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.player().currentTime() > 0.5, 60000);

    // What the window really shows (its backing store, or the X server's copy), not a fresh render.
    const auto shown = [&](QPointF at) {
        const QImage image = viewer.window().screen()->grabWindow(viewer.window().winId()).toImage();
        return image.pixel(QPoint(int(at.x() * (image.width() - 1)), int(at.y() * (image.height() - 1))));
    };
    const auto halfRedOverBlue = [](QRgb pixel) {
        return qRed(pixel) > 80 && qRed(pixel) < 180 && qBlue(pixel) > 80 && qBlue(pixel) < 180;
    };
    const auto expected = [&] {
        if (!covered)
            return halfRedOverBlue(shown({0.5, 0.5}));
        return colourOf(shown({0.25, 0.5})) == Colour::Blue && colourOf(shown({0.75, 0.5})) == Colour::Red;
    };
    QTRY_VERIFY_WITH_TIMEOUT(expected(), 10000);
    for (int frame = 0; frame < 10; ++frame) { // frames go on arriving: the same every time
        QTest::qWait(35);
        QVERIFY2(expected(), qPrintable(QStringLiteral("%1 / %2").arg(shown({0.25, 0.5}) & 0xFFFFFF, 6, 16)
                                             .arg(shown({0.75, 0.5}) & 0xFFFFFF, 6, 16)));
    }
}

void tst_VideoItem::laterItemTakesOver()
{
    Viewer viewer(TestMedia::solidColor("red", 320, 180, 30, 10), {160, 90});
    const std::vector<Probe> red{{"centre", {0.5, 0.5}, Colour::Red}};
    QVERIFY(viewer.mismatches(red).isEmpty());
    viewer.player().play();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.player().currentTime() > 0.5, 10000);

    // The old item's render context goes with it; the player opens the file again for the new one,
    // where it was.
    viewer.replaceItem();
    const QStringList wrong = viewer.mismatches(red);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    QVERIFY(viewer.player().currentTime() > 0.5);
}

void tst_VideoItem::destructionInEitherOrderIsSafe_data()
{
    QTest::addColumn<bool>("playerFirst");
    QTest::newRow("player first") << true;
    QTest::newRow("item first") << false;
}

void tst_VideoItem::destructionInEitherOrderIsSafe()
{
    QFETCH(bool, playerFirst);
    for (int round = 0; round < 3; ++round) {
        auto viewer = std::make_unique<Viewer>(TestMedia::testPattern(320, 180, 30), QSize(160, 90));
        viewer->player().play();
        QTRY_VERIFY_WITH_TIMEOUT(viewer->player().currentTime() > 0.1, 60000);
        QTest::qWait(round * 40); // somewhere else in the frame each round
        if (playerFirst) {
            viewer->releasePlayer(); // the item draws on with a player that is gone
            QTest::qWait(150);
            viewer->window().update();
            QTest::qWait(100);
        } else {
            delete viewer->item(); // a display unplugged: the player plays on without an item
            QTest::qWait(150);
        }
        viewer.reset();
        QTest::qWait(50);
    }
}


void tst_VideoItem::turnsTheVideoUpright_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    QTest::addColumn<bool>("asPreview"); // played as a preview card plays a video of the user's own
    // A phone's portrait video: stored landscape, turned a quarter to be seen.
    QTest::newRow("portrait, a quarter one way") << 90 << false << "h264" << "mp4" << false;
    QTest::newRow("portrait HEVC, a quarter the other way") << 270 << false << "hevc" << "mov" << false;
    QTest::newRow("upside down") << 180 << false << "h264" << "mp4" << false;
    QTest::newRow("mirrored") << 0 << true << "h264" << "mov" << false;
    QTest::newRow("portrait, as a preview") << 90 << false << "h264" << "mp4" << true;
}

// Whatever the display matrix, the picture shows upright and fills the item: never sideways, upside
// down or mirrored, and never a quarter turn handed to a renderer that cannot draw it.
void tst_VideoItem::turnsTheVideoUpright()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(bool, asPreview);
    const bool portrait = rotation % 180 != 0;
    QString clip = TestMedia::uprightQuadrants(rotation, mirrored, codec, container, portrait ? 90 : 160, portrait ? 160 : 90);
    QVERIFY(!clip.isEmpty());
    std::shared_ptr<LoopPlayer> player;
    if (asPreview) {
        // A preview plays only the application's own files: the copy the library keeps.
        const QString kept = QDir(AppPaths::subdirectory(QStringLiteral("user-videos"))).filePath(QFileInfo(clip).fileName());
        QFile::remove(kept);
        QVERIFY(QFile::copy(clip, kept));
        player = MpvLoopPlayer::createForUrl(QUrl::fromLocalFile(kept), rendererUnderTest());
    } else {
        player = MpvLoopPlayer::create(clip, rendererUnderTest());
    }
    Viewer viewer(player, {160, 90});
    // A portrait picture in a landscape item keeps its middle band: its upper half above the
    // item's middle, its lower half below.
    const double edge = 0.02;
    const std::vector<Probe> probes{
        {"top left", {0.25, 0.25}, Colour::Red},       {"top right", {0.75, 0.25}, Colour::Lime},
        {"bottom left", {0.25, 0.75}, Colour::Blue},   {"bottom right", {0.75, 0.75}, Colour::Yellow},
        {"top left corner", {edge, edge}, Colour::Red}, {"bottom right corner", {1 - edge, 1 - edge}, Colour::Yellow},
    };
    const QStringList wrong = viewer.mismatches(probes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    QVERIFY(!viewer.player().hasFailed());
}

QTEST_MAIN(tst_VideoItem)
#include "tst_VideoItem.moc"
