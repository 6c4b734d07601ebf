/*
 * Checks the dock's pure geometry as a table of exact rectangles, then the small state objects
 * beside it. Each test slot with a partner ending in _data runs once per row of that table,
 * fetching its columns by name, so column names and types must agree between the two. Most
 * expected numbers follow from one margin rule, which has its own table further down: a change to
 * that rule moves the frame rows too. The last two tests need no table and check signal counts and
 * a new builder's starting values.
 */
#include "dock/DockEdge.h"
#include "dock/DockGeometry.h"
#include "dock/DockUIState.h"
#include "dock/PlaylistBuilderState.h"

#include <QSignalSpy>
#include <QtTest>

// The dock panel's frame along each edge, the margin's rounding, and the stored edge.
class TestDockGeometry : public QObject
{
    Q_OBJECT

private slots:
    void panelFrame_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QMargins>("insets");
        QTest::addColumn<QRect>("frame");

        // Insets are (left, top, right, bottom).
        const QRect laptop(0, 0, 1440, 900);
        // With these insets the work area is 805 high: 900 - 25 - 70. The margin is 6 percent of
        // the length along the edge, so 48.3 becomes 48, the panel starts at 25 + 48 = 73 and is
        // 805 - 2 * 48 = 709 high.
        const QMargins barAndDock(0, 25, 0, 70);
        QTest::newRow("left, margin 48 from 48.3") << "left" << laptop << barAndDock << QRect(0, 73, 530, 709);
        QTest::newRow("right") << "right" << laptop << barAndDock << QRect(910, 73, 530, 709);
        // Along the top and bottom the margin comes from the width instead: 1440 gives 86.4, so 86
        // is taken off both ends and 1268 remains. Across the edge the panel touches the work area
        // with no margin.
        QTest::newRow("top, margin 86 from 86.4") << "top" << laptop << barAndDock << QRect(86, 25, 1268, 300);
        QTest::newRow("bottom") << "bottom" << laptop << barAndDock << QRect(86, 530, 1268, 300);

        const QRect wide(0, 0, 2560, 1440);
        const QMargins barOnly(0, 25, 0, 0);
        QTest::newRow("left, margin 85 from 84.9") << "left" << wide << barOnly << QRect(0, 110, 530, 1245);
        // 6 percent of 2560 is 153.6, above the cap, so the width is 2560 - 2 * 96 = 2368.
        QTest::newRow("top, margin capped at 96") << "top" << wide << barOnly << QRect(96, 25, 2368, 300);

