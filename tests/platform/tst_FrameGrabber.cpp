/*
 * Checks the still pictures FrameGrabber takes from video files: which frame answers a time under
 * each tolerance, how the picture is scaled and turned, and that an unreadable file yields a null
 * image. The clips come from TestMedia with known colours or sizes, so a result is judged by its
 * size or by sampling pixels through colourAt. Most tests are a pair: a method ending in _data
 * fills a table and Qt runs its namesake once per row. One test goes through grabAsync, the others
 * call grab directly.
 */
#include "platform/media/FrameGrabber.h"
#include "support/AwaitTask.h"
#include "support/ContactTrap.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

enum class Colour { none, red, blue, other };

// The limits leave room for the small colour shifts of video coding: (230, 20, 15) still counts as
// red, while (150, 0, 150) is other. The point has to lie inside the image, since QImage::pixel
// has no valid answer outside it.
Colour colourAt(const QImage& image, QPoint point)
{
    if (image.isNull())
        return Colour::none;
    const QRgb pixel = image.pixel(point);
    if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
        return Colour::red;
    if (qBlue(pixel) > 200 && qGreen(pixel) < 60 && qRed(pixel) < 60)
        return Colour::blue;
    return Colour::other;
}

Colour colourAtCentre(const QImage& image)
{
    return image.isNull() ? Colour::none : colourAt(image, image.rect().center());
}

} // namespace

// Test tables keep their cells in QVariant, so both types are declared as metatypes for addColumn
// and QFETCH. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Colour)
Q_DECLARE_METATYPE(FrameGrabber::Tolerance)

