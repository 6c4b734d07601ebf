// A player's video items grade every frame through the look table its source hands out. Runs once
// per renderer: TAVRO_TEST_VIDEO_RENDERER=opengl needs a display with OpenGL (Xvfb and Mesa).
#include "editor/ColorLook.h"
#include "editor/LookLUT.h"
#include "platform/media/ColorCubePass.h"
#include "platform/media/MpvLoopPlayer.h"
#include "support/TestMedia.h"

#include <QQuickItem>
#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

namespace {

constexpr int kLevelsOff = 2;

VideoRenderer rendererUnderTest()
{
    return qEnvironmentVariable("TAVRO_TEST_VIDEO_RENDERER") == QLatin1String("opengl") ? VideoRenderer::OpenGL
                                                                                        : VideoRenderer::Software;
}

// Four patches of colour in a 2 × 2 grid, 4:4:4 so that no chroma bleeds into their centres.
const QList<QColor> kPatchColours{QColor(0xC04030), QColor(0x30A050), QColor(0x3050C0), QColor(0xD0C0A0)};

QString fourPatchClip()
{
    QStringList args;
    for (const QColor& colour : kPatchColours)
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("color=c=0x%1:size=160x90:rate=30:duration=2").arg(colour.name().mid(1));
    args << "-filter_complex" << "[0][1]hstack[top];[2][3]hstack[bottom];[top][bottom]vstack"
         << "-c:v" << "libx264" << "-pix_fmt" << "yuv444p" << "-crf" << "4";
    return TestMedia::generate(QStringLiteral("four-patches.mp4"), args);
}

// The centre of each patch in the window's pixels, a few pixels square.
QList<QRect> patchCentres(const QSize& size)
{
    QList<QRect> centres;
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QPoint centre(int(at.x() * size.width()), int(at.y() * size.height()));
        centres << QRect(centre - QPoint(4, 4), QSize(9, 9));
    }
    return centres;
}

std::array<double, 3> meanColour(const QImage& image, const QRect& area)
{
    std::array<double, 3> sum{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum[0] += qRed(pixel), sum[1] += qGreen(pixel), sum[2] += qBlue(pixel);
        }
    }
    for (double& channel : sum)
        channel /= area.width() * area.height();
    return sum;
}

// Where the two images differ by more than `levels` in a patch's mean colour, one line per patch.
QStringList patchesApart(const QImage& seen, const QImage& expected, int levels)
{
    QStringList apart;
    const QList<QRect> centres = patchCentres(seen.size());
    for (int patch = 0; patch < centres.size(); ++patch) {
        const auto a = meanColour(seen, centres[patch]);
        const auto b = meanColour(expected, centres[patch]);
        for (int channel = 0; channel < 3; ++channel) {
            if (std::abs(a[channel] - b[channel]) > levels) {
                apart << QStringLiteral("patch %1: (%2, %3, %4) instead of (%5, %6, %7)")
                             .arg(patch)
                             .arg(a[0], 0, 'f', 1).arg(a[1], 0, 'f', 1).arg(a[2], 0, 'f', 1)
                             .arg(b[0], 0, 'f', 1).arg(b[1], 0, 'f', 1).arg(b[2], 0, 'f', 1);
                break;
            }
        }
    }
    return apart;
}

QImage asRgb32(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Whether the picture shows the four patches near the clip's colours.
bool showsThePatches(const QImage& picture)
{
    QImage clipColours(picture.size(), QImage::Format_RGB32);
    QPainter painter(&clipColours);
    const int width = clipColours.width() / 2, height = clipColours.height() / 2;
    for (int patch = 0; patch < 4; ++patch)
        painter.fillRect((patch % 2) * width, (patch / 2) * height, width, height, kPatchColours[patch]);
    painter.end();
    return patchesApart(picture, clipColours, 12).isEmpty();
}

} // namespace

