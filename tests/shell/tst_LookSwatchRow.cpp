// The look grid's models: Original alone, four titled groups of four, the chosen look, clicks
// while disabled, swatches asked per whole percent and each new swatch as one row's change.
#include "catalog/Loop.h"
#include "catalog/RemoteImageStore.h"
#include "dock/AdjustLooksModel.h"
#include "editor/LookSwatchStore.h"
#include "shell/LookGroupsModel.h"
#include "shell/LookSwatchRowModel.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Milliseconds for the QTRY waits below. They poll and go on as soon as their condition holds, so
// a passing run does not spend this time.
constexpr int deadline = 60000;

// Original's list comes first, so the group at position i of groups()->looks() sits at i + 1 here.
// The row-change test relies on that offset to find a group's spy.
QList<AdjustLooksModel*> allLists(const LookSwatchRowModel& grid)
{
    return QList<AdjustLooksModel*>{grid.original()} + grid.groups()->looks();
}

QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

// Gathers across all the lists rather than stopping at the first hit, so a selection left behind
// in another list shows up as a second id and no selection at all as an empty list.
QStringList selectedIds(const LookSwatchRowModel& grid)
{
    QStringList selected;
    for (AdjustLooksModel* looks : allLists(grid)) {
        for (int row = 0; row < looks->rowCount(); ++row) {
            if (looks->index(row, 0).data(AdjustLooksModel::SelectedRole).toBool())
                selected << looks->index(row, 0).data(AdjustLooksModel::LookIdRole).toString();
        }
    }
    return selected;
}

