// Doubling a picture with fixed bilinear weights: the weights, the edges, odd target sizes and the
// fourth byte, on widths that exercise both the vector and the scalar path.
#include "platform/media/BilinearDoubler.h"

#include <QTest>

namespace {

// A picture whose red channel rises by `step` per column and green by `step` per row, with the
// fourth byte left at 0 as mpv may leave it.
QImage ramps(QSize size, int step)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = quint32(((x * step) & 0xFF) << 16 | ((y * step) & 0xFF) << 8 | 0x40);
    }
    return image;
}

// The exact weights: ¾ of the source pixel the output pixel lies in, ¼ of the neighbour on its side.
double expected(int out, int length, int step)
{
    const int source = out / 2;
    const int neighbour = std::clamp(out % 2 == 0 ? source - 1 : source + 1, 0, length - 1);
    return 0.75 * ((source * step) & 0xFF) + 0.25 * ((neighbour * step) & 0xFF);
}

} // namespace

class tst_BilinearDoubler : public QObject
{
    Q_OBJECT

private slots:
    void weightsEdgesAndOddSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("vector widths") << QSize(16, 6) << QSize(32, 12);
        QTest::newRow("scalar tail") << QSize(7, 5) << QSize(14, 10);
        QTest::newRow("odd target drops the last column and row") << QSize(9, 5) << QSize(17, 9);
        QTest::newRow("one pixel") << QSize(1, 1) << QSize(2, 2);
    }
    void weightsEdgesAndOddSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        constexpr int step = 20;
        const QImage picture = ramps(source, step);
        // A guard column and row beyond the target must stay untouched.
        QImage canvas(target + QSize(1, 1), QImage::Format_RGB32);
        canvas.fill(0x12345678u);
        const quint32 guard = *reinterpret_cast<const quint32*>(canvas.constBits());
        QImage out(canvas.bits(), target.width(), target.height(), canvas.bytesPerLine(), QImage::Format_RGB32);
        BilinearDoubler::apply(picture, out);

        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const quint32 pixel = reinterpret_cast<const quint32*>(canvas.constScanLine(y))[x];
                const QString where = QStringLiteral("at %1,%2").arg(x).arg(y);
                QVERIFY2((pixel >> 24) == 0xFF, qPrintable(where));
                // Two rounded averages: within one level of the exact weights.
                QVERIFY2(std::abs(int((pixel >> 16) & 0xFF) - expected(x, source.width(), step)) <= 1.0,
                         qPrintable(where + QStringLiteral(" red %1").arg((pixel >> 16) & 0xFF)));
                QVERIFY2(std::abs(int((pixel >> 8) & 0xFF) - expected(y, source.height(), step)) <= 1.0,
                         qPrintable(where + QStringLiteral(" green %1").arg((pixel >> 8) & 0xFF)));
                QCOMPARE(pixel & 0xFF, 0x40u);
            }
            QCOMPARE(reinterpret_cast<const quint32*>(canvas.constScanLine(y))[target.width()], guard);
        }
        for (int x = 0; x <= target.width(); ++x)
            QCOMPARE(reinterpret_cast<const quint32*>(canvas.constScanLine(target.height()))[x], guard);
    }
};

QTEST_APPLESS_MAIN(tst_BilinearDoubler)
#include "tst_BilinearDoubler.moc"
