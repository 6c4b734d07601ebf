// The dock strip's magnification: the width rule, which tile the pointer points at, and the strip
// controller's tile model under pointer moves, glide ticks and exits.
#include "dock/DockFrameStore.h"
#include "dock/DockMagnifyModel.h"
#include "dock/DockStripController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <optional>

namespace {

// The tests write a tile's id under this role in the source list and read it back through the
// strip's tile model under the same number. It lies above Qt::UserRole, so it cannot clash with
// Qt's own roles.
constexpr int tileIdRole = Qt::UserRole + 1;

using Widths = QList<double>;
using OptDouble = std::optional<double>;
using OptInt = std::optional<int>;

// A tile list of `count` rows whose ids are "t0", "t1", ….
std::unique_ptr<QStandardItemModel> tileList(int count)
{
    // setItemRoleNames replaces the model's default names, so the list reports just these two.
    auto model = std::make_unique<QStandardItemModel>();
    model->setItemRoleNames({{tileIdRole, "tileId"}, {Qt::DisplayRole, "title"}});
    for (int i = 0; i < count; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Tile %1").arg(i));
        item->setData(QStringLiteral("t%1").arg(i), tileIdRole);
        model->appendRow(item);
    }
    return model;
}

// The controller over a tile list with a velocity the test sets.
struct Strip
{
    // Members are destroyed in reverse order: the tester goes before the tile model it watches,
    // and the controller before the list it was given as its source. Keep the list declared first.
    std::unique_ptr<QStandardItemModel> list;
    DockStripController controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
    double velocity = 0;

    explicit Strip(int count)
        : list(tileList(count))
    {
        // The tester is attached before the source is set, so it also checks the signals the tile
        // model sends while it takes up its rows. A breach of the model rules then fails the
        // running test.
        tester = std::make_unique<QAbstractItemModelTester>(controller.tiles(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        controller.setSource(list.get());
        // The lambda captures this and reads the field at each call, so a test can assign velocity
        // at any point and the next call sees the new value.
        controller.setVelocitySource([this] { return velocity; });
    }

    double width(int row) const { return controller.tiles()->data(controller.tiles()->index(row), DockStripTileModel::WidthRole).toDouble(); }
    bool label(int row) const { return controller.tiles()->data(controller.tiles()->index(row), DockStripTileModel::ShowsLabelRole).toBool(); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            controller.glideTicked();
    }
    // A pointer along a vertical strip.
    void point(double y) { controller.pointerMoved({10, y}); }
};

} // namespace

// The width rule and the frame store are tested directly, then the controller through Strip. The
// numbers share one layout: tiles are 148.5 long and start every 158.5, leaving gaps of 10, so the
// centres are 74.25, 232.75, 391.25 and so on.
class TestDockStrip : public QObject
{
    Q_OBJECT

private slots:
    void widths_data()
    {
        QTest::addColumn<Widths>("centers");
        QTest::addColumn<OptDouble>("pointer");
        QTest::addColumn<OptInt>("selected");
        QTest::addColumn<Widths>("expected");
        const Widths five{74.25, 232.75, 391.25, 549.75, 708.25};
        // The bump is 230 + 34 * (1 + cos(pi * d / 163)) / 2 for a pointer d away from the centre:
        // 264 at d = 0, 247 at 81.5 and 230 at 163, its reach.
        QTest::newRow("on a centre") << Widths{100} << OptDouble(100) << OptInt() << Widths{264};
        QTest::newRow("half the bump away") << Widths{100} << OptDouble(181.5) << OptInt() << Widths{247};
        QTest::newRow("the bump's reach") << Widths{100} << OptDouble(263) << OptInt() << Widths{230};
        QTest::newRow("no centres") << Widths{} << OptDouble(100) << OptInt(0) << Widths{};
        QTest::newRow("no pointer") << Widths{0, 1} << OptDouble() << OptInt() << Widths{230, 230};
        // With no pointer, the selected tile still has the full 264 and its direct neighbours 241.
        // At either end of the list there is just one neighbour to widen.
        QTest::newRow("selected first") << five << OptDouble() << OptInt(0) << Widths{264, 241, 230, 230, 230};
        QTest::newRow("selected middle") << five << OptDouble() << OptInt(2) << Widths{230, 241, 264, 241, 230};
        const double bump = 230 + 34 * (1 + std::cos(M_PI * 30 / 163)) / 2;
        // The pointer is at 262.75. Tile 0 is 188.5 away, out of reach, yet keeps 264 as the
        // selected one. Tile 1 is 30 away and gets about 261.2, more than its minimum of 241. Tile
        // 2 is 128.5 away and gets about 233.6 from the bump alone.
        QTest::newRow("neighbour under the pointer") << five << OptDouble(232.75 + 30) << OptInt(0)
                                                     << Widths{264, bump, 230 + 34 * (1 + std::cos(M_PI * (158.5 - 30) / 163)) / 2, 230, 230};
        // The pointer is at 392.75, so tile 1 is 160 away and its bump alone would give about
        // 230.03. The larger value wins, so the 241 beside a selected tile is a floor and is not
        // added to the bump.
        QTest::newRow("neighbour near the pointer keeps its minimum") << five << OptDouble(232.75 + 160) << OptInt(2)
                                                                      << Widths{230, 241, 264, 241, 230};
    }

