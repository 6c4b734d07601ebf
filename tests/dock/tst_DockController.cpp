/*
 * Drives the dock controller through its public calls, its view host and app-wide notifications,
 * with fake panels recording frames, calls and stacking instead of showing windows. A fresh
 * fixture and controller are made before each test, and the controller is torn down first. Some
 * effects are immediate, such as clearing an adjust on close, while others, such as showing the
 * preview panel after a selection, come on a later event loop pass; tests call settle() or wait
 * for those. Time is the fixture's own clock, so the timing cases advance a number instead of
 * sleeping. Expected frames are worked out from the display given to the fixture.
 */
#include "dock/DockFixture.h"
#include "catalog/CatalogText.h"
#include "cards/CardFit.h"
#include "cards/OpenPopovers.h"
#include "dock/DockUIState.h"
#include "dock/DockViewHost.h"
#include "editor/AdjustSession.h"
#include "modals/ModalPresenter.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/UserDefaults.h"
#include "support/CatalogStub.h"
#include "support/StubCloudFunctions.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The dock controller over fake panels, screens, clock and outside clicks.
class TestDockController : public QObject
{
    Q_OBJECT

    CatalogStub m_catalog;
    // Declared before the controller, so that default destruction also takes the controller down
    // first.
    std::unique_ptr<DockFixture> m_fixture;
    std::unique_ptr<DockController> m_dock;

    // These references last until the dock is rebuilt; a test that calls makeDock() again must
    // fetch them anew.
    DockFixture& fixture() { return *m_fixture; }
    DockController& dock() { return *m_dock; }
    // Null while the controller has not yet made a panel of that kind, as screenChanges() checks
    // before the first show.
    FakeFloatingPanel* panel(DockPanelKind kind) const { return m_fixture->panel(kind); }
    bool visible(DockPanelKind kind) const { return m_fixture->visible(kind); }