class tst_GradedVideoItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (rendererUnderTest() == VideoRenderer::OpenGL)
            QCOMPARE(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    }

    // Each patch of the graded picture matches the table applied to that patch drawn without one.
    void gradesEveryFrameThroughTheSource()
    {
        const QString clip = fourPatchClip();
        QVERIFY(!clip.isEmpty());
        const std::shared_ptr<LoopPlayer> player = MpvLoopPlayer::create(clip, rendererUnderTest());
        QQuickWindow window;
        window.resize(320, 180);
        QQuickItem* item = player->createVideoItem();
        item->setParent(window.contentItem());
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        player->play();

        // The plain picture, once it shows the four patches near the clip's colours.
        QImage original;
        QTRY_VERIFY_WITH_TIMEOUT((original = asRgb32(window.grabWindow()), showsThePatches(original)), 60000);

        const LookFilter filter = LookLUT::filter(*ColorLook::look(QStringLiteral("solaris")), 1.0);
        const auto cube = std::make_shared<const ColorCube>(ColorCube{filter.dimension(), filter.table()});
        QImage expected = original.copy();
        ColorCubePass::apply(expected, *cube, ColorCubePass::Kernel::scalar);
        QVERIFY(!patchesApart(original, expected, 12).isEmpty()); // the look visibly changes the patches

        std::atomic<int> asked{0};
        player->setColorCubeSource([cube, &asked] {
            ++asked;
            return cube;
        });
        QStringList apart;
        QTRY_VERIFY2_WITH_TIMEOUT((apart = patchesApart(asRgb32(window.grabWindow()), expected, kLevelsOff)).isEmpty(),
                                  qPrintable(apart.join("; ")), 60000);
        QVERIFY(asked > 0);

        // Without a table the frames are drawn as they are again.
        player->setColorCubeSource({});
        QTRY_VERIFY2_WITH_TIMEOUT((apart = patchesApart(asRgb32(window.grabWindow()), original, kLevelsOff)).isEmpty(),
                                  qPrintable(apart.join("; ")), 60000);
        delete item;
    }

    // A paused player has no next frame: a new table draws the shown one again.
    void pausedPictureFollowsTheTable()
    {
        const QString clip = fourPatchClip();
        QVERIFY(!clip.isEmpty());
        const std::shared_ptr<LoopPlayer> player = MpvLoopPlayer::create(clip, rendererUnderTest());
        QQuickWindow window;
        window.resize(320, 180);
        QQuickItem* item = player->createVideoItem();
        item->setParent(window.contentItem());
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        // Never played: the first frame is the only one drawn unless something asks again.
        QImage original;
        QTRY_VERIFY_WITH_TIMEOUT((original = asRgb32(window.grabWindow()), showsThePatches(original)), 60000);

        const LookFilter filter = LookLUT::filter(*ColorLook::look(QStringLiteral("solaris")), 1.0);
        const auto solaris = std::make_shared<const ColorCube>(ColorCube{filter.dimension(), filter.table()});
        QImage expected = original.copy();
        ColorCubePass::apply(expected, *solaris, ColorCubePass::Kernel::scalar);

        auto current = std::make_shared<std::atomic<bool>>(false);
        player->setColorCubeSource([current, solaris]() -> std::shared_ptr<const ColorCube> {
            return *current ? solaris : nullptr;
        });
        *current = true;
        player->colorCubeChanged();
        QStringList apart;
        QTRY_VERIFY2_WITH_TIMEOUT((apart = patchesApart(asRgb32(window.grabWindow()), expected, kLevelsOff)).isEmpty(),
                                  qPrintable(apart.join("; ")), 60000);
        QVERIFY(player->isPaused());

        *current = false;
        player->colorCubeChanged();
        QTRY_VERIFY2_WITH_TIMEOUT((apart = patchesApart(asRgb32(window.grabWindow()), original, kLevelsOff)).isEmpty(),
                                  qPrintable(apart.join("; ")), 60000);
        delete item;
    }
};

QTEST_MAIN(tst_GradedVideoItem)
#include "tst_GradedVideoItem.moc"
