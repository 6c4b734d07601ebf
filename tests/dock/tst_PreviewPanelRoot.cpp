// The real preview panel over a dock of fakes: the card the selection calls for, clicks on the card
// staying with it, and a click beside it closing one thing at a time.
#include "dock/DockFixture.h"
#include "dock/DockPanels.h"
#include "dock/DockViewHost.h"
#include "editor/AdjustSession.h"
#include "platform/window/DockPanel.h"
#include "playlists/PlaylistLibrary.h"
#include "support/CatalogStub.h"
#include "support/QuickItems.h"

#include <QQuickItem>
#include <QtTest>

// One dock serves the whole run, so the selection and state a test leaves behind are what the next
// one starts from. select() opens the panel for a loop, and the tests then click by window
// position or by item name and check the outcome both in the panel's items and in the dock's own
// state.
class tst_PreviewPanelRoot : public QObject
{
    Q_OBJECT

    CatalogStub m_catalog;
    // Must outlive the dock it makes; cleanupTestCase() resets the two in that order.
    std::unique_ptr<DockFixture> m_fixture;
    std::unique_ptr<DockController> m_dock;

    // Null while the panel does not exist or is not a real DockPanel, which is why callers check
    // it before asking whether it is visible.
    DockPanel* panel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview)); }
    // Searches from the panel's root on every call and keeps nothing, because cards are created
    // and destroyed as the selection changes and a stored pointer could dangle.
    QQuickItem* item(const char* name) const { return QuickItems::find(panel()->rootObject(), name); }
    void clickAt(QPoint point) { QTest::mouseClick(panel(), Qt::LeftButton, {}, point); }
    // The position is in the named item's own coordinates and is mapped to the window before the
    // click.
    void clickOn(const char* name, QPointF at)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, name);
        clickAt(target->mapToScene(at).toPoint());
    }
    // Selecting is what brings up the panel. The helper returns once the window is exposed, though
    // the card inside may still be loading, so tests wait for its items separately.
    void select(const QString& loopId)
    {
        m_dock->selection().setSelectedItem(LibraryItem::loop(loopId));
        QTRY_VERIFY(panel() && panel()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(panel(), 60000));
    }
    // Asks the chooser held by the panel's root and returns the card's name, such as "loop" or
    // "none".
    QString card() const
    {
        auto* root = panel()->rootObject();
        return root->property("chooser").value<QObject*>()->property("card").toString();
    }