    // Lets the controller's subscribers, which act on a later pass, run.
    static void settle()
    {
        // Two passes, so that work queued by a handler during the first gets its turn as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Replaces the fixture before the controller, so tests that want another display run cleanup()
    // first to drop the pair made by init().
    void makeDock(const QRect& display = QRect(0, 0, 1440, 900))
    {
        m_fixture = std::make_unique<DockFixture>();
        m_fixture->setMainDisplay(display);
        m_dock = m_fixture->make(*m_catalog.catalog);
    }

    // Adjusting starts from the selected item, so the selection comes first. The settle between
    // the two lets the selection's subscribers run before a session exists, since a selection
    // change can end one. A failed check returns from this helper, not from the calling test.
    void selectLoopAndAdjust(const QString& loopId)
    {
        dock().selection().setSelectedItem(LibraryItem::loop(loopId));
        settle();
        dock().viewHost().startAdjust();
        QVERIFY(dock().uiState().adjust());
        QCOMPARE(dock().uiState().adjust()->loopId(), loopId);
        settle();
    }

private slots:
    void initTestCase()
    {
        m_catalog.load({{QStringLiteral("ocean"), QStringLiteral("Ocean")}, {QStringLiteral("dunes"), QStringLiteral("Dunes")}});
    }

    void init() { makeDock(); }

    void cleanup()
    {
        m_dock.reset();
        m_fixture.reset();
    }

    // A tray click right after the outside click that hid the dock (the click on the tray icon
    // itself) does not bring it back; a later one, or one after any other hide, does.
    void toggleAfterAHide_data()
    {
        QTest::addColumn<QString>("hiddenBy");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("shows");
        QTest::newRow("outside click, 0.3 s") << "outside" << 300 << false;
        // The guard lasts 600 ms with the upper end excluded: at 599 the toggle is swallowed, at
        // 600 it shows the dock.
        QTest::newRow("outside click, 0.599 s") << "outside" << 599 << false;
        QTest::newRow("outside click, 0.6 s") << "outside" << 600 << true;
        // Hides by the close control or by a toggle do not start the guard, so a toggle with no
        // time passed already shows the dock.
        QTest::newRow("close control, at once") << "close" << 0 << true;
        QTest::newRow("toggle, at once") << "toggle" << 0 << true;
    }

    void toggleAfterAHide()
    {
        QFETCH(QString, hiddenBy);
        QFETCH(int, afterMs);
        QFETCH(bool, shows);
        dock().show();
        QVERIFY(dock().isShown());
        // The controller has a click monitor just while the dock is shown, so the latest one must
        // exist here.
        if (hiddenBy == QLatin1String("outside")) {
            QVERIFY(FakeClickMonitor::latest());
            FakeClickMonitor::latest()->click();
            // The hide runs on a later pass, like every outside click.
            QVERIFY(dock().isShown());
            QTRY_VERIFY(!dock().isShown());
        } else if (hiddenBy == QLatin1String("close")) {
            dock().viewHost().dismiss();
        } else {
            dock().toggle();
        }
        QVERIFY(!dock().isShown());
        // Whatever hid the dock, its monitor has to go too; one left alive would go on reporting
        // clicks for a hidden dock.
        QCOMPARE(FakeClickMonitor::alive(), 0);

        // Moves the fake clock only; nothing waits.
        fixture().nowMs += afterMs;
        dock().toggle();
        QCOMPARE(dock().isShown(), shows);
        if (!shows) {
            // Only the swallowed toggle clears the guard: the next one shows the dock.
            fixture().nowMs += 300;
            // In the 300 row the clock now stands 600 ms after the hide, in the 599 row 899 ms, so
            // the window itself has passed as well.
            dock().toggle();
            QVERIFY(dock().isShown());
        }
        // Reads as an implication: if the dock panel is visible, the scrim has to be visible too.
        QVERIFY(!visible(DockPanelKind::dock) || visible(DockPanelKind::scrim));
    }

    void secondShowKeepsOneMonitorAndTheFrames()
    {
        dock().show();
        const QRect frame = panel(DockPanelKind::dock)->frames.constLast();
        dock().show();
        // Two monitors would report a single outside click twice.
        QCOMPARE(FakeClickMonitor::alive(), 1);
        QCOMPARE(panel(DockPanelKind::dock)->frames.constLast(), frame);
        // 792 is 88 percent of the display's 900, and the remaining 108 is split into 54 above and
        // 54 below. The scrim takes the full display.
        QCOMPARE(frame, QRect(0, 54, 530, 792));
        QCOMPARE(panel(DockPanelKind::scrim)->frames.constLast(), QRect(0, 0, 1440, 900));
        // The dock lies above the scrim.
        QVERIFY(panel(DockPanelKind::dock)->orderedIndex() < panel(DockPanelKind::scrim)->orderedIndex());
        QVERIFY(!panel(DockPanelKind::dock)->allowsKey());
        QVERIFY(!panel(DockPanelKind::scrim)->allowsKey());
    }

    // Without a compositing manager the scrim's tint would be black over the whole display.
    void noScrimWithoutACompositingManager()
    {
        fixture().compositing = false;
        dock().show();
        QVERIFY(dock().isShown());
        QVERIFY(!visible(DockPanelKind::scrim));
        dock().hide();
        fixture().compositing = true;
        dock().show();
        QVERIFY(visible(DockPanelKind::scrim));
        // Changed while the dock is shown: the next show() has to look again and take the scrim
        // away, not rely on what the first show found.
        fixture().compositing = false;
        dock().show();
        QVERIFY(!visible(DockPanelKind::scrim));
    }

    // "Open in editor" hands the loop and the quick adjust's speed, look and strength to the
    // editor window's opener, and the dock steps aside; without a running adjust it does nothing.
    void openEditorHandsOverTheChoice()
    {
        QList<std::pair<QString, EditChoice>> opened;
        m_fixture = std::make_unique<DockFixture>();
        m_fixture->setMainDisplay(QRect(0, 0, 1440, 900));
        // Put in place before the controller is made. It stores the loop's id and a copy of the
        // choice, because the session behind the choice ends during the call.
        m_fixture->openEditor = [&opened](const Loop& loop, const EditChoice& choice) { opened.append({loop.id, choice}); };
        m_dock = m_fixture->make(*m_catalog.catalog);
        dock().show();
        // Without an adjust there is nothing to hand over: no editor opens, and the dock must not
        // hide either.
        dock().viewHost().openEditor();
        QVERIFY(opened.isEmpty());
        QVERIFY(dock().isShown());

        selectLoopAndAdjust(QStringLiteral("dunes"));
        // A guarded pointer, as openEditor() ends this session; it becomes null if the session is
        // deleted.
        QPointer<AdjustSession> session = dock().uiState().adjust();
        // The three values are set away from one another, so that a mix-up of fields in the
        // hand-over shows in the checks below.
        session->setSpeed(0.75);
        session->setLookId(QStringLiteral("ash"));
        session->setStrength(0.4);
        dock().viewHost().openEditor();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, QStringLiteral("dunes"));
        QCOMPARE(opened[0].second.speed, 0.75);
        QCOMPARE(opened[0].second.lookId, QStringLiteral("ash"));
        QCOMPARE(opened[0].second.strength, 0.4);
        // Stepping aside means both: the dock is hidden and the adjust is over.
        QVERIFY(!dock().isShown());
        QVERIFY(!dock().uiState().adjust());
    }

