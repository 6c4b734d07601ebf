/*
 * Checks the browse panel on two levels: the columns model is called directly against a stub
 * catalog, and the real panel is opened through the dock controller and fed mouse and key events.
 * One dock, built before the first test, serves the whole run, so the panel's visibility, the
 * selection and the search text carry over from test to test. Tests that click or type therefore
 * open the panel first if it is hidden, and read the outcome from the dock's selection model. The
 * tests of picks and stale filters build their own selection over a scratch defaults file instead.
 */
#include "dock/DockFixture.h"
#include "dock/DockLibraryColumnsModel.h"
#include "dock/DockPanels.h"
#include "dock/DockViewHost.h"
#include "platform/window/DockPanel.h"
#include "platform/core/UserDefaults.h"
#include "support/CatalogStub.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using SeasonGroup = LoopCatalog::SeasonGroup;

// The id comes from the sort order, so loops with equal orders share an id. The season is left
// unset, because in the tests below the group carries its name.
Loop loop(qint64 sortOrder, bool free = false)
{
    Loop made;
    made.id = QStringLiteral("loop-%1").arg(sortOrder);
    made.sortOrder = sortOrder;
    made.free = free;
    return made;
}

} // namespace

// The browse-and-search panel: its columns' rows and picks, and the real view in its panel.
class TestDockBrowseView : public QObject
{
    Q_OBJECT

    CatalogStub m_catalog;
    // Declared before the defaults, whose path is taken from this directory while the members are
    // constructed.
    QTemporaryDir m_scratch;
    UserDefaults m_defaults{m_scratch.filePath(QStringLiteral("defaults.ini"))};
    std::unique_ptr<DockFixture> m_fixture;
    std::unique_ptr<DockController> m_dock;