class tst_FrameGrabber : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The clip is red for its first second (frames at 0, 1/30 … 29/30) and blue for its second.
    void picksTheFrameForTheTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<FrameGrabber::Tolerance>("tolerance");
        QTest::addColumn<Colour>("expected");
        using T = FrameGrabber::Tolerance;
        QTest::newRow("exact, first frame") << 0.0 << T::exact << Colour::red;
        // Exact takes the frame on show at that moment: 0.99 falls between the frames at 29/30
        // (about 0.967) and 1.0, so the red one still holds.
        QTest::newRow("exact, inside the last red frame") << 0.99 << T::exact << Colour::red;
        QTest::newRow("exact, first blue frame") << 1.0 << T::exact << Colour::blue;
        QTest::newRow("exact, far from the key frame") << 1.9 << T::exact << Colour::blue;
        // The last frame stops showing at 2.0, so an exact request from there on has no frame to
        // return.
        QTest::newRow("exact, at the end") << 2.0 << T::exact << Colour::none;
        QTest::newRow("exact, after the end") << 5.0 << T::exact << Colour::none;
        QTest::newRow("exact, negative") << -1.0 << T::exact << Colour::none;
        QTest::newRow("nearest, nearer the last red frame") << 0.97 << T::nearest << Colour::red;
        // Same time as the exact row above but another answer: 0.99 is 0.01 from the blue frame at
        // 1.0 and about 0.023 from the red one at 0.967. At 0.97 the distances are 0.03 and 0.003,
        // which gives red.
        QTest::newRow("nearest, nearer the first blue frame") << 0.99 << T::nearest << Colour::blue;
        // Past the end, nearest falls back to the last frame, where exact gives nothing.
        QTest::newRow("nearest, at the end") << 2.0 << T::nearest << Colour::blue;
        QTest::newRow("nearest, after the end") << 5.0 << T::nearest << Colour::blue;
    }

    void picksTheFrameForTheTime()
    {
        QFETCH(double, seconds);
        QFETCH(FrameGrabber::Tolerance, tolerance);
        QFETCH(Colour, expected);
        const QString clip = TestMedia::redThenBlue();
        QVERIFY2(!clip.isEmpty(), "ffmpeg (package ffmpeg) could not make the clip");

        const QImage image = FrameGrabber::grab({clip, seconds, {}, tolerance});
        QCOMPARE(colourAtCentre(image), expected);
        if (!image.isNull())
            QCOMPARE(image.size(), QSize(160, 90));
    }

    void fitsWithinTheMaximumSize_data()
    {
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("expected");
        // QSize() is (-1, -1), so this row and the next show that both an invalid and an empty
        // size mean no limit.
        QTest::newRow("no maximum") << QSize() << QSize(320, 240);
        QTest::newRow("(0, 0)") << QSize(0, 0) << QSize(320, 240);
        QTest::newRow("square box") << QSize(160, 160) << QSize(160, 120);
        // The tighter side decides: 400/320 is 1.25 and 60/240 is 0.25, so the picture shrinks to
        // a quarter, 80 by 60.
        QTest::newRow("wide box") << QSize(400, 60) << QSize(80, 60);
        QTest::newRow("never enlarged") << QSize(3840, 2160) << QSize(320, 240);
        QTest::newRow("exactly the size") << QSize(320, 240) << QSize(320, 240);
    }

    void fitsWithinTheMaximumSize()
    {
        QFETCH(QSize, maximum);
        QFETCH(QSize, expected);
        const QString clip = TestMedia::testPattern(320, 240, 30, 1.0);
        QVERIFY(!clip.isEmpty());
        const QImage image = FrameGrabber::grab({clip, 0.5, maximum, FrameGrabber::Tolerance::exact});
        QCOMPARE(image.size(), expected);
    }

    // The still is turned the way ffmpeg itself shows the file.
    void turnsUprightLikeFfmpeg_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("rotate %d", rotation) << rotation;
    }

    void turnsUprightLikeFfmpeg()
    {
        QFETCH(int, rotation);
        const QString clip = TestMedia::leftRedRightBlue(rotation);
        QVERIFY(!clip.isEmpty());
        // ffmpeg turns the picture itself when it writes the PNG, which makes its output the
        // reference for both size and colours.
        const QString referencePath = TestMedia::generate(
            QStringLiteral("left-red-right-blue-rotate%1-ffmpeg.png").arg(rotation),
            {QStringLiteral("-i"), clip, QStringLiteral("-frames:v"), QStringLiteral("1")});
        const QImage reference(referencePath);
        QVERIFY(!reference.isNull());

        const QImage image = FrameGrabber::grab({clip, 0.2, {}, FrameGrabber::Tolerance::exact});
        // Compared before the corners, because the points below are computed from the image's size
        // and are used on the reference too.
        QCOMPARE(image.size(), reference.size());
        // Samples sit a little inside the edges, so each point stays within the picture.
        const int inset = 10;
        for (const QPoint corner : {QPoint(inset, inset), QPoint(image.width() - inset, inset),
                                    QPoint(inset, image.height() - inset), QPoint(image.width() - inset, image.height() - inset)})
            QCOMPARE(colourAt(image, corner), colourAt(reference, corner));

        // The fit applies to the upright picture.
        const QImage small = FrameGrabber::grab({clip, 0.2, QSize(45, 45), FrameGrabber::Tolerance::exact});
        QCOMPARE(small.size(), reference.size().scaled(QSize(45, 45), Qt::KeepAspectRatio));
    }

    void grabsOffTheCallingThread()
    {
        const QString clip = TestMedia::redThenBlue();
        QVERIFY(!clip.isEmpty());
        // A box of 80 by 80 halves the 160 by 90 clip to 80 by 45, and 1.5 s lies in the middle of
        // the blue second.
        const QImage image = awaitTask(FrameGrabber::grabAsync({clip, 1.5, QSize(80, 80), FrameGrabber::Tolerance::nearest}));
        QCOMPARE(colourAtCentre(image), Colour::blue);
        QCOMPARE(image.size(), QSize(80, 45));
    }

    void unreadableFileGivesNothing_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(m_dir.path());
        QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.mp4"));
        QTest::newRow("garbage") << TestFiles::write(dir, QStringLiteral("garbage.mp4"), QByteArray(4096, '\x5a'));
        QTest::newRow("empty") << TestFiles::write(dir, QStringLiteral("empty.mp4"), QByteArray());
        QTest::newRow("folder") << m_dir.path();
        QTest::newRow("text, not a video") << TestFiles::write(dir, QStringLiteral("text.txt"), "hello");
    }

    void unreadableFileGivesNothing()
    {
        QFETCH(QString, path);
        // Nearest is tried as well because it is the forgiving mode: its fallback to the last
        // frame must not produce a picture where there is none.
        for (const auto tolerance : {FrameGrabber::Tolerance::exact, FrameGrabber::Tolerance::nearest})
            QVERIFY(FrameGrabber::grab({path, 0.0, {}, tolerance}).isNull());
    }

    void readsNoOtherResources_data()
    {
        // Supplies the rows, including the asPlaylist column fetched below.
        ContactTrap::addBaitRows();
    }

    void readsNoOtherResources()
    {
        QFETCH(bool, asPlaylist);
        ContactTrap trap;
        // A trap that is not listening could not notice a contact, and the test would pass without
        // proving anything.
        QVERIFY(trap.isListening());
        const QString path = trap.bait(asPlaylist, QDir(m_dir.path()));
        bool contacted = false;
        const QImage image = trap.run([path] { return FrameGrabber::grab({path, 0.0, {}, FrameGrabber::Tolerance::nearest}); },
                                      contacted);
        QVERIFY(!contacted);
        QVERIFY(image.isNull());
    }
};

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(tst_FrameGrabber)
#include "tst_FrameGrabber.moc"