    void closeClearsOneThingAtATime()
    {
        dock().show();
        // Sets up four things at once: a selected loop, its adjust, a chosen playlist and an open
        // builder. Closing takes them in the order adjust, builder, playlist, selection, and after
        // each step the next one must still be there.
        selectLoopAndAdjust(QStringLiteral("ocean"));
        dock().uiState().setSelectedPlaylistId(QStringLiteral("playlist-1"));
        dock().uiState().setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
        settle();
        AdjustSession* session = dock().uiState().adjust();
        QVERIFY(session);

        dock().viewHost().closePreview();
        QVERIFY(!dock().uiState().adjust());
        QVERIFY(session->stopped());
        QVERIFY(dock().uiState().builder());

        dock().viewHost().closePreview();
        QVERIFY(!dock().uiState().builder());
        QVERIFY(dock().uiState().selectedPlaylistId());

        dock().viewHost().closePreview();
        QVERIFY(!dock().uiState().selectedPlaylistId());
        QVERIFY(dock().selection().selectedItem());
        // The selected loop still gives the preview a card, so the panel stays up even after
        // subscribers ran. It hides after the last close.
        settle();
        QVERIFY(visible(DockPanelKind::preview));

        dock().viewHost().closePreview();
        QVERIFY(!dock().selection().selectedItem());
        settle();
        QVERIFY(!visible(DockPanelKind::preview));
    }