private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first window is created. Software rendering
        // lets the test run without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_catalog.load({{.id = QStringLiteral("ocean"), .title = QStringLiteral("Ocean"), .season = QStringLiteral("Summer")},
                        {.id = QStringLiteral("dunes"), .title = QStringLiteral("Dunes")}});
        m_fixture = std::make_unique<DockFixture>();
        m_fixture->setMainDisplay(QRect(0, 0, 1440, 900));
        // Only the preview panel is real; the other kinds stay with the fixture's fakes.
        m_fixture->realKinds = {DockPanelKind::preview};
        m_fixture->realPanels = &DockPanels::make;
        m_dock = m_fixture->make(*m_catalog.catalog);
        m_dock->show();
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_fixture.reset();
    }

    void theSelectedLoopsCardShowsAndFollowsTheSelection()
    {
        select(QStringLiteral("ocean"));
        QCOMPARE(card(), QStringLiteral("loop"));
        QTRY_VERIFY(item("loopMediaFrame"));
        QCOMPARE(QuickItems::find(item("loopMediaFrame"), "frameTitle")->property("text").toString(), QStringLiteral("Ocean"));

        // Changes the selection while the card is open, so this checks an update in place and not
        // a fresh opening.
        m_dock->selection().setSelectedItem(LibraryItem::loop(QStringLiteral("dunes")));
        QTRY_COMPARE(QuickItems::find(item("loopMediaFrame"), "frameTitle")->property("text").toString(), QStringLiteral("Dunes"));

        // A loop the catalog does not hold: no card, and the panel stays for the selection.
        m_dock->selection().setSelectedItem(LibraryItem::loop(QStringLiteral("gone")));
        QTRY_COMPARE(card(), QStringLiteral("none"));
        QVERIFY(!item("loopMediaFrame"));
        QuickItems::keepShot(*panel(), QStringLiteral("preview-panel-empty"));
        // A point near the window's corner, outside any card: even with no card shown, the click
        // clears the selection.
        clickAt(QPoint(20, 20));
        QTRY_VERIFY(!m_dock->selection().selectedItem());
    }

    void clicksOnTheCardStayWithIt()
    {
        select(QStringLiteral("ocean"));
        QTRY_VERIFY(item("loopMediaFrame"));
        // The still's middle and the gap between the frame and the button row.
        clickOn("loopMediaFrame", QPointF(440, 250));
        QQuickItem* row = item("actionRow");
        // Six above the top of the button row, which lands in the gap and on no button.
        clickAt(row->mapToScene(QPointF(row->width() / 2, -6)).toPoint());
        // A fixed wait on purpose: the test expects nothing to happen, and a polling check would
        // pass at once, before a late close could show itself.
        QTest::qWait(100);
        QCOMPARE(m_dock->selection().selectedItem(), std::optional(LibraryItem::loop(QStringLiteral("ocean"))));
        QuickItems::keepShot(*panel(), QStringLiteral("preview-panel-loop"));
    }

    void aClickBesideTheCardClosesOneThingAtATime()
    {
        select(QStringLiteral("ocean"));
        QTRY_VERIFY(item("loopMediaFrame"));
        // Starts the adjustment through the dock's host, so this test does not depend on the
        // button.
        m_dock->viewHost().startAdjust();
        QTRY_VERIFY(m_dock->uiState().adjust());
        QTRY_VERIFY(item("adjustPreview"));

        // First the adjust session ends and the loop card stays, then the selection goes.
        clickAt(QPoint(20, 20));
        QTRY_VERIFY(!m_dock->uiState().adjust());
        // The first click must be used up by ending the session and must not reach the selection
        // as well.
        QVERIFY(m_dock->selection().selectedItem());
        QTRY_VERIFY(item("previewLoader"));
        QCOMPARE(card(), QStringLiteral("loop"));
        clickAt(QPoint(20, 20));
        QTRY_VERIFY(!m_dock->selection().selectedItem());
        // With nothing selected the panel has no reason to stay and hides.
        QTRY_VERIFY(!panel()->isVisible());
    }

    void theRowsButtonsReachTheDock()
    {
        select(QStringLiteral("ocean"));
        QTRY_VERIFY(item("adjustButton"));
        QuickItems::click(*panel(), item("adjustButton"));
        QTRY_VERIFY(m_dock->uiState().adjust());
        // Ends the session from outside, which brings the action row and its heart button back.
        m_dock->endAdjust();
        QTRY_VERIFY(item("heartButton") && item("heartButton")->isVisible());
        // A copy taken before the two clicks. The loop must not be a favourite yet, since the
        // first click is expected to add it and the second to restore this set.
        const QSet<QString> favourites = m_dock->selection().favoriteIds();
        QuickItems::click(*panel(), item("heartButton"));
        QTRY_VERIFY(m_dock->selection().favoriteIds().contains(QStringLiteral("ocean")));
        QuickItems::click(*panel(), item("heartButton"));
        QTRY_COMPARE(m_dock->selection().favoriteIds(), favourites);

        // New playlist from the picker: the picker closes and the builder opens seeded with the loop.
        QuickItems::click(*panel(), item("playlistButton"));
        QTRY_VERIFY(item("newPlaylistRow"));
        QuickItems::click(*panel(), item("newPlaylistRow"));
        QTRY_VERIFY(m_dock->uiState().builder());
        // The empty title still matches because comparing items ignores titles; the title is
        // checked on its own next.
        QCOMPARE(m_dock->uiState().builder()->items, (QList<PlaylistItem>{{PlaylistItemKind::loop, QStringLiteral("ocean"), {}}}));
        QCOMPARE(m_dock->uiState().builder()->items[0].title, QStringLiteral("Ocean"));
        QTRY_VERIFY(!item("newPlaylistRow"));
        // Closes the builder, which outranks the other cards, so the next test finds the loop card
        // again.
        m_dock->uiState().setBuilder(std::nullopt);

    }

    // The card's quick-adjust panel: a look chosen on the strip reaches the session, naming takes the
    // keyboard for the panel and Escape gives it back, and the panel's Cancel ends the adjustment.
    void theAdjustControlsReachTheDock()
    {
        select(QStringLiteral("ocean"));
        QTRY_VERIFY(item("adjustButton"));
        QuickItems::click(*panel(), item("adjustButton"));
        QTRY_VERIFY(m_dock->uiState().adjust());
        QTRY_VERIFY(item("adjustControls") && item("adjustControls")->isVisible());
        // The quick-adjust controls take the place of both button rows, so neither may remain
        // visible.
        QVERIFY(!item("actionRow")->isVisible());
        QVERIFY(!item("adjustRow")->isVisible());
        // The click goes to the area inside the swatch that takes it, not to the swatch as a
        // whole.
        QQuickItem* molten = QuickItems::find(item("swatch_molten"), "swatchArea");
        QuickItems::click(*panel(), molten);
        QTRY_COMPARE(m_dock->uiState().adjust()->lookId(), QStringLiteral("molten"));

        // This does not save yet: it opens the name field, and the panel may then take the
        // keyboard.
        QuickItems::click(*panel(), item("adjustSaveButton"));
        QTRY_VERIFY(item("nameRow")->isVisible());
        QTRY_VERIFY(panel()->allowsKey());
        QuickItems::keepShot(*panel(), QStringLiteral("preview-panel-adjust-naming"));
        // Here naming is left through its own cancel button. That gives the keyboard back and
        // returns to the looks, while the adjustment itself goes on.
        QuickItems::click(*panel(), item("nameCancelButton"));
        QTRY_VERIFY(!panel()->allowsKey());
        QTRY_VERIFY(item("lookStrip")->isVisible());

        QuickItems::click(*panel(), item("adjustCancelButton"));
        QTRY_VERIFY(!m_dock->uiState().adjust());
        QTRY_VERIFY(item("actionRow")->isVisible());
        // Cancelling the adjustment ends only the session; the loop stays selected.
        QCOMPARE(m_dock->selection().selectedItem(), std::optional(LibraryItem::loop(QStringLiteral("ocean"))));
    }

    void theCloseButtonClosesTheCard()
    {
        select(QStringLiteral("ocean"));
        QTRY_VERIFY(item("loopMediaFrame"));
        // Looked up inside the media frame, so a close button elsewhere in the panel cannot be
        // picked by mistake.
        QQuickItem* close = QuickItems::find(item("loopMediaFrame"), "frameCloseButton");
        QuickItems::click(*panel(), close);
        QTRY_VERIFY(!m_dock->selection().selectedItem());
    }

    void thePlaylistsCardEditsIntoTheBuilder()
    {
        Playlist stored;
        stored.id = QStringLiteral("panel-playlist");
        stored.name = QStringLiteral("Mornings");
        stored.items = {{PlaylistItemKind::loop, QStringLiteral("ocean"), QStringLiteral("Ocean")}};
        // The shared library lives as long as the process, so the playlist has an id of its own
        // and is deleted at the end of the test.
        PlaylistLibrary::shared().upsert(stored);
        m_dock->uiState().setSelectedPlaylistId(stored.id);
        QTRY_VERIFY(panel() && panel()->isVisible());
        QTRY_VERIFY(item("playlistCard"));
        QCOMPARE(QuickItems::find(item("playlistMediaFrame"), "frameTitle")->property("text").toString(), QStringLiteral("Mornings"));
        QuickItems::keepShot(*panel(), QStringLiteral("preview-panel-playlist"));

        QuickItems::click(*panel(), item("editPlaylistButton"));
        QTRY_VERIFY(item("builderCard"));
        QVERIFY(!item("playlistCard"));
        // The builder must know which stored playlist it edits; the heading shown reflects the
        // same thing.
        QCOMPARE(m_dock->uiState().builder()->editingId, std::optional(stored.id));
        QCOMPARE(item("builderHeading")->property("text").toString(), QStringLiteral("EDIT PLAYLIST"));
        QuickItems::keepShot(*panel(), QStringLiteral("preview-panel-builder"));
        QuickItems::click(*panel(), item("builderCancelButton"));
        QTRY_VERIFY(!m_dock->uiState().builder());
        QTRY_VERIFY(!item("builderCard"));
        // Cancelling closes the builder without writing to the stored playlist.
        QCOMPARE(PlaylistLibrary::shared().playlist(stored.id), std::optional(stored));
        PlaylistLibrary::shared().deletePlaylist(stored.id);
    }
};

// Generates main() for the run; the moc file included after it belongs to the class above.
QTEST_MAIN(tst_PreviewPanelRoot)
#include "tst_PreviewPanelRoot.moc"