// A grid over its own stores: renders are recorded by percent and give back what `images` holds.
struct Rig
{
    // A null thumbnail leaves the loop with `address`.
    explicit Rig(const QImage& thumbnail = {}, const QString& address = {})
        : swatches([this](const QImage&, int percent) {
            // Runs the append on the thread `swatches` lives in: directly if the render is called
            // there, otherwise queued to it. The waits in the tests read `percents` on that
            // thread, so a percent may arrive after the render function has already returned.
            QMetaObject::invokeMethod(&swatches, [this, percent] { percents << percent; });
            return images;
        })
        , store(RemoteImageStore::Dependencies{nullptr, {folder.path()}})
    {
        Loop loop;
        loop.id = QStringLiteral("aurora-drift");
        loop.title = QStringLiteral("Aurora");
        loop.thumbnailUrl = address;
        // A picture overrides `address`: it is saved as a PNG in the rig's folder and the loop
        // gets its file URL, so the base loads without a network.
        if (!thumbnail.isNull()) {
            const QString path = folder.filePath(QStringLiteral("thumb.png"));
            thumbnail.save(path);
            loop.thumbnailUrl = QUrl::fromLocalFile(path).toString();
        }
        grid = std::make_unique<LookSwatchRowModel>(loop, LookSwatchRowModel::Dependencies{&swatches, &store});
        // The testers check the models' signals and row counts through the whole test and report a
        // broken rule as a failure of the running test function.
        for (AdjustLooksModel* looks : allLists(*grid))
            testers.emplace_back(std::make_unique<QAbstractItemModelTester>(
                looks, QAbstractItemModelTester::FailureReportingMode::QtTest));
        testers.emplace_back(std::make_unique<QAbstractItemModelTester>(
            grid->groups(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    // The order of these members matters. The folder must exist before the store is built from its
    // path, and the grid, which gets pointers to both stores, must go before them. The testers
    // come last so that they are destroyed ahead of the models they watch.
    QTemporaryDir folder;
    QHash<QString, QImage> images;
    QList<int> percents;
    LookSwatchStore swatches;
    RemoteImageStore store;
    std::unique_ptr<LookSwatchRowModel> grid;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// One flat colour per picture, so reading a single pixel is enough to tell which picture a row
// holds.
QImage filled(QColor colour)
{
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class tst_LookSwatchRow : public QObject
{
    Q_OBJECT

private slots:
    void originalAloneThenFourTitledGroupsOfFour()
    {
        Rig rig;
        QCOMPARE(column(*rig.grid->original(), AdjustLooksModel::LookIdRole), QStringList{QStringLiteral("original")});
        QCOMPARE(column(*rig.grid->original(), AdjustLooksModel::ToolTipRole),
                 QStringList{QStringLiteral("No colour change")});
        QCOMPARE(column(*rig.grid->groups(), LookGroupsModel::TitleRole),
                 (QStringList{QStringLiteral("Warm"), QStringLiteral("Cool"), QStringLiteral("Bold"),
                              QStringLiteral("Muted")}));
        // Counts from 1 for Original, which stands outside the groups: 1 + 4 × 4 = 17.
        int swatches = 1;
        for (AdjustLooksModel* looks : rig.grid->groups()->looks()) {
            QCOMPARE(looks->rowCount(), 4);
            QVERIFY(!column(*looks, AdjustLooksModel::LookIdRole).contains(QStringLiteral("original")));
            // Grouped looks show their own name as tooltip, whereas Original has a text of its
            // own, checked above.
            QCOMPARE(column(*looks, AdjustLooksModel::ToolTipRole), column(*looks, AdjustLooksModel::NameRole));
            swatches += looks->rowCount();
        }
        QCOMPARE(swatches, 17);
        // Compares pointers: the role must hand out the very list object that looks() returns, not
        // an equal one.
        QCOMPARE(rig.grid->groups()->index(1, 0).data(LookGroupsModel::LooksRole).value<QObject*>(),
                 rig.grid->groups()->looks().at(1));
    }

    void chosenLook_data()
    {
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("header");
        QTest::newRow("solaris") << "solaris" << "solaris" << "Solaris";
        QTest::newRow("unknown id") << "no-such-look" << "original" << "Original";
        QTest::newRow("original") << "original" << "original" << "Original";
    }

    void chosenLook()
    {
        QFETCH(QString, lookId);
        QFETCH(QString, selected);
        QFETCH(QString, header);
        Rig rig;
        // Moves off the starting look first. A new grid is already on Original, so without this
        // step the two rows that expect it would pass even if setLookId did nothing.
        rig.grid->setLookId(QStringLiteral("ash"));
        rig.grid->setLookId(lookId);
        QCOMPARE(selectedIds(*rig.grid), QStringList{selected});
        QCOMPARE(rig.grid->lookName(), header);
    }

    void clicksChooseOnlyWhileEnabled()
    {
        Rig rig;
        // The spy sees both clicks, so the count of 0 after the first and 1 after the second shows
        // that the disabled click is dropped, not kept until the grid is enabled again.
        QSignalSpy chosen(rig.grid.get(), &LookSwatchRowModel::lookChosen);
        rig.grid->setEnabled(false);
        rig.grid->choose(QStringLiteral("ash"));
        QCOMPARE(chosen.count(), 0);
        rig.grid->setEnabled(true);
        rig.grid->choose(QStringLiteral("ash"));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("ash"));
        // The grid only announces; the window decides the look.
        QCOMPARE(rig.grid->lookId(), QStringLiteral("original"));
    }

    void swatchesPerWholePercentAndOneRowPerNewSwatch()
    {
        Rig rig(filled(Qt::red));
        // Only two of the 17 looks get a picture: Original, to show that an equal picture is no
        // change, and ash, which is replaced later.
        rig.images = {{QStringLiteral("original"), filled(Qt::red)}, {QStringLiteral("ash"), filled(Qt::gray)}};
        QTRY_VERIFY_WITH_TIMEOUT(rig.grid->hasBase(), deadline);
        QTRY_COMPARE_WITH_TIMEOUT(rig.percents, QList<int>{100}, deadline);
        // The percent is recorded while the render function is still running, so seeing it in
        // `percents` does not mean the pictures have arrived. This waits for the render itself to
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.swatches.isRendering(QStringLiteral("aurora-drift")), deadline);

        // The same whole percent asks nothing; the next one asks once.
        rig.grid->setStrength(0.996);
        // Strengths round to the nearest percent. 0.996 gives 100, which was asked already; 0.504
        // and 0.496 both give 50, so the three calls add a single render.
        rig.grid->setStrength(0.504);
        rig.grid->setStrength(0.496);
        QCOMPARE(rig.grid->askedPercent(), 50);
        QTRY_COMPARE_WITH_TIMEOUT(rig.percents, (QList<int>{100, 50}), deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.swatches.isRendering(QStringLiteral("aurora-drift")), deadline);

        // A new picture of one look changes that row alone.
        AdjustLooksModel* muted = nullptr;
        for (AdjustLooksModel* looks : rig.grid->groups()->looks()) {
            if (column(*looks, AdjustLooksModel::LookIdRole).contains(QStringLiteral("ash")))
                muted = looks;
        }
        QVERIFY(muted);
        const int ashRow = int(column(*muted, AdjustLooksModel::LookIdRole).indexOf(QStringLiteral("ash")));
        // Ash must have a swatch already, so that what follows replaces a picture and does not
        // merely fill an empty row.
        QVERIFY(muted->index(ashRow, 0).data(AdjustLooksModel::HasSwatchRole).toBool());
        QList<QSignalSpy*> spies;
        // Made after the render at 50 has ended, so its changes are not counted.
        for (AdjustLooksModel* looks : allLists(*rig.grid))
            spies << new QSignalSpy(looks, &QAbstractItemModel::dataChanged);
        const auto cleanup = qScopeGuard([&spies] { qDeleteAll(spies); });
        QSignalSpy reset(muted, &QAbstractItemModel::modelReset);
        // Ash alone gets a different picture. Original comes back with an equal red one at 30
        // percent, and its list must stay silent.
        rig.images[QStringLiteral("ash")] = filled(Qt::darkGray);
        rig.grid->setStrength(0.3);
        QTRY_COMPARE_WITH_TIMEOUT(rig.percents, (QList<int>{100, 50, 30}), deadline);
        QTRY_COMPARE_WITH_TIMEOUT(spies.at(rig.grid->groups()->looks().indexOf(muted) + 1)->count(), 1, deadline);
        int changes = 0;
        // Sums over Original and the four groups: a total of 1 means that no list other than ash's
        // announced anything.
        for (QSignalSpy* spy : spies)
            changes += int(spy->count());
        QCOMPARE(changes, 1);
        const QList<QVariant> changed = spies.at(rig.grid->groups()->looks().indexOf(muted) + 1)->at(0);
        // The first two arguments of dataChanged are the top left and bottom right index. Both on
        // ash's row means a range of exactly one row.
        QCOMPARE(changed.at(0).toModelIndex().row(), ashRow);
        QCOMPARE(changed.at(1).toModelIndex().row(), ashRow);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(muted->index(ashRow, 0).data(AdjustLooksModel::SwatchRole).value<QImage>().pixelColor(0, 0),
                 QColor(Qt::darkGray));
    }

    void nothingIsAskedWithoutAThumbnail()
    {
        // With a null image the loop keeps the address given here, which yields no picture to work
        // from.
        Rig rig({}, QStringLiteral("not a url"));
        rig.grid->setStrength(0.4);
        QVERIFY(!rig.grid->hasBase());
        // -1 stands for nothing asked yet. With a base, 0.4 would have made it 40.
        QCOMPARE(rig.grid->askedPercent(), -1);
    }
};

QTEST_MAIN(tst_LookSwatchRow)
#include "tst_LookSwatchRow.moc"