    // Re-selecting the loop being adjusted keeps the session; anything else ends it.
    void selectionDuringAnAdjust_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refId");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("the same loop") << "loop" << "ocean" << true;
        QTest::newRow("another loop") << "loop" << "dunes" << false;
        // The same reference "ocean" under another kind: the comparison must use kind and id
        // together, or this row would keep the session.
        QTest::newRow("a saved version of it") << "edit" << "ocean" << false;
        QTest::newRow("an imported video") << "userVideo" << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << false;
        QTest::newRow("nothing") << "" << "" << false;
    }

    void selectionDuringAnAdjust()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refId);
        QFETCH(bool, keeps);
        dock().show();
        selectLoopAndAdjust(QStringLiteral("ocean"));
        // Kept for comparison; it is read through only in the row where the session is expected to
        // live on.
        AdjustSession* session = dock().uiState().adjust();
        if (kind.isEmpty())
            dock().selection().clearSelectedItem();
        else
            dock().selection().selectItem(kind, refId);
        // The session is ended by a subscriber to the selection, not by the call that changes it.
        settle();
        QCOMPARE(dock().uiState().adjust() == session, keeps);
        if (keeps)
            QVERIFY(!session->stopped());
    }

    void adjustNeedsASelectedCatalogLoop()
    {
        // Right kind, but an id the catalog does not hold. The second half has it the other way
        // round: an id from the catalog under the kind "edit".
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("not-in-the-catalog"));
        dock().viewHost().startAdjust();
        QVERIFY(!dock().uiState().adjust());
        dock().selection().selectItem(QStringLiteral("edit"), QStringLiteral("ocean"));
        dock().viewHost().startAdjust();
        QVERIFY(!dock().uiState().adjust());
    }

    void startingAnAdjustStopsTheRunningOne()
    {
        dock().show();
        selectLoopAndAdjust(QStringLiteral("ocean"));
        // Shared ownership keeps the first session alive after it is replaced. stopped() can then
        // still be read, and the new session cannot land at the same address, which would spoil
        // the comparison.
        const std::shared_ptr<AdjustSession> first = dock().uiState().adjustSession();
        // The loop has not changed, yet a second start makes a new session instead of keeping the
        // old one.
        dock().viewHost().startAdjust();
        QVERIFY(first->stopped());
        QVERIFY(dock().uiState().adjust() != first.get());
    }

    // Closing the panel while its version saves: the save goes on, and its failure comes as an
    // alert once the session has gone from the dock.
    void adjustEndedWhileItsSaveRuns()
    {
        StubCloudFunctions cloud;
        LibraryFixture library;
        library.addCachedLoop(QStringLiteral("ocean"));
        library.make();
        // Answers the library's first fetch. Waiting for that request makes the later count of 2
        // mean that the save has been sent.
        cloud.server.enqueue(200, R"({"edits":[]})");
        library.library->start(QStringLiteral("user-1"));
        QTRY_COMPARE_WITH_TIMEOUT(cloud.server.requests.size(), 1, 60000);
        ModalPresenter::Dependencies modalDependencies;
        modalDependencies.screens = fixture().engineFixture.screens.get();
        modalDependencies.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        // Alerts go to this presenter, so it has to exist before the save fails.
        ModalPresenter modals(modalDependencies);
        // The library is handed to the controller when that is made, so the one from init() is
        // dropped and another made. The library is a local of this test and ends before cleanup()
        // runs, hence the reset on the last line.
        m_dock.reset();
        fixture().editLibrary = library.library.get();
        m_dock = fixture().make(*m_catalog.catalog);

        dock().show();
        selectLoopAndAdjust(QStringLiteral("ocean"));
        QPointer<AdjustSession> session = dock().uiState().adjust();
        session->setLookId(QStringLiteral("ash"));
        // Replies are held back until release(), which leaves time to close the panel while the
        // save is under way.
        cloud.server.hold();
        bool finished = false;
        session->save([&finished] { finished = true; });
        QTRY_COMPARE_WITH_TIMEOUT(cloud.server.requests.size(), 2, 60000);

        dock().viewHost().closePreview();
        QVERIFY(!dock().uiState().adjust());
        QVERIFY(session && session->stopped()); // held by its save
        // Closing alone raises nothing; the alert must come from the failed reply.
        QVERIFY(!modals.alert());

        // Queued before the release, so that the held save is answered with this failure.
        cloud.server.enqueue(500, "internal trouble");
        cloud.server.release();
        QTRY_VERIFY_WITH_TIMEOUT(modals.alert().has_value(), 60000);
        QCOMPARE(modals.alert()->title, QStringLiteral("Adjust failed"));
        // Just the start of the message is compared. The title passes through the same isolating
        // helper that the message is expected to use.
        QVERIFY(modals.alert()->message.startsWith(CatalogText::isolated("Ocean") + QStringLiteral(" could not be rendered. ")));
        QTRY_VERIFY(!session); // released once its save ended
        // The callback is for a save that succeeded, so a failure must leave it uncalled.
        QVERIFY(!finished);
        QVERIFY(!dock().uiState().adjust());
        m_dock.reset(); // before the library it saves to
    }

    void newPlaylistFromAnItem()
    {
        dock().show();
        selectLoopAndAdjust(QStringLiteral("ocean"));
        dock().uiState().setSelectedPlaylistId(QStringLiteral("playlist-1"));
        // Adjust, selection and playlist are cleared within the call itself, which is why the
        // checks follow without a settle().
        dock().viewHost().newPlaylist(QStringLiteral("loop"), QStringLiteral("ocean"), QStringLiteral("Ocean"));
        QVERIFY(!dock().uiState().adjust());
        QVERIFY(!dock().selection().selectedItem());
        QVERIFY(!dock().uiState().selectedPlaylistId());
        // The new playlist starts with the item it was asked from as its single entry.
        const PlaylistItem seed{PlaylistItemKind::loop, QStringLiteral("ocean"), {}};
        QCOMPARE(dock().uiState().builder()->items, QList<PlaylistItem>{seed});
        // The builder's state is set at once, but the panel and its keyboard follow on a later
        // pass.
        settle();
        // The builder card takes typing.
        QVERIFY(visible(DockPanelKind::preview));
        QVERIFY(panel(DockPanelKind::preview)->allowsKey());
        QVERIFY(panel(DockPanelKind::preview)->hasKeyboard());
    }

    void cardsAskForTheKeyboard()
    {
        dock().show();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        FakeFloatingPanel* preview = panel(DockPanelKind::preview);
        // A loop's card alone leaves the keyboard where it is; the panel takes it when a card
        // asks.
        QVERIFY(preview && preview->onScreen && !preview->allowsKey());
        dock().viewHost().keyboardActive(true);
        QVERIFY(preview->allowsKey() && preview->hasKeyboard());
        dock().viewHost().keyboardActive(false);
        QVERIFY(!preview->allowsKey() && !preview->hasKeyboard());
        // Giving up the keyboard ends with a raise, so that is the last call recorded.
        QCOMPARE(preview->calls.constLast(), QStringLiteral("raise"));
    }

    // A finished render shows the new version's card at once, even on a hidden dock.
    void renderFinishedWhileHidden()
    {
        dock().show();
        selectLoopAndAdjust(QStringLiteral("ocean"));
        // An open builder and a chosen playlist would take the place of the new version's card, so
        // the finished render has to clear both.
        dock().uiState().setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
        dock().uiState().setSelectedPlaylistId(QStringLiteral("playlist-1"));
        settle();
        // Held here because hiding the dock ends the adjust, and stopped() is read after that.
        const std::shared_ptr<AdjustSession> session = dock().uiState().adjustSession();
        dock().hide();
        QVERIFY(session->stopped());
        QVERIFY(!dock().isShown());

        // An empty id names no version, so the notice must leave the dock hidden.
        emit AppNotifications::shared().editRenderCompleted(QString());
        settle();
        QVERIFY(!dock().isShown());

        emit AppNotifications::shared().editRenderCompleted(QStringLiteral("edit-42"));
        QTRY_VERIFY(dock().isShown());
        // The shelf moves to the adjusted one along with the selection, so that the new version is
        // selected on the shelf that lists it.
        QCOMPARE(dock().selection().shelf(), LibraryShelf::of(LibraryShelf::Kind::adjusted));
        QCOMPARE(dock().selection().selectedItem(), std::optional(LibraryItem::edit(QStringLiteral("edit-42"))));
        QVERIFY(!dock().uiState().builder());
        QVERIFY(!dock().uiState().selectedPlaylistId());
        settle();
        QVERIFY(!dock().uiState().adjust());
        QVERIFY(visible(DockPanelKind::preview));
        // With the builder gone the panel shows a plain card again, which does not take typing.
        QVERIFY(!panel(DockPanelKind::preview)->allowsKey());
    }

    // Choosing an edge, the current one too, stores it and shows the dock there.
    void edgeChosenWhileHidden()
    {
        QVERIFY(!dock().isShown());
        // The edge is stored during the call; the dock appears on a later pass.
        dock().uiState().setEdge(DockEdge::top);
        QCOMPARE(fixture().engineFixture.defaults->stringValue(QLatin1String(DockEdges::storageKey)), QStringLiteral("top"));
        QTRY_VERIFY(dock().isShown());
        // Along the top the strip is centred by width: 86 on the left, 1268 wide and 86 on the
        // right make 1440.
        QCOMPARE(panel(DockPanelKind::dock)->frames.constLast(), QRect(86, 0, 1268, 300));

        dock().hide();
        // The stored value is changed behind the dock's back while its own state still says top. A
        // setter that returned early for an unchanged edge would leave "left" in the store and the
        // dock hidden.
        fixture().engineFixture.defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("left"));
        // The count is taken first, so the check at the end proves exactly one reload for this
        // choice.
        const qsizetype reloads = panel(DockPanelKind::dock)->calls.count(QStringLiteral("reload"));
        dock().uiState().setEdge(DockEdge::top);
        QCOMPARE(fixture().engineFixture.defaults->stringValue(QLatin1String(DockEdges::storageKey)), QStringLiteral("top"));
        QTRY_VERIFY(dock().isShown());
        QCOMPARE(panel(DockPanelKind::dock)->calls.count(QStringLiteral("reload")), reloads + 1);
    }

    // The browse control brings a browse panel lying behind the preview panel forward, and
    // closes one in front.
    void browseControl()
    {
        dock().show();
        dock().viewHost().browseTapped();
        FakeFloatingPanel* browse = panel(DockPanelKind::browse);
        QVERIFY(browse && browse->onScreen && browse->allowsKey() && browse->hasKeyboard());

        // With the preview panel hidden the open browse panel counts as frontmost.
        dock().viewHost().browseTapped();
        QVERIFY(!browse->onScreen && !browse->allowsKey());

        dock().viewHost().browseTapped();
        // Selecting an item opens the preview over the browse panel, which gives the browse panel
        // the higher index.
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        QVERIFY(visible(DockPanelKind::preview));
        QVERIFY(browse->orderedIndex() > panel(DockPanelKind::preview)->orderedIndex());
        // The same control now does two things in turn: this tap brings the covered panel to the
        // front, the next one closes it.
        dock().viewHost().browseTapped();
        QVERIFY(browse->onScreen);
        QVERIFY(browse->orderedIndex() < panel(DockPanelKind::preview)->orderedIndex());
        dock().viewHost().browseTapped();
        QVERIFY(!browse->onScreen);
    }

    void settingsCloseTheBrowsePanelFirst()
    {
        dock().show();
        dock().viewHost().browseTapped();
        FakeFloatingPanel* browse = panel(DockPanelKind::browse);
        dock().viewHost().openSettings();
        QCOMPARE(fixture().settingsShown, 1);
        // The fixture records the browse panel's state as settings are shown, so this checks the
        // order and not just the result.
        QVERIFY(!fixture().browseOpenAtSettings);
        QVERIFY(!browse->onScreen && !browse->allowsKey());
        // The keyboard is released before the panel hides, not after.
        QCOMPARE(browse->calls.mid(browse->calls.size() - 2), QStringList({"release", "hide"}));
    }

    void centredPanels_data()
    {
        QTest::addColumn<QRect>("display");
        QTest::addColumn<QRect>("preview");
        QTest::addColumn<QRect>("browse");
        // The preview keeps 20 free above and below, 900 - 40 = 860, while browse has its full
        // 655. Both are 1040 wide, so x is (1440 - 1040) / 2 = 200. Browse starts at 122.5,
        // rounded up to 123.
        QTest::newRow("900 high") << QRect(0, 0, 1440, 900) << QRect(200, 20, 1040, 860) << QRect(200, 123, 1040, 655);
        // At 640 high the margins leave 600, less than the full height of either panel, so both
        // get the same frame.
        QTest::newRow("640 high") << QRect(0, 0, 1280, 640) << QRect(120, 20, 1040, 600) << QRect(120, 20, 1040, 600);
        // Here the preview reaches its full 955. The display starts at x 1920, so the panels sit
        // at 1920 + 440 = 2360.
        QTest::newRow("1080 high, right of another") << QRect(1920, 0, 1920, 1080) << QRect(2360, 63, 1040, 955)
                                                     << QRect(2360, 213, 1040, 655);
    }

    void centredPanels()
    {
        QFETCH(QRect, display);
        QFETCH(QRect, preview);
        QFETCH(QRect, browse);
        cleanup();
        makeDock(display);
        dock().show();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        dock().viewHost().browseTapped();
        QCOMPARE(panel(DockPanelKind::preview)->frames.constLast(), preview);
        QCOMPARE(panel(DockPanelKind::browse)->frames.constLast(), browse);
    }

    // The cards' panels leave the strip's header and tiles to the dock at every edge: a tap there
    // reaches the strip, not the close layer around a card. The display is 1920x1080 at 1920,0;
    // the content areas are those the strip's view reports at each edge.
    void centredPanelsLeaveTheDockClear_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QRect>("previewClear");
        QTest::addColumn<QRect>("browseClear");
        // The dock's frame is at (1920, 65), so the content spans x 1948 to 2378 and starts at y
        // 69. Against the preview at (2360, 63) that leaves a band 18 wide from y 6. Browse starts
        // lower, at 213, and ends sooner, so the band covers its whole height of 655.
        QTest::newRow("left") << "left" << QRect(28, 4, 430, 942) << QRect(0, 6, 18, 942) << QRect(0, 0, 18, 655);
        QTest::newRow("right") << "right" << QRect(72, 4, 430, 942) << QRect(1022, 6, 18, 942) << QRect(1022, 0, 18, 655);
        QTest::newRow("top") << "top" << QRect(4, 28, 1682, 225) << QRect(0, 0, 1040, 190) << QRect(0, 0, 1040, 40);
        // The strip's content spans y 827 to 1052 on the display. The preview, from 63 to 1018,
        // shares the last 191 with it; browse, from 213 to 868, the last 41.
        QTest::newRow("bottom") << "bottom" << QRect(4, 47, 1682, 225) << QRect(0, 764, 1040, 191) << QRect(0, 614, 1040, 41);
        // An empty content area takes nothing away from the panels, whatever the edge.
        QTest::newRow("nothing reported") << "bottom" << QRect() << QRect() << QRect();
    }

    void centredPanelsLeaveTheDockClear()
    {
        QFETCH(QString, edge);
        QFETCH(QRect, content);
        QFETCH(QRect, previewClear);
        QFETCH(QRect, browseClear);
        cleanup();
        makeDock(QRect(1920, 0, 1920, 1080));
        dock().uiState().chooseEdge(edge);
        settle();
        dock().show();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        // The area is in the dock panel's coordinates. The preview is already open and has to be
        // updated by the report, whereas browse opens afterwards and must pick up the value
        // already known.
        dock().viewHost().reportContentArea(content.x(), content.y(), content.width(), content.height());
        QCOMPARE(panel(DockPanelKind::preview)->keptClear, previewClear);
        dock().viewHost().browseTapped();
        QCOMPARE(panel(DockPanelKind::browse)->keptClear, browseClear);
    }

    // The preview and browse panels stay inside a small display, and the views learn where a card
    // keeps clear of the strip. On 1920 x 1080 a card of the designed size (880 x 495 over its
    // action row) stays centred at every edge.
    void cardRoomBesideTheStrip_data()
    {
        QTest::addColumn<QRect>("display");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QRect>("preview");
        QTest::addColumn<QRect>("room");
        const QRect small(0, 0, 960, 540);
        // The preview is cut to the display's 960 and to 540 - 40 = 500. The content ends at 28 +
        // 430 = 458, and the room starts 10 before that, at 448, which leaves 960 - 448 = 512.
        QTest::newRow("960 x 540, left") << small << "left" << QRect(28, 4, 430, 452) << QRect(0, 20, 960, 500)
                                         << QRect(448, 0, 512, 500);
        QTest::newRow("960 x 540, right") << small << "right" << QRect(72, 4, 430, 452) << QRect(0, 20, 960, 500)
                                          << QRect(0, 0, 512, 500);
        // Here the strip takes height instead of width: the content ends at 253, which is 233 in
        // the preview, and less 10 the room starts at 223 and is 277 high.
        QTest::newRow("960 x 540, top") << small << "top" << QRect(4, 28, 872, 225) << QRect(0, 20, 960, 500)
                                        << QRect(0, 223, 960, 277);
        // With no content area reported, the room is the whole panel.
        QTest::newRow("960 x 540, nothing reported") << small << "left" << QRect() << QRect(0, 20, 960, 500)
                                                     << QRect(0, 0, 960, 500);
        const QRect hd(1920, 0, 1920, 1080);
        // The content reaches 18 into the preview, so the room starts at 8 and still leaves 1032
        // of the 1040.
        QTest::newRow("1920 x 1080, left") << hd << "left" << QRect(28, 4, 430, 942) << QRect(2360, 63, 1040, 955)
                                           << QRect(8, 0, 1032, 955);
        QTest::newRow("1920 x 1080, top") << hd << "top" << QRect(4, 28, 1682, 225) << QRect(2360, 63, 1040, 955)
                                          << QRect(0, 180, 1040, 775);
        QTest::newRow("1920 x 1080, bottom") << hd << "bottom" << QRect(4, 47, 1682, 225) << QRect(2360, 63, 1040, 955)
                                             << QRect(0, 0, 1040, 774);
    }

    void cardRoomBesideTheStrip()
    {
        QFETCH(QRect, display);
        QFETCH(QString, edge);
        QFETCH(QRect, content);
        QFETCH(QRect, preview);
        QFETCH(QRect, room);
        cleanup();
        makeDock(display);
        dock().uiState().chooseEdge(edge);
        settle();
        dock().show();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        dock().viewHost().reportContentArea(content.x(), content.y(), content.width(), content.height());
        QCOMPARE(panel(DockPanelKind::preview)->frames.constLast(), preview);
        // The room is given in the preview panel's coordinates, not the display's.
        QCOMPARE(dock().viewHost().cardRoom(), room);
        // Holds for the 1920 x 1080 rows. The card is 495 + 12 + 44 = 551 high, so its centred
        // place is (1040 - 880) / 2 = 80 and (955 - 551) / 2 = 202. The rooms at the left, top and
        // bottom edges all contain it there, so none may push it aside.
        if (display.width() >= 1920 && display.height() >= 1080) {
            const QSizeF designedCard(880, 495 + 12 + 44);
            QCOMPARE(CardFit::placed(designedCard, preview.size(), room), QPointF(80, 202));
        }
        dock().viewHost().browseTapped();
        // Matters on the 540 high display, where a browse panel of the full 655 would stick out.
        QVERIFY(QRect(display).contains(panel(DockPanelKind::browse)->frames.constLast()));
    }

    // Escape closes what lies on top, one thing a press: the browse panel in front, then the
    // popovers newest first, then the card; with nothing left it does nothing.
    void escapeClosesOneThingAPress()
    {
        dock().show();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        dock().viewHost().browseTapped();
        QStringList closed;
        // The addresses of these two serve as the popovers' keys; their values are not used.
        int picker = 0, displays = 0;
        // The handler has to take its own entry out, or the next Escape would find the same
        // popover on top again. The registry is shared by the whole process, so an entry left
        // behind would also reach later tests.
        OpenPopovers::shared().setOpen(&picker, true, [&] {
            closed << "picker";
            OpenPopovers::shared().setOpen(&picker, false);
        });
        OpenPopovers::shared().setOpen(&displays, true, [&] {
            closed << "displays";
            OpenPopovers::shared().setOpen(&displays, false);
        });

        // Browse lies in front, so this press may not touch the popovers even though they were
        // opened after it.
        dock().escapePressed();
        QVERIFY(!visible(DockPanelKind::browse));
        QVERIFY(closed.isEmpty());
        dock().escapePressed();
        // The second popover was opened last and goes first.
        QCOMPARE(closed, QStringList({"displays"}));
        dock().escapePressed();
        QCOMPARE(closed, QStringList({"displays", "picker"}));
        QVERIFY(dock().selection().selectedItem());
        dock().escapePressed();
        QVERIFY(!dock().selection().selectedItem());
        settle();
        QVERIFY(!visible(DockPanelKind::preview));
        // With nothing left to close, Escape must not hide the dock itself.
        dock().escapePressed();
        settle();
        QVERIFY(dock().isShown());
        QVERIFY(OpenPopovers::shared().isEmpty());
    }

    // Behind the card, the browse panel waits until the card has gone.
    void escapeReachesABrowsePanelBehindTheCard()
    {
        dock().show();
        // Opened before the item is selected, so the preview comes up in front of it. This is the
        // reverse of the stacking in the test above.
        dock().viewHost().browseTapped();
        dock().selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        settle();
        QVERIFY(panel(DockPanelKind::browse)->orderedIndex() > panel(DockPanelKind::preview)->orderedIndex());
        dock().escapePressed();
        settle();
        QVERIFY(!visible(DockPanelKind::preview));
        QVERIFY(visible(DockPanelKind::browse));
        dock().escapePressed();
        QVERIFY(!visible(DockPanelKind::browse));
    }

    // A hidden dock is re-framed by its next show; a shown one at once, the work area too.
    void screenChanges()
    {
        fixture().setMainDisplay(QRect(0, 0, 1920, 1080));
        settle();
        // A change of display before the first show creates no panel; the later show must still
        // use the new size.
        QVERIFY(!panel(DockPanelKind::dock));
        dock().show();
        QCOMPARE(panel(DockPanelKind::dock)->frames.constLast(), QRect(0, 65, 530, 950));

        // The second rectangle is the work area, which the dock is framed in: 88 percent of 1050
        // is 924, and 30 + (1050 - 924) / 2 gives y 93. No show() is called, so the shown dock has
        // to react by itself.
        fixture().setMainDisplay(QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050));
        QTRY_COMPARE(panel(DockPanelKind::dock)->frames.constLast(), QRect(0, 93, 530, 924));

        dock().hide();
        // The frames are counted, because a frame set on the hidden panel would otherwise go
        // unnoticed until the next show.
        const qsizetype framesWhenHidden = panel(DockPanelKind::dock)->frames.size();
        fixture().setMainDisplay(QRect(0, 0, 1440, 900));
        settle();
        QCOMPARE(panel(DockPanelKind::dock)->frames.size(), framesWhenHidden);
        dock().show();
        QCOMPARE(panel(DockPanelKind::dock)->frames.constLast(), QRect(0, 54, 530, 792));
        QCOMPARE(panel(DockPanelKind::scrim)->frames.constLast(), QRect(0, 0, 1440, 900));
    }

    void activationPolicyChangeReassertsAShownDock()
    {
        dock().show();
        // Counted before the notice, to prove one further show of the panel that is already up.
        const qsizetype fronts = panel(DockPanelKind::dock)->calls.count(QStringLiteral("show"));
        emit AppNotifications::shared().tavroActivationPolicyChanged();
        QTRY_COMPARE(panel(DockPanelKind::dock)->calls.count(QStringLiteral("show")), fronts + 1);
        // Bringing the dock forward again must keep the scrim behind it.
        QVERIFY(panel(DockPanelKind::scrim)->orderedIndex() > panel(DockPanelKind::dock)->orderedIndex());
        dock().hide();
        // The same notice with the dock hidden: putting a shown dock back in front must not turn
        // into opening a hidden one.
        emit AppNotifications::shared().tavroActivationPolicyChanged();
        settle();
        QVERIFY(!dock().isShown());
    }
};

QTEST_MAIN(TestDockController)
#include "tst_DockController.moc"
