#include "editor/ColorLook.h"
#include "editor/LookLUT.h"
#include "platform/media/ColorCubePass.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <random>

namespace {

// 77 pixels a row: nine vector blocks and a tail of five; rows padded to a stride of their own.
constexpr int kWidth = 77;
constexpr int kHeight = 48;
constexpr qsizetype kStride = kWidth * 4 + 52;
constexpr uchar kPadding = 0xA5;

// A frame of random colours with ramps of grey (where the interpolation's fractions tie) and the
// extremes of each channel, stored with a stride longer than its pixels; alpha varies to show it
// stays. The padding holds a marker that must survive.
QByteArray testFrame()
{
    QByteArray bytes(kStride * kHeight, char(kPadding));
    std::mt19937 random(44);
    std::uniform_int_distribution<int> level(0, 255);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<quint32*>(bytes.data() + y * kStride);
        for (int x = 0; x < kWidth; ++x) {
            int r = level(random), g = level(random), b = level(random);
            if (y == 0)
                r = g = b = std::min(255, x * 255 / (kWidth - 1)); // grey ramp
            else if (y == 1)
                r = x % 2 ? 255 : 0, g = x % 3 ? 255 : 0, b = x % 5 ? 0 : 255; // the cube's corners
            else if (y == 2)
                g = r, b = (x % 2) ? r : b; // two channels tie
            row[x] = quint32(level(random)) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
        }
    }
    return bytes;
}

// The frame's pixels as packed RGB24 rows without padding.
QByteArray toRgb24(const QByteArray& frame)
{
    QByteArray rgb;
    rgb.reserve(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(frame.constData() + y * kStride);
        for (int x = 0; x < kWidth; ++x) {
            rgb.append(char(row[x] >> 16 & 0xFF));
            rgb.append(char(row[x] >> 8 & 0xFF));
            rgb.append(char(row[x] & 0xFF));
        }
    }
    return rgb;
}

// FFmpeg's lut3d filter with tetrahedral interpolation over `rgb` through the ".cube" file.
QByteArray ffmpegLut3d(const QString& cubePath, const QByteArray& rgb, QString* error)
{
    QProcess ffmpeg;
    const QString size = QStringLiteral("%1x%2").arg(kWidth).arg(kHeight);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i", "pipe:0", "-vf",
                  QStringLiteral("lut3d=file=%1:interp=tetrahedral").arg(cubePath), "-f", "rawvideo", "-pix_fmt",
                  "rgb24", "pipe:1"});
    if (!ffmpeg.waitForStarted(60000)) {
        *error = ffmpeg.errorString();
        return {};
    }
    ffmpeg.write(rgb);
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        *error = QString::fromUtf8(ffmpeg.readAllStandardError());
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

// The largest difference of a channel between the graded frame and FFmpeg's output, in levels;
// -1 when the alpha or the padding changed.
int largestDifference(const QByteArray& graded, const QByteArray& source, const QByteArray& expected)
{
    int largest = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(graded.constData() + y * kStride);
        const auto* sourceRow = reinterpret_cast<const quint32*>(source.constData() + y * kStride);
        for (int x = 0; x < kWidth; ++x) {
            if ((row[x] ^ sourceRow[x]) & 0xFF000000u)
                return -1;
            const auto* want = reinterpret_cast<const uchar*>(expected.constData()) + (y * kWidth + x) * 3;
            largest = std::max({largest, std::abs(int(row[x] >> 16 & 0xFF) - want[0]),
                                std::abs(int(row[x] >> 8 & 0xFF) - want[1]), std::abs(int(row[x] & 0xFF) - want[2])});
        }
        for (qsizetype i = kWidth * 4; i < kStride; ++i) {
            if (uchar(graded[y * kStride + i]) != kPadding)
                return -1;
        }
    }
    return largest;
}

} // namespace

class tst_ColorCubePass : public QObject
{
    Q_OBJECT

private slots:
    // Both kernels against FFmpeg's lut3d on the same table written as a ".cube" file: every look
    // at half and full strength, within one level per channel.
    void kernelsMatchFfmpeg_data()
    {
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        for (const ColorLook& look : ColorLook::all()) {
            for (const double strength : {0.5, 1.0})
                QTest::addRow("%s@%g", qPrintable(look.id), strength) << look.id << strength;
        }
    }

    void kernelsMatchFfmpeg()
    {
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        const LookFilter filter = LookLUT::filter(*ColorLook::look(lookId), strength);
        const ColorCube cube{filter.dimension(), filter.table()};
        QString error;
        QVERIFY2(filter.writeCube(m_folder.filePath(QStringLiteral("look.cube")), &error), qPrintable(error));

        const QByteArray source = testFrame();
        const QByteArray expected = ffmpegLut3d(m_folder.filePath(QStringLiteral("look.cube")), toRgb24(source), &error);
        QVERIFY2(expected.size() == kWidth * kHeight * 3, qPrintable(error));

        for (const auto kernel : {ColorCubePass::Kernel::fastest, ColorCubePass::Kernel::scalar}) {
            QByteArray graded = source;
            ColorCubePass::apply(reinterpret_cast<uchar*>(graded.data()), kWidth, kHeight, kStride, cube, kernel);
            const int difference = largestDifference(graded, source, expected);
            QVERIFY2(difference >= 0, "alpha or row padding changed");
            QVERIFY2(difference <= 1, qPrintable(QStringLiteral("kernel %1 is %2 levels off")
                                                     .arg(kernel == ColorCubePass::Kernel::scalar ? "scalar"
                                                          : ColorCubePass::hasVectorKernel() ? "vector"
                                                                                              : "fastest (scalar)")
                                                     .arg(difference)));
        }
    }

    // Nodes packed once grade exactly as nodes packed per frame; packed nodes of the wrong count
    // are not used.
    void aPreparedTableGradesAlike()
    {
        const LookFilter filter = LookLUT::filter(*ColorLook::look(QStringLiteral("solaris")), 0.5);
        const ColorCube plain{filter.dimension(), filter.table()};
        ColorCube prepared = plain;
        ColorCubePass::prepare(prepared);
        QCOMPARE(prepared.packed.empty(), !ColorCubePass::hasVectorKernel());
        ColorCube stale = prepared;
        stale.packed.resize(stale.packed.size() / 2);

        const QByteArray source = testFrame();
        QByteArray expected = source;
        ColorCubePass::apply(reinterpret_cast<uchar*>(expected.data()), kWidth, kHeight, kStride, plain);
        QVERIFY(expected != source);
        for (const ColorCube* cube : {&prepared, &stale}) {
            QByteArray graded = source;
            ColorCubePass::apply(reinterpret_cast<uchar*>(graded.data()), kWidth, kHeight, kStride, *cube);
            QCOMPARE(graded, expected);
        }
    }

    // A table of the wrong length, or too small to interpolate, leaves the pixels alone.
    void malformedTablesGradeNothing_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("floats");
        QTest::addRow("short") << 4 << 4 * 4 * 4 * 3 - 1;
        QTest::addRow("one node") << 1 << 3;
        QTest::addRow("empty") << 0 << 0;
    }

    void malformedTablesGradeNothing()
    {
        QFETCH(int, size);
        QFETCH(int, floats);
        const ColorCube cube{size, std::vector<float>(size_t(floats), 0.5f)};
        const QByteArray source = testFrame();
        QByteArray graded = source;
        ColorCubePass::apply(reinterpret_cast<uchar*>(graded.data()), kWidth, kHeight, kStride, cube);
        QCOMPARE(graded, source);
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(tst_ColorCubePass)
#include "tst_ColorCubePass.moc"
