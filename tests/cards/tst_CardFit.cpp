/*
 * Checks CardFit's size and placement arithmetic as pure geometry, with no window or scene. Each
 * test function runs once per row of its _data partner, which hands over a room, the height taken
 * below the media and the expected result. Sizes are tested apart from placement: the placed rows
 * supply a card size of their own, so a change in the sizing rules does not shift them.
 */
#include "cards/CardFit.h"

#include <QtTest>

// A card's media frame and place in the room its panel leaves it: designed where it fits, else
// smaller at the same 16:9, with what lies under the media still inside the room.
class tst_CardFit : public QObject
{
    Q_OBJECT

private slots:
    void mediaSize_data()
    {
        QTest::addColumn<QSizeF>("room");
        // The values streamed into a row must have exactly the column's type, hence 56.0: a plain
        // 56 is an int and trips QTest's type assertion at run time.
        QTest::addColumn<qreal>("below");
        QTest::addColumn<QSizeF>("media");

        // The loop card's action row takes 56 under the media, quick adjust about 210.
        QTest::newRow("1920 x 1080 keeps 880 x 495") << QSizeF(1040, 955) << 56.0 << QSizeF(880, 495);
        QTest::newRow("exactly the designed size plus margins") << QSizeF(920, 591) << 56.0 << QSizeF(880, 495);
        // The margin is 20 a side, so 626 - 40 leaves 586 of width, and 586 * 9 / 16 = 329.6
        // floors to 329. The height left, 500 - 56 - 40 = 404, would allow a wider frame, so width
        // decides.
        QTest::newRow("960 x 540 beside the strip: by its width") << QSizeF(626, 500) << 56.0 << QSizeF(586, 329);
        // Height decides here: 500 - 210 - 40 = 250 gives a width of 444.4, floored to 444. The
        // height is then taken from that floored width, 249.75 floored to 249, not from the 250
        // available.
        QTest::newRow("960 x 540 adjusting: by its height") << QSizeF(626, 500) << 210.0 << QSizeF(444, 249);
        QTest::newRow("1280 x 720 adjusting") << QSizeF(1040, 680) << 210.0 << QSizeF(764, 429);
        QTest::newRow("no room: a quarter of the designed size") << QSizeF(100, 100) << 56.0 << QSizeF(220, 123);
        // Under a strip at the bottom or top of 960 x 540 quick adjust's rows take the most.
        QTest::newRow("960 x 540 adjusting under a strip: under a quarter") << QSizeF(960, 312) << 198.0 << QSizeF(131, 73);
        // 300 - 198 - 40 = 62 gives a width of 110.2, floored to 110, which is exactly 880 / 8 and
        // still accepted.
        QTest::newRow("an eighth at the least") << QSizeF(960, 300) << 198.0 << QSizeF(110, 61);
        // The 42 left would give a width of about 74, under the limit of 110, so the result jumps
        // back up to a quarter and overflows the room.
        QTest::newRow("less than an eighth: a quarter") << QSizeF(960, 280) << 198.0 << QSizeF(220, 123);
    }

    void mediaSize()
    {
        QFETCH(QSizeF, room);
        QFETCH(qreal, below);
        QFETCH(QSizeF, media);
        const QSizeF fitted = CardFit::mediaSize(CardFit::designedMedia(), room, below);
        QCOMPARE(fitted, media);
        // Everything of the card inside the room wherever the room allows it at all.
        if (media != QSizeF(220, 123)) {
            // The quarter-size fallback is exempt because it may exceed the room. It is recognised
            // by its size alone, so a new row that really fits at 220 x 123 would skip these
            // checks too.
            QVERIFY(fitted.width() + 2 * CardFit::margin() <= room.width());
            QVERIFY(fitted.height() + below + 2 * CardFit::margin() <= room.height());
        }
        // 16:9 to the point, the height floored.
        QVERIFY(qAbs(fitted.width() * 9 / 16 - fitted.height()) < 1);
    }

    void columnWidth_data()
    {
        QTest::addColumn<QSizeF>("room");
        QTest::addColumn<qreal>("width");
        QTest::newRow("designed") << QSizeF(1040, 955) << 880.0;
        QTest::newRow("beside the strip") << QSizeF(626, 500) << 586.0;
        // 30 - 40 is negative; the width stops at zero.
        QTest::newRow("no room") << QSizeF(30, 30) << 0.0;
    }

    void columnWidth()
    {
        QFETCH(QSizeF, room);
        QFETCH(qreal, width);
        QCOMPARE(CardFit::columnWidth(880, room), width);
    }

    void columnHeight_data()
    {
        QTest::addColumn<QSizeF>("room");
        QTest::addColumn<qreal>("below");
        QTest::addColumn<qreal>("height");
        QTest::newRow("designed") << QSizeF(1040, 955) << 56.0 << 495.0;
        QTest::newRow("exactly the designed height plus margins") << QSizeF(920, 591) << 56.0 << 495.0;
        // 276.5 - 56 - 40 = 180.5, floored to 180.
        QTest::newRow("960 x 540 under a top strip") << QSizeF(960, 276.5) << 56.0 << 180.0;
        QTest::newRow("no room") << QSizeF(960, 60) << 56.0 << 0.0;
    }

    void columnHeight()
    {
        QFETCH(QSizeF, room);
        QFETCH(qreal, below);
        QFETCH(qreal, height);
        QCOMPARE(CardFit::columnHeight(495, room, below), height);
    }

    void placed_data()
    {
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<QSizeF>("panel");
        QTest::addColumn<QRectF>("room");
        QTest::addColumn<QPointF>("place");

        QTest::newRow("centred where the whole panel is room")
            << QSizeF(880, 551) << QSizeF(1040, 955) << QRectF(0, 0, 1040, 955) << QPointF(80, 202);
        QTest::newRow("an empty room is the whole panel")
            << QSizeF(880, 551) << QSizeF(1040, 955) << QRectF() << QPointF(80, 202);
        // Centring in the panel would give x = 187, under the strip, so x is pushed to the room's
        // left edge plus the margin, 334 + 20. The y of 57.5 stays unrounded.
        QTest::newRow("moved right of a left strip") << QSizeF(586, 385) << QSizeF(960, 500)
                                                     << QRectF(334, 0, 626, 500) << QPointF(354, 57.5);
        // The centred x of 230 is pulled back to 626 - 20 - 500 = 106.
        QTest::newRow("moved left of a right strip") << QSizeF(500, 385) << QSizeF(960, 500)
                                                     << QRectF(0, 0, 626, 500) << QPointF(106, 57.5);
        QTest::newRow("moved below a top strip") << QSizeF(500, 200) << QSizeF(960, 500)
                                                 << QRectF(0, 224, 960, 276) << QPointF(230, 244);
        // A 700 wide card cannot keep margins in 626, so it overhangs both sides equally: 334 +
        // (626 - 700) / 2 = 297.
        QTest::newRow("centred in the room where larger than it")
            << QSizeF(700, 300) << QSizeF(960, 500) << QRectF(334, 0, 626, 500) << QPointF(297, 100);
    }

    void placed()
    {
        QFETCH(QSizeF, card);
        QFETCH(QSizeF, panel);
        QFETCH(QRectF, room);
        QFETCH(QPointF, place);
        QCOMPARE(CardFit::placed(card, panel, room), place);
    }
};

QTEST_GUILESS_MAIN(tst_CardFit)
#include "tst_CardFit.moc"