        // A display that does not start at the origin keeps its offset.
        const QRect secondDisplay(1920, 0, 1920, 1080);
        QTest::newRow("right on a display to the right") << "right" << secondDisplay << QMargins() << QRect(3310, 65, 530, 950);
        // The inset shortens the length before the margin is taken: 1080 - 30 = 1050 gives 63, so
        // the top is 30 + 63 = 93.
        QTest::newRow("right under a 30 px strut") << "right" << secondDisplay << QMargins(0, 30, 0, 0)
                                                   << QRect(3310, 93, 530, 924);
        QTest::newRow("left beside a side panel") << "left" << secondDisplay << QMargins(48, 0, 0, 0)
                                                  << QRect(1968, 65, 530, 950);
    }

    void panelFrame()
    {
        QFETCH(QString, edge);
        QFETCH(QRect, screen);
        QFETCH(QMargins, insets);
        QFETCH(QRect, frame);
        // The lookup's result is dereferenced unchecked, so the edge column may hold only names
        // that fromRawValue accepts.
        QCOMPARE(DockGeometry::panelFrame(*DockEdges::fromRawValue(edge), screen, insets), frame);
    }

    // The preview and browse panels: their designed size centred on the display where it fits the
    // work area, else no larger than the work area and moved into it.
    void fittedPanelFrame_data()
    {
        QTest::addColumn<QSize>("designed");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("frame");

        const QSize preview(1040, 1040);
        // Centring leaves (1080 - 955) / 2 = 62.5 above the panel, which rounds up to 63.
        QTest::newRow("1920 x 1080 keeps the designed size") << QSize(1040, 955) << QRect(0, 0, 1920, 1080)
                                                             << QRect(0, 0, 1920, 1080) << QRect(440, 63, 1040, 955);
        QTest::newRow("960 x 540 takes the whole width") << QSize(1040, 500) << QRect(0, 0, 960, 540)
                                                         << QRect(0, 0, 960, 540) << QRect(0, 20, 960, 500);
        QTest::newRow("1280 x 720") << QSize(1040, 680) << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 720)
                                    << QRect(120, 20, 1040, 680);
        // Centred on the display the top would be 20, under the top panel. The height of 680 just
        // fits the work area, so the frame only moves down to 40.
        QTest::newRow("under a 40 high top panel it moves down") << QSize(1040, 680) << QRect(0, 0, 1280, 720)
                                                                 << QRect(0, 40, 1280, 680) << QRect(120, 40, 1040, 680);
        // The width shrinks from 1040 to 966. Centring on the display would put the left side at
        // 200, so it is moved to 400, while the top stays centred on the full 768.
        QTest::newRow("beside a 400 wide side panel it shrinks") << QSize(1040, 500) << QRect(0, 0, 1366, 768)
                                                                 << QRect(400, 0, 966, 768) << QRect(400, 134, 966, 500);
        QTest::newRow("a display to the right keeps its offset")
            << QSize(1040, 500) << QRect(1920, 0, 960, 540) << QRect(1920, 0, 960, 540) << QRect(1920, 20, 960, 500);
        QTest::newRow("an unknown work area is the screen") << preview << QRect(0, 0, 960, 540) << QRect()
                                                            << QRect(0, 0, 960, 540);
        // Only the overlap of work area and screen counts, here 960 x 510 from y 30. The preview
        // is larger both ways and fills it.
        QTest::newRow("a work area beyond the screen counts only on it")
            << preview << QRect(0, 0, 960, 540) << QRect(-100, 30, 2000, 2000) << QRect(0, 30, 960, 510);
    }

    void fittedPanelFrame()
    {
        QFETCH(QSize, designed);
        QFETCH(QRect, screen);
        QFETCH(QRect, workArea);
        QFETCH(QRect, frame);
        QCOMPARE(DockGeometry::fittedPanelFrame(designed, screen, workArea), frame);
    }

    // The part of a panel clear of the strip, on each edge; the strip's area is given in the
    // panel's own coordinates, as the panel keeps it clear.
    void cardRoom_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QRect>("keptClear");
        QTest::addColumn<QRect>("room");

        const QSize small(960, 500);
        // The strip ends at 28 + 290 = 318. With the gap of 16 passed by the test, the room starts
        // at 334 and keeps 960 - 334 = 626.
        QTest::newRow("left") << "left" << small << QRect(28, 0, 290, 500) << QRect(334, 0, 626, 500);
        QTest::newRow("right") << "right" << small << QRect(642, 0, 290, 500) << QRect(0, 0, 626, 500);
        QTest::newRow("top") << "top" << small << QRect(0, 8, 960, 200) << QRect(0, 224, 960, 276);
        QTest::newRow("bottom") << "bottom" << small << QRect(0, 292, 960, 200) << QRect(0, 0, 960, 276);
        QTest::newRow("nothing kept clear: the whole panel") << "left" << small << QRect() << QRect(0, 0, 960, 500);
        // The strip ends at -412 + 290 = -122, so even with the gap it does not reach the panel.
        QTest::newRow("a strip beyond the panel leaves it whole")
            << "left" << QSize(1040, 955) << QRect(-412, 0, 290, 955) << QRect(0, 0, 1040, 955);
        QTest::newRow("a strip over the whole panel leaves no room")
            << "left" << small << QRect(0, 0, 960, 500) << QRect();
    }

    void cardRoom()
    {
        QFETCH(QString, edge);
        QFETCH(QSize, panel);
        QFETCH(QRect, keptClear);
        QFETCH(QRect, room);
        // An empty result must equal a default QRect exactly, since the whole rectangle is
        // compared and not just its emptiness.
        QCOMPARE(DockGeometry::cardRoom(*DockEdges::fromRawValue(edge), panel, keptClear, 16), room);
    }

    void marginRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("margin");
        // Rounding half to even would give 64 and 40 for the first two.
        QTest::newRow("1075 from 64.5") << 1075 << 65;
        QTest::newRow("675 from 40.5") << 675 << 41;
        // 85.5 goes to 86 under either rounding rule; the two rows above are the ones that tell
        // them apart.
        QTest::newRow("1425 from 85.5") << 1425 << 86;
        QTest::newRow("667 from 40.02") << 667 << 40;
        // These last rows pin the limits: 36 is raised to 40 and 97.02 is cut to 96.
        QTest::newRow("600 from 36") << 600 << 40;
        QTest::newRow("1617 from 97.02") << 1617 << 96;
    }

    void marginRoundsHalvesAwayFromZero()
    {
        QFETCH(int, length);
        QFETCH(int, margin);
        QCOMPARE(DockGeometry::margin(length), margin);
    }

    void bandThickness()
    {
        // The thickness is a width on the left and right edges and a height on the top and bottom,
        // the same 530 and 300 as in the frame rows.
        QCOMPARE(DockGeometry::bandThickness(DockEdge::left), 530);
        QCOMPARE(DockGeometry::bandThickness(DockEdge::right), 530);
        QCOMPARE(DockGeometry::bandThickness(DockEdge::top), 300);
        QCOMPARE(DockGeometry::bandThickness(DockEdge::bottom), 300);
    }

    // Views and the controller act on every assignment, an equal one too.
    void everyAssignmentIsAnnounced()
    {
        DockUIState state(DockEdge::left);
        QSignalSpy edge(&state, &DockUIState::edgeChanged);
        QSignalSpy playlist(&state, &DockUIState::selectedPlaylistIdChanged);
        QSignalSpy builder(&state, &DockUIState::builderChanged);
        QSignalSpy adjust(&state, &DockUIState::adjustChanged);
        // The state already holds left, so a setter that skipped equal values would leave the
        // count at 0 rather than 2.
        state.setEdge(DockEdge::left);
        state.setEdge(DockEdge::left);
        state.setSelectedPlaylistId(std::nullopt);
        state.setBuilder(std::nullopt);
        state.setAdjust(nullptr);
        QCOMPARE(edge.count(), 2);
        QCOMPARE(playlist.count(), 1);
        QCOMPARE(builder.count(), 1);
        QCOMPARE(adjust.count(), 1);
        // Names are matched by exact case: the capitalised one is ignored without a signal, and
        // the lower-case one changes the edge.
        state.chooseEdge(QStringLiteral("Bottom"));
        QCOMPARE(edge.count(), 2);
        state.chooseEdge(QStringLiteral("bottom"));
        QCOMPARE(state.edge(), DockEdge::bottom);
    }

    void newBuilderHoldsItsSeedAlone()
    {
        const PlaylistItem seed{PlaylistItemKind::loop, QStringLiteral("ocean-calm"), QStringLiteral("Ocean")};
        const PlaylistBuilderState seeded = PlaylistBuilderState::newPlaylist(seed);
        // The seed must be the only item, compared by value; without a seed the list starts empty.
        QCOMPARE(seeded.items, QList<PlaylistItem>{seed});
        QCOMPARE(seeded.name, QStringLiteral("New Playlist"));
        QCOMPARE(seeded.frequencyMinutes, 5);
        // No editingId marks the builder as one for a new playlist rather than an existing one.
        QVERIFY(!seeded.shuffle && !seeded.crossfade && !seeded.editingId);
        QVERIFY(PlaylistBuilderState::newPlaylist(std::nullopt).items.isEmpty());
    }
};

// Rectangles, margins and signals need no GUI application, so this main creates only a
// QCoreApplication and the tests run without a display.
QTEST_GUILESS_MAIN(TestDockGeometry)
#include "tst_DockGeometry.moc"
