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
        const QMargins barAndDock(0, 25, 0, 70);
        QTest::newRow("left, margin 48 from 48.3") << "left" << laptop << barAndDock << QRect(0, 73, 530, 709);
        QTest::newRow("right") << "right" << laptop << barAndDock << QRect(910, 73, 530, 709);
        QTest::newRow("top, margin 86 from 86.4") << "top" << laptop << barAndDock << QRect(86, 25, 1268, 300);
        QTest::newRow("bottom") << "bottom" << laptop << barAndDock << QRect(86, 530, 1268, 300);

        const QRect wide(0, 0, 2560, 1440);
        const QMargins barOnly(0, 25, 0, 0);
        QTest::newRow("left, margin 85 from 84.9") << "left" << wide << barOnly << QRect(0, 110, 530, 1245);
        QTest::newRow("top, margin capped at 96") << "top" << wide << barOnly << QRect(96, 25, 2368, 300);

        // A display that does not start at the origin keeps its offset.
        const QRect secondDisplay(1920, 0, 1920, 1080);
        QTest::newRow("right on a display to the right") << "right" << secondDisplay << QMargins() << QRect(3310, 65, 530, 950);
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
        QCOMPARE(DockGeometry::panelFrame(*DockEdges::fromRawValue(edge), screen, insets), frame);
    }

    void marginRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("margin");
        // Rounding half to even would give 64 and 40 for the first two.
        QTest::newRow("1075 from 64.5") << 1075 << 65;
        QTest::newRow("675 from 40.5") << 675 << 41;
        QTest::newRow("1425 from 85.5") << 1425 << 86;
        QTest::newRow("667 from 40.02") << 667 << 40;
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
        state.setEdge(DockEdge::left);
        state.setEdge(DockEdge::left);
        state.setSelectedPlaylistId(std::nullopt);
        state.setBuilder(std::nullopt);
        state.setAdjust(nullptr);
        QCOMPARE(edge.count(), 2);
        QCOMPARE(playlist.count(), 1);
        QCOMPARE(builder.count(), 1);
        QCOMPARE(adjust.count(), 1);
        state.chooseEdge(QStringLiteral("Bottom"));
        QCOMPARE(edge.count(), 2);
        state.chooseEdge(QStringLiteral("bottom"));
        QCOMPARE(state.edge(), DockEdge::bottom);
    }

    void newBuilderHoldsItsSeedAlone()
    {
        const PlaylistItem seed{PlaylistItemKind::loop, QStringLiteral("ocean-calm"), QStringLiteral("Ocean")};
        const PlaylistBuilderState seeded = PlaylistBuilderState::newPlaylist(seed);
        QCOMPARE(seeded.items, QList<PlaylistItem>{seed});
        QCOMPARE(seeded.name, QStringLiteral("New Playlist"));
        QCOMPARE(seeded.frequencyMinutes, 5);
        QVERIFY(!seeded.shuffle && !seeded.crossfade && !seeded.editingId);
        QVERIFY(PlaylistBuilderState::newPlaylist(std::nullopt).items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDockGeometry)
#include "tst_DockGeometry.moc"
