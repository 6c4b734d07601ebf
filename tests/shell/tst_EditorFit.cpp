#include "shell/EditorFit.h"

#include <QtTest>

// The editor card's preview gives way to its controls: full 16:9 where the card is tall, lower
// where the controls need the height, none where it would be a sliver.
class tst_EditorFit : public QObject
{
    Q_OBJECT

private slots:
    void previewHeight_data()
    {
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("controls");
        QTest::addColumn<qreal>("widest");
        QTest::addColumn<qreal>("preview");
        // A 652 wide preview is 366.75 high at 16:9.
        QTest::newRow("tall: the full preview") << 800.0 << 290.0 << 366.75 << 366.75;
        QTest::newRow("1280 x 720: the preview gives way") << 397.0 << 290.0 << 366.75 << 107.0;
        QTest::newRow("just the least preview") << 338.0 << 290.0 << 366.75 << 48.0;
        QTest::newRow("960 x 540: a sliver gives way entirely") << 257.0 << 242.0 << 366.75 << 0.0;
        QTest::newRow("short of the controls: none") << 200.0 << 290.0 << 366.75 << 0.0;
    }

    void previewHeight()
    {
        QFETCH(qreal, available);
        QFETCH(qreal, controls);
        QFETCH(qreal, widest);
        QFETCH(qreal, preview);
        const qreal got = EditorFit::previewHeight(available, controls, widest);
        QCOMPARE(got, std::floor(preview));
        // The controls keep what they want whenever the preview shows.
        if (got > 0)
            QVERIFY(available - got >= controls);
    }
};

QTEST_GUILESS_MAIN(tst_EditorFit)
#include "tst_EditorFit.moc"
