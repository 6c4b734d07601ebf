// Where a control's tool tip goes: clear of the control and of the popover it keeps open (or the
// popover its row lies in), on the screen and off the part of the panel that draws nothing, on the
// nearest side with room.
#include "theme/ToolTipPlacement.h"

#include <QtTest>

using Side = ToolTipPlacement::Side;
using Sides = QList<Side>;

// Registers the list with Qt's meta-type system, through which addColumn() and QFETCH store the
// column and check its type.
Q_DECLARE_METATYPE(Sides)

class TestToolTipPlacement : public QObject
{
    Q_OBJECT

private slots:
    // The expected points assume the 80 by 24 tip that place() uses and a gap of 4. Above the
    // button, x is its centre 122 less half the tip, 82, and y is 300 - 4 - 24 = 272.
    void place_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QRectF>("keepClear");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("undrawn");
        QTest::addColumn<Sides>("order");
        QTest::addColumn<QPointF>("expected");
        // False for the rows where no side has room. The tip may then cover the control, but must
        // still lie on the screen and off the undrawn part.
        QTest::addColumn<bool>("clear");
        const QRectF screen(0, 0, 1000, 600);
        const QRectF button(100, 300, 44, 44);
        // A popover over the button, 56 up from its bottom edge.
        const QRectF popoverAbove(50, 100, 144, 188);
        const QRectF popover(100, 100, 234, 160);
        const Sides above = ToolTipPlacement::aboveFirst;
        const Sides beside = ToolTipPlacement::besideFirst;
        QTest::newRow("nothing open: above, centred") << button << QRectF() << screen << QRectF() << above << QPointF(82, 272) << true;
        // At y 272 the tip would reach down to 296 and cover the popover, which ends at 288. Below
        // the button it starts at 344 + 4 = 348.
        QTest::newRow("popover above: below the button") << button << popoverAbove << screen << QRectF() << above << QPointF(82, 348) << true;
        QTest::newRow("popover above, no room below: above the popover")
            << button << popoverAbove << QRectF(0, 0, 1000, 360) << QRectF() << above << QPointF(82, 72) << true;
        // Above the popover the tip would start at 72, over the screen's top at 80. It goes to the
        // popover's right edge plus the gap, 194 + 4 = 198, centred on the button's height.
        QTest::newRow("popover above, no room below nor above it: beside it")
            << button << popoverAbove << QRectF(0, 80, 1000, 280) << QRectF() << above << QPointF(198, 310) << true;
        // The distance is measured from the popover's right edge, 334, and not from the row's,
        // while the height still follows the row.
        QTest::newRow("row in a popover: beside it") << QRectF(300, 200, 24, 24) << popover << screen << QRectF() << beside << QPointF(338, 200) << true;
        QTest::newRow("row in a popover by the screen's right edge: left of it")
            << QRectF(300, 200, 24, 24) << popover << QRectF(0, 0, 400, 600) << QRectF() << beside << QPointF(16, 200) << true;
        // Right would end at 418, past the screen's 370, and left would start at 16, before its
        // 50.
        QTest::newRow("row in a popover, nowhere beside: above it")
            << QRectF(300, 200, 24, 24) << popover << QRectF(50, 0, 320, 600) << QRectF() << beside << QPointF(272, 72) << true;
        QTest::newRow("last row in a popover: beside first")
            << QRectF(300, 226, 24, 24) << popover << screen << QRectF() << beside << QPointF(338, 226) << true;
        // Just below the row the tip would start at 254, still inside the popover that ends at
        // 260, so it moves above the whole popover.
        QTest::newRow("last row in a popover: above first")
            << QRectF(300, 226, 24, 24) << popover << screen << QRectF() << above << QPointF(272, 72) << true;
        // Centring would give x = 22 - 40 = -18. Sliding along the side keeps the tip above the
        // control instead of changing sides.
        QTest::newRow("by the screen's left edge: slid right") << QRectF(0, 300, 44, 44) << QRectF() << screen << QRectF() << above << QPointF(0, 272) << true;
        QTest::newRow("by the screen's top: below") << QRectF(100, 10, 44, 44) << QRectF() << screen << QRectF() << above << QPointF(82, 58) << true;
        // Centring gives 1912, which is slid to this screen's left edge at 1920 and not to 0.
        QTest::newRow("a screen not at the origin") << QRectF(1930, 300, 44, 44) << QRectF() << QRectF(1920, 0, 1000, 600) << QRectF() << above
                                                    << QPointF(1920, 272) << true;
        // Above would be y -18, which is pushed to 0. The tip then overlaps the control, hence
        // false.
        QTest::newRow("no room anywhere: the first side, pushed onto the screen")
            << QRectF(30, 10, 44, 44) << QRectF() << QRectF(0, 0, 100, 60) << QRectF() << above << QPointF(12, 0) << false;

