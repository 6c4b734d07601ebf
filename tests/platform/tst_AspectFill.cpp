// Filling a display with a video: the part of the video shown, and the size it is drawn at.
#include "platform/media/AspectFill.h"

#include <QTest>

// Both tests are plain tables of sizes. sourceRect() picks the part of the video to show, in video
// pixels, and drawSize() the size to draw it at.
class tst_AspectFill : public QObject
{
    Q_OBJECT

private slots:
    void cropsEvenlyToTheTargetsShape_data()
    {
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<QRectF>("shown");
        QTest::newRow("same shape") << QSizeF(1920, 1080) << QSizeF(3840, 2160) << QRectF(0, 0, 1920, 1080);
        QTest::newRow("wider source") << QSizeF(2000, 1000) << QSizeF(1000, 1000) << QRectF(500, 0, 1000, 1000);
        // The full width is kept and the height becomes 1080 * 1080 / 1920 = 607.5, with 656.25
        // cut off above and below.
        QTest::newRow("taller source") << QSizeF(1080, 1920) << QSizeF(1920, 1080)
                                       << QRectF(0, (1920 - 607.5) / 2, 1080, 607.5);
        // An empty target has no shape to crop to, so the whole video is shown.
        QTest::newRow("empty target") << QSizeF(640, 480) << QSizeF() << QRectF(0, 0, 640, 480);
    }
    void cropsEvenlyToTheTargetsShape()
    {
        QFETCH(QSizeF, source);
        QFETCH(QSizeF, target);
        QFETCH(QRectF, shown);
        QCOMPARE(AspectFill::sourceRect(source, target), shown);
    }

    void drawsEnlargedVideosAtHalfSize_data()
    {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("1080p on 2160p") << QSize(1920, 1080) << QSize(3840, 2160) << QSize(1920, 1080);
        // Filling needs a scale of 3, but the size drawn is still half the display, not the
        // video's own 1280x720.
        QTest::newRow("720p on 2160p: never more than doubled") << QSize(1280, 720) << QSize(3840, 2160)
                                                                << QSize(1920, 1080);
        QTest::newRow("odd display rounds up") << QSize(640, 360) << QSize(2561, 1441) << QSize(1281, 721);
        // Width needs a scale of about 3.56 and height 0.5625. Filling takes the larger, which is
        // above 2, so half the display is drawn.
        QTest::newRow("filled by height") << QSize(1080, 1920) << QSize(3840, 1080) << QSize(1920, 540);
        // The scale is 1.33, below 2, so the full display size is kept.
        QTest::newRow("enlarged less than twice") << QSize(1920, 1080) << QSize(2560, 1440) << QSize(2560, 1440);
        QTest::newRow("shrunk") << QSize(3840, 2160) << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("size not known yet") << QSize() << QSize(3840, 2160) << QSize(3840, 2160);
        QTest::newRow("no display") << QSize(1920, 1080) << QSize() << QSize();
    }
    void drawsEnlargedVideosAtHalfSize()
    {
        QFETCH(QSize, video);
        QFETCH(QSize, display);
        QFETCH(QSize, drawn);
        QCOMPARE(AspectFill::drawSize(video, display), drawn);
    }
};

QTEST_APPLESS_MAIN(tst_AspectFill)
#include "tst_AspectFill.moc"
