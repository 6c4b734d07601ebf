// The dock's tile list over the application's real play paths: the on-mark of an imported video
// follows what the displays play and what is stored for them.
#include "dock/DockTileFakes.h"
#include "dock/DockTileList.h"
#include "dock/DockTileSources.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/core/UserDefaults.h"
#include "support/PlayPathsRig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DockTileFakes;

class TestDockTilesOverPlayPaths : public QObject
{
    Q_OBJECT

private slots:
    // The real play paths: a video played on every display lights its tile; stopping one display
    // leaves it lit by the other; stopping both turns it off; the other tiles stay as they were.
    void aPlayedVideoIsOnUntilItsDisplaysStop()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{{"ocean", "Ocean", true}}, {FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)),
                                                                             FakeScreenSource::display(2, QRect(1920, 0, 1920, 1080))});
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        DockUIState ui(DockEdge::left);
        LibrarySelectionModel selection(defaults);
        DockTileSources sources;
        sources.catalog = rig.catalog.catalog.get();
        sources.cache = &rig.cache();
        sources.engine = &rig.eng();
        sources.playlists = rig.playlists.get();
        sources.editPlayback = &rig.editPlayback;
        sources.storedAssignment = [&rig](quint32 display) { return rig.delegate->storedAssignment(display); };
        const UserVideo clip = video("clip.mp4");
        DockTileList::Dependencies deps;
        deps.uiState = &ui;
        deps.selection = &selection;
        deps.inputs = [&] {
            DockTileInputs inputs = sources.gather();
            inputs.videos = {clip};
            return inputs;
        };
        DockTileList list(deps);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sources.watch(list);
        const auto tileIsOn = [&list](int row) { return list.index(row).data(DockTileList::OnRole).toBool(); };
        QTRY_VERIFY_WITH_TIMEOUT(!list.recomputePending(), 60000);
        QCOMPARE(list.rowCount(), 4);
        QVERIFY(!tileIsOn(0));

        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        rig.delegate->playCustomWallpaper(clip.fileURL);
        QTRY_VERIFY_WITH_TIMEOUT(tileIsOn(0), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!list.recomputePending(), 60000);
        for (const QList<QVariant>& change : changed)
            QCOMPARE(change.at(0).toModelIndex().row(), 0);

        changed.clear();
        rig.delegate->stopLoop(2, QStringLiteral("removed"));
        QTRY_VERIFY_WITH_TIMEOUT(!list.recomputePending(), 60000);
        QVERIFY(tileIsOn(0));
        rig.delegate->stopLoop(1, QStringLiteral("removed"));
        QTRY_VERIFY_WITH_TIMEOUT(!tileIsOn(0), 60000);
        for (const QList<QVariant>& change : changed)
            QCOMPARE(change.at(0).toModelIndex().row(), 0);
        for (int row = 1; row < list.rowCount(); ++row)
            QVERIFY(!tileIsOn(row));
    }

};

QTEST_MAIN(TestDockTilesOverPlayPaths)
#include "tst_DockTilesOverPlayPaths.moc"