        // The strip a panel leaves to the windows beneath it draws no tip: the tip flips.
        const QRectF stripBelow(0, 350, 1000, 250);
        QTest::newRow("popover above, the strip below: above the popover")
            << button << popoverAbove << screen << stripBelow << above << QPointF(82, 72) << true;
        // Below would span 58 to 82 and run into the strip that starts at 60, and above is off the
        // screen.
        QTest::newRow("by the screen's top, the strip below: beside the control")
            << QRectF(100, 10, 44, 44) << QRectF() << screen << QRectF(0, 60, 1000, 540) << above << QPointF(148, 20) << true;
        QTest::newRow("popover above, the strip below and no room above: beside the popover")
            << button << popoverAbove << QRectF(0, 80, 1000, 520) << stripBelow << above << QPointF(198, 310) << true;
        QTest::newRow("row in a popover, the strip on the right: left of it")
            << QRectF(300, 200, 24, 24) << popover << screen << QRectF(330, 0, 670, 600) << beside << QPointF(16, 200) << true;
        // Above, the tip would start at x 82, inside the strip that ends at 90, and below is off
        // the screen. On the right, y 310 would end at 334, so it slides up to 306 to fit the
        // screen's bottom at 330.
        QTest::newRow("the strip on the left: right of the control")
            << QRectF(100, 300, 44, 44) << QRectF() << QRectF(0, 0, 1000, 330) << QRectF(0, 0, 90, 600) << above
            << QPointF(148, 306) << true;
        // The tip ends flush with the screen's bottom, 36 + 24 = 60, and covers part of the
        // control.
        QTest::newRow("no room anywhere: the first side pushed off the strip")
            << QRectF(30, 10, 44, 44) << QRectF() << QRectF(0, 0, 100, 60) << QRectF(0, 0, 100, 20) << above << QPointF(12, 36)
            << false;
    }

    void place()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QRectF, keepClear);
        QFETCH(QRectF, screen);
        QFETCH(QRectF, undrawn);
        QFETCH(Sides, order);
        QFETCH(QPointF, expected);
        QFETCH(bool, clear);
        const QSizeF tip(80, 24);
        const QPointF got = ToolTipPlacement::place(tip, anchor, keepClear, {screen, undrawn}, order);
        QCOMPARE(got, expected);
        const QRectF shown(got, tip);
        // These two hold for every row, even those without room. An empty undrawn area intersects
        // nothing, so rows without a strip pass the second check.
        QVERIFY(screen.contains(shown));
        QVERIFY(!shown.intersects(undrawn));
        if (clear) {
            // Rectangles that merely touch do not intersect in Qt. The exact gap is pinned by the
            // expected point, not by these checks.
            QVERIFY(!shown.intersects(anchor));
            QVERIFY(keepClear.isEmpty() || !shown.intersects(keepClear));
        }
    }
};

// place() is plain geometry on rectangles, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestToolTipPlacement)
#include "tst_ToolTipPlacement.moc"