    // Looked up on each call, as the panel may not exist until browse is first tapped. The result
    // is null then, and also if the panel is of another class, such as a fake.
    DockPanel* browsePanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::browse)); }
    // Delegates of repeaters are child items, not child objects: the search walks the item tree.
    static QQuickItem* findItem(QQuickItem* under, const QString& name)
    {
        // The item itself is tested before its children, depth first, so of two items with one
        // name the first in child order wins.
        if (under->objectName() == name)
            return under;
        for (QQuickItem* child : under->childItems()) {
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    // Needs a browse panel that already exists, so call openBrowse() first. The warning names the
    // missing item, since the caller gets nothing but null.
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = findItem(browsePanel()->rootObject(), name);
        if (!found)
            qWarning() << "no item" << name;
        return found;
    }
    // The point is in the target's own coordinates and may lie outside it. A null point stands for
    // the centre, so (0, 0) itself cannot be clicked through this helper. A failed check in here
    // returns from the helper, not from the test that called it.
    void click(QQuickItem* target, QPointF at = {})
    {
        QVERIFY(target);
        if (at.isNull())
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(browsePanel(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }
    void openBrowse()
    {
        // The browse control is a toggle: tapping it with the panel already open in front would
        // close it.
        if (!browsePanel() || !browsePanel()->isVisible())
            m_dock->viewHost().browseTapped();
        QVERIFY(browsePanel()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(browsePanel(), 60000));
        // Qt Quick gives an item active focus just in an active window, and the typing tests
        // depend on that focus.
        QTRY_VERIFY(browsePanel()->isActive());
    }

private slots:
    void initTestCase()
    {
        // The render backend has to be chosen before the first Qt Quick window starts rendering.
        // The software one needs no graphics hardware.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // By sort order the columns list Autumn (1), Other (2) and Summer (3). The loop without a
        // season falls under "Other", and Winter stays out because its one loop is free.
        m_catalog.load({{.id = QStringLiteral("ocean"), .title = QStringLiteral("Ocean"), .season = QStringLiteral("Summer"), .sortOrder = 3},
                        {.id = QStringLiteral("dunes"), .title = QStringLiteral("Dunes"), .season = QStringLiteral("Autumn"), .sortOrder = 1},
                        {.id = QStringLiteral("snow"), .title = QStringLiteral("Snow"), .free = true, .season = QStringLiteral("Winter")},
                        {.id = QStringLiteral("misc"), .title = QStringLiteral("Misc"), .sortOrder = 2}});
        m_fixture = std::make_unique<DockFixture>();
        m_fixture->setMainDisplay(QRect(0, 0, 1440, 900));
        // The view under test is the one panel kind asked for as a real panel; this is set before
        // the controller is made and shown.
        m_fixture->realKinds = {DockPanelKind::browse};
        m_fixture->realPanels = &DockPanels::make;
        m_dock = m_fixture->make(*m_catalog.catalog);
        m_dock->show();
    }

    void cleanupTestCase()
    {
        // The controller was made by the fixture and works with its parts, so it goes first.
        m_dock.reset();
        m_fixture.reset();
    }

    void collections_data()
    {
        QTest::addColumn<QList<SeasonGroup>>("groups");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no seasons") << QList<SeasonGroup>{} << QStringList{};
        // A season needs at least one loop that is not free to be listed at all.
        QTest::newRow("only free seasons") << QList<SeasonGroup>{{"Spring", {loop(1, true), loop(2, true)}}} << QStringList{};
        // Spring is listed for its loop 9 but ordered by its lowest loop, the free 1, which puts
        // it before Summer's 5. Ordering by 9 would turn the two round.
        QTest::newRow("a free loop counts for the order")
            << QList<SeasonGroup>{{"Summer", {loop(5)}}, {"Spring", {loop(9), loop(1, true)}}}
            << QStringList{"Spring", "Summer"};
        // All three tie at 4, so the character codes decide: B (66), Z (90), a (97). Ignoring case
        // would put "alpha" first.
        QTest::newRow("ties by name, upper case first")
            << QList<SeasonGroup>{{"alpha", {loop(4)}}, {"Zeta", {loop(4)}}, {"Beta", {loop(4)}}}
            << QStringList{"Beta", "Zeta", "alpha"};
        QTest::newRow("Other by its order, not last")
            << QList<SeasonGroup>{{"Summer", {loop(8)}}, {"Other", {loop(2)}}} << QStringList{"Other", "Summer"};
    }

    void collections()
    {
        QFETCH(QList<SeasonGroup>, groups);
        QFETCH(QStringList, names);
        QCOMPARE(DockLibraryColumnsModel::collectionsOf(groups), names);
    }

    // What a row writes, which rows are then active, and one pick per click.
    void picks_data()
    {
        QTest::addColumn<QString>("startFilter");
        // A pick is written as "shelf:" and a row's label, or "collection:" and a season. An empty
        // filter in the other columns stands for no filter.
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("shelf");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("activeRow");
        const int all = int(LibraryShelf::Kind::all);
        const int playlists = int(LibraryShelf::Kind::playlists);
        QTest::newRow("a shelf clears the collection") << "Summer" << "shelf:Playlists" << playlists << "" << "Playlists";
        QTest::newRow("the active shelf again") << "" << "shelf:All" << all << "" << "All";
        QTest::newRow("a collection") << "" << "collection:Summer" << all << "Summer" << "Summer";
        // A collection row toggles: picked again it drops the filter, and "All" becomes the active
        // row. A shelf row does not toggle, as the row above for the active shelf shows.
        QTest::newRow("the chosen collection again clears it") << "Summer" << "collection:Summer" << all << "" << "All";
        QTest::newRow("another collection") << "Summer" << "collection:Autumn" << all << "Autumn" << "Autumn";
    }

    void picks()
    {
        QFETCH(QString, startFilter);
        QFETCH(QString, pick);
        QFETCH(int, shelf);
        QFETCH(QString, filter);
        QFETCH(QString, activeRow);
        LibrarySelectionModel selection(m_defaults);
        // Written in both directions, because the rows share one defaults store and a filter from
        // an earlier row could otherwise still apply.
        selection.setCollectionFilter(startFilter.isEmpty() ? std::nullopt : std::optional(startFilter));
        DockLibraryColumnsModel columns;
        columns.setSelection(&selection);
        columns.setCatalog(m_catalog.catalog.get());
        QCOMPARE(columns.collections(), QStringList({"Autumn", "Other", "Summer"}));
        QSignalSpy picked(&columns, &DockLibraryColumnsModel::picked);

        const QString target = pick.section(QLatin1Char(':'), 1);
        if (pick.startsWith(QLatin1String("shelf:"))) {
            // The label is turned back into its shelf through the model's own rows. A label that
            // matches none picks nothing, and the signal count below then fails.
            for (const DockLibraryColumnsModel::ShelfRow& row : DockLibraryColumnsModel::shelfRows()) {
                if (QLatin1String(row.label) == target)
                    columns.pickShelf(int(row.shelf));
            }
        } else {
            columns.pickCollection(target);
        }
        // One signal is expected even when the pick changes nothing, as with the active shelf.
        QCOMPARE(picked.count(), 1);
        QCOMPARE(int(selection.shelf().kind), shelf);
        QCOMPARE(selection.collectionFilter().value_or(QString()), filter);

        // At most one row of both columns is active.
        QStringList active;
        for (const DockLibraryColumnsModel::ShelfRow& row : DockLibraryColumnsModel::shelfRows()) {
            if (columns.isShelfActive(int(row.shelf)))
                active.append(QLatin1String(row.label));
        }
        for (const QString& season : columns.collections()) {
            if (columns.isCollectionActive(season))
                active.append(season);
        }
        // With the shelf "All" and the filter "Summer" the expected list is just "Summer": a
        // filter takes the active mark away from the shelf row.
        QCOMPARE(active, QStringList{activeRow});
    }

    void aFilterNoLongerListedLeavesNoRowActive()
    {
        // The catalog has no season of this name. The filter stays set all the same, so "All" may
        // not show as active while the list is still narrowed.
        LibrarySelectionModel selection(m_defaults);
        selection.setCollectionFilter(QStringLiteral("Spring 2019"));
        DockLibraryColumnsModel columns;
        columns.setSelection(&selection);
        columns.setCatalog(m_catalog.catalog.get());
        for (const DockLibraryColumnsModel::ShelfRow& row : DockLibraryColumnsModel::shelfRows())
            QVERIFY(!columns.isShelfActive(int(row.shelf)));
        for (const QString& season : columns.collections())
            QVERIFY(!columns.isCollectionActive(season));
    }

    void typingFiltersAndReturnKeepsTheText()
    {
        openBrowse();
        // The pointer is used again after the panel was closed and reopened, so the test also
        // relies on the view outliving a hide.
        QQuickItem* input = item(QStringLiteral("searchInput"));
        QVERIFY(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QSignalSpy edits(&m_dock->selection(), &LibrarySelectionModel::searchTextChanged);
        for (char key : {'O', 'c', 'e'})
            QTest::keyClick(browsePanel(), key);
        // One change per key: the filter follows the typing and does not wait for Return.
        QCOMPARE(edits.count(), 3);
        QCOMPARE(m_dock->selection().searchText(), QStringLiteral("Oce"));
        QTest::keyClick(browsePanel(), Qt::Key_Return);
        QVERIFY(!browsePanel()->isVisible());
        QVERIFY(!browsePanel()->allowsKey());
        QCOMPARE(m_dock->selection().searchText(), QStringLiteral("Oce"));

        // Reopened, it shows the text as it was left.
        openBrowse();
        QCOMPARE(input->property("text").toString(), QStringLiteral("Oce"));
        // The selection is shared with the tests that follow, so the text is emptied and the panel
        // closed before leaving.
        m_dock->selection().setSearchText(QString());
        QTest::keyClick(browsePanel(), Qt::Key_Return);
        QVERIFY(!browsePanel()->isVisible());
    }

    void oneSpaceShowsTheClearButton()
    {
        openBrowse();
        QQuickItem* clear = item(QStringLiteral("clearSearchButton"));
        QVERIFY(clear && !clear->isVisible());
        // A lone space counts as text. If the button went by trimmed text, the user would have a
        // search running and no button to clear it.
        QTest::keyClick(browsePanel(), Qt::Key_Space);
        QCOMPARE(m_dock->selection().searchText(), QStringLiteral(" "));
        QTRY_VERIFY(clear->isVisible());
        click(clear);
        QCOMPARE(m_dock->selection().searchText(), QString());
        QVERIFY(!clear->isVisible());
        QVERIFY(browsePanel()->isVisible());
    }

    void rowsPickAndClose()
    {
        openBrowse();
        // Set directly in the selection, so that the click on a shelf row has a filter to clear.
        m_dock->selection().setCollectionFilter(QStringLiteral("Summer"));
        QQuickItem* playlists = item(QStringLiteral("shelfRow_Playlists"));
        click(playlists);
        QCOMPARE(m_dock->selection().shelf(), LibraryShelf::of(LibraryShelf::Kind::playlists));
        QVERIFY(!m_dock->selection().collectionFilter());
        QVERIFY(!browsePanel()->isVisible());

        // The shelf is still Playlists from the first half, so the click on Autumn has to bring
        // back "All" as well as set the filter.
        openBrowse();
        click(item(QStringLiteral("collectionRow_Autumn")));
        QCOMPARE(m_dock->selection().shelf(), LibraryShelf::of(LibraryShelf::Kind::all));
        QCOMPARE(m_dock->selection().collectionFilter(), std::optional(QStringLiteral("Autumn")));
        QVERIFY(!browsePanel()->isVisible());
    }

    void clicksInsideTheCardKeepItOpenAndOutsideCloseIt()
    {
        openBrowse();
        QQuickItem* card = item(QStringLiteral("browseCard"));
        // 60 in from the right edge and 20 up from the bottom, a spot where a click is expected to
        // pick nothing and close nothing.
        click(card, QPointF(card->width() - 60, card->height() - 20));
        QVERIFY(browsePanel()->isVisible());
        // Keep a picture of the panel for the report.
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        // Runs just when the variable names a folder. The filter gives the picture an active
        // collection row and stays set afterwards; the short wait lets the view redraw.
        if (!folder.isEmpty()) {
            m_dock->selection().setCollectionFilter(QStringLiteral("Summer"));
            QTest::qWait(50);
            browsePanel()->grabWindow().save(QDir(folder).filePath(QStringLiteral("dock-browse.png")));
        }
        // 20 below the card's lower edge but still sent to the panel's window, so the area around
        // the card has to take the click.
        click(card, QPointF(card->width() / 2, card->height() + 20));
        QVERIFY(!browsePanel()->isVisible());

        openBrowse();
        click(item(QStringLiteral("browseCloseButton")));
        QVERIFY(!browsePanel()->isVisible());
    }

    void settingsClosesThePanelFirst()
    {
        openBrowse();
        // The fixture is shared by the whole run, so the count is compared with its value before
        // the click, not with 1.
        const int before = m_fixture->settingsShown;
        click(item(QStringLiteral("settingsButton")));
        QCOMPARE(m_fixture->settingsShown, before + 1);
        // The fixture notes whether browse was open at the moment settings were shown. That proves
        // the order; the visibility check below shows just the end state.
        QVERIFY(!m_fixture->browseOpenAtSettings);
        QVERIFY(!browsePanel()->isVisible());
    }
};

QTEST_MAIN(TestDockBrowseView)
#include "tst_DockBrowseView.moc"