    void widths()
    {
        QFETCH(Widths, centers);
        QFETCH(OptDouble, pointer);
        QFETCH(OptInt, selected);
        QFETCH(Widths, expected);
        const Widths got = DockMagnifyModel::continuousWidths(centers, pointer, selected);
        // The sizes are compared first because a failed QCOMPARE leaves the function, which keeps
        // the loop from reading past the end of the expected list.
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got.at(i) - expected.at(i)) < 1e-9, qPrintable(QStringLiteral("tile %1: %2 != %3").arg(i).arg(got.at(i)).arg(expected.at(i))));
    }

    void pointedIndex_data()
    {
        QTest::addColumn<OptDouble>("pointer");
        QTest::addColumn<int>("count");
        QTest::addColumn<OptInt>("expected");
        // 153 lies in the gap between 148.5 and 158.5, which counts as part of the tile before it.
        QTest::newRow("inside the first") << OptDouble(153) << 3 << OptInt(0);
        QTest::newRow("the second's start") << OptDouble(158.5) << 3 << OptInt(1);
        QTest::newRow("negative") << OptDouble(-1) << 3 << OptInt();
        QTest::newRow("past the end") << OptDouble(3 * 158.5 + 1) << 3 << OptInt();
        QTest::newRow("no tiles") << OptDouble(10) << 0 << OptInt();
        QTest::newRow("no pointer") << OptDouble() << 3 << OptInt();
    }

    void pointedIndex()
    {
        QFETCH(OptDouble, pointer);
        QFETCH(int, count);
        QFETCH(OptInt, expected);
        // No frame has been reported to this store, so its answers come from the even spacing of
        // 158.5 and the count alone.
        const DockFrameStore store;
        QCOMPARE(store.pointedIndex(pointer, count, true), expected);
    }

    void newestFrameWins()
    {
        DockFrameStore store;
        store.report(0, QRectF(0, 0, 230, 148.5));
        store.report(3, QRectF(0, 100, 230, 148.5));
        // 120 lies in both frames, 0 to 148.5 and 100 to 248.5, so the later report decides.
        // Reporting tile 0 again with an unchanged frame is enough to make it the newest.
        QCOMPARE(store.pointedIndex(120, 4, true), OptInt(3));
        store.report(0, QRectF(0, 0, 230, 148.5));
        QCOMPARE(store.pointedIndex(120, 4, true), OptInt(0));
        // A frame of an index past the tiles is ignored.
        QCOMPARE(store.pointedIndex(120, 1, true), OptInt(0));
        // Frame 5 covers 400 but is past a count of 2, and by even spacing two tiles end at 317,
        // so nothing is pointed at. Tile 1 has no frame of its own, so its centre below comes from
        // the spacing.
        store.report(5, QRectF(0, 0, 10, 500));
        QCOMPARE(store.pointedIndex(400, 2, true), OptInt());
        QCOMPARE(store.centers(2, true), (Widths{74.25, 74.25 + 158.5}));
    }

    void pointerMagnifiesAndLabels()
    {
        Strip strip(5);
        // The spy starts after the strip is set up and is read before the selection changes, so it
        // holds just the changes of the one pointer move. Tile 1 is 158.5 away, barely within the
        // reach of 163.
        QSignalSpy changes(strip.controller.tiles(), &QAbstractItemModel::dataChanged);
        strip.point(74.25);
        QCOMPARE(strip.width(0), 264.0);
        QVERIFY(strip.label(0));
        QCOMPARE(strip.width(3), 230.0);
        // Only rows in the bump's reach were reported.
        for (const QList<QVariant>& change : changes)
            QVERIFY(change.at(1).toModelIndex().row() <= 1);
        strip.controller.setSelectedId(QStringLiteral("t3"));
        QCOMPARE(strip.width(3), 264.0);
        QCOMPARE(strip.width(4), 241.0);
        // An id that matches no tile acts as no selection, and row 3 is too far from the pointer
        // to keep any width.
        strip.controller.setSelectedId(QStringLiteral("nowhere"));
        QCOMPARE(strip.width(3), 230.0);

        // The label goes at a velocity of 150 and is back at 149. The pointer arrived while the
        // strip was at rest, so it stays live through both ticks.
        strip.velocity = 150;
        strip.ticks(1);
        QVERIFY(!strip.label(0));
        strip.velocity = 149;
        strip.ticks(1);
        QVERIFY(strip.label(0));
    }

    void fastGlideParksThePointer()
    {
        Strip strip(5);
        // A move that arrives at a velocity of 60 is parked: it magnifies nothing for three ticks
        // and takes effect on the fourth.
        strip.velocity = 60;
        strip.point(74.25);
        strip.ticks(3);
        QCOMPARE(strip.width(0), 230.0);
        QVERIFY(!strip.controller.hasPointer());
        strip.ticks(1);
        QCOMPARE(strip.width(0), 264.0);
        QCOMPARE(strip.controller.pointerOffset(), OptDouble(74.25));
        // Slow enough for the label.
        QVERIFY(strip.label(0));

        // Leaving the strip clears the live pointer and the pending one alike. The four ticks that
        // follow would otherwise be enough to bring a parked pointer back.
        strip.controller.pointerExited();
        QVERIFY(!strip.controller.hasPointer());
        QVERIFY(!strip.controller.frameStore().pendingPointer);
        strip.ticks(4);
        QCOMPARE(strip.width(0), 230.0);
    }

    void liveMoveReplacesTheParkedPointer()
    {
        Strip strip(5);
        strip.velocity = 60;
        strip.point(100);
        strip.ticks(4);
        QCOMPARE(strip.controller.pointerOffset(), OptDouble(100));
        // 59 is just under the parking limit, so this move counts at once. The four further ticks
        // check that the earlier position of 100 does not return over it.
        strip.velocity = 59;
        strip.point(400);
        QCOMPARE(strip.controller.pointerOffset(), OptDouble(400));
        strip.ticks(4);
        QCOMPARE(strip.controller.pointerOffset(), OptDouble(400));
        QVERIFY(strip.label(2));
        QCOMPARE(strip.width(2), DockMagnifyModel::continuousWidths({391.25}, 400, {}).at(0));
    }

    void rowsFollowTheTileList()
    {
        Strip strip(3);
        strip.point(74.25 + 158.5 * 2);
        QVERIFY(strip.label(2));
        // Two tiles end at 317 and the pointer stays at 391.25, so no row is pointed at. Inserting
        // a row later puts a third tile under it again without a new move.
        strip.list->removeRow(0);
        QCOMPARE(strip.controller.tiles()->rowCount(), 2);
        // The pointer now lies past the last tile.
        QVERIFY(!strip.label(1));
        auto* item = new QStandardItem(QStringLiteral("New"));
        item->setData(QStringLiteral("new"), tileIdRole);
        strip.list->insertRow(0, item);
        QCOMPARE(strip.controller.tiles()->rowCount(), 3);
        QVERIFY(strip.label(2));
        // The tile model passes the source's own roles through beside those it adds, such as
        // width.
        QCOMPARE(strip.controller.tiles()->data(strip.controller.tiles()->index(0), tileIdRole).toString(), QStringLiteral("new"));
        QVERIFY(strip.controller.tiles()->roleNames().values().contains("width"));
        strip.list->clear();
        QCOMPARE(strip.controller.tiles()->rowCount(), 0);
    }
};

// No window is shown here, so the test runs on a QCoreApplication. A case that needs a window or a
// font would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestDockStrip)
#include "tst_DockStrip.moc"
