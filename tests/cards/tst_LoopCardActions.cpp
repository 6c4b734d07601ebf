// The loop card's secondary actions: the round buttons of the action row (which ones, their looks
// and the playlist count), the displays popover's rows and clicks over a delegate with fake players,
// and the playlist picker's rows and clicks over a real playlist library.
#include "cards/DisplaysPopoverModel.h"
#include "cards/LoopActionRowModel.h"
#include "cards/OpenPopovers.h"
#include "cards/PlaylistPickerModel.h"
#include "playlists/PlaylistLibrary.h"
#include "support/PlayPathsRig.h"
#include "theme/VXJColor.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>

namespace {

// Only the id and title are filled in; every other field keeps its default, so the tests that use
// this loop depend on nothing else.
Loop loopNamed(const QString& id, const QString& title = QStringLiteral("Ocean Drift"))
{
    Loop loop;
    loop.id = id;
    loop.title = title;
    return loop;
}

// "kind:refId" entries, a playlist per list.
Playlist playlistOf(const QString& id, const QStringList& entries, const QString& name = {})
{
    Playlist playlist;
    playlist.id = id;
    playlist.name = name.isEmpty() ? id : name;
    for (const QString& entry : entries) {
        // An entry needs a known kind and a colon, because the kind lookup is dereferenced and
        // parts[1] is read unchecked. "loop:ocean" becomes a loop item with refId "ocean" and the
        // title "Title of ocean".
        const QStringList parts = entry.split(QLatin1Char(':'));
        playlist.items.append({*PlaylistItemKinds::fromRawValue(parts[0]), parts[1], QStringLiteral("Title of ") + parts[1]});
    }
    return playlist;
}

// mid() clamps, so 0 gives an empty list and a count beyond the list gives the whole list.
QList<ScreenDescriptor> displays(int count)
{
    return PlayPathsRig::threeDisplays().mid(0, count);
}

const QList<CatalogStub::Entry> oceanCatalog{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}}};

// The dependencies are pointers into the rig plus a lambda that holds it by reference, so the rig
// must outlive the coordinator. The tests ensure this by declaring the rig first. The play paths
// are fetched on each call of the lambda, not once here.
PlaybackCoordinator::Dependencies coordinatorDeps(PlayPathsRig& rig)
{
    return {&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.playPaths(); }};
}

// Finds the role number by searching roleNames() backwards from the name. A name the model doesn't
// have yields 0, which is Qt::DisplayRole, so a misspelt role reads the wrong data instead of
// stopping the test.
QVariant roleOf(const QAbstractItemModel& model, int row, const QByteArray& role)
{
    return model.data(model.index(row, 0), model.roleNames().key(role));
}

} // namespace

// Each test builds its own models and, where needed, its own rig. Shared between them are the
// process locale and OpenPopovers::shared(), so a model that dies with an open popover must leave
// that list, or newestPopoverClosesFirst finds a stale entry.
class tst_LoopCardActions : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots, after QTEST_MAIN has built the application object, which
    // on Unix sets the locale from the environment itself. German groups thousands with a dot, so
    // a count formatted by locale would read 1.200.
    void initTestCase()
    {
        // Counts must not follow the user's locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void row_data()
    {
        // Each inner list of the playlists column is one playlist. The columns from buttons onward
        // are the expected results.
        QTest::addColumn<int>("displayCount");
        QTest::addColumn<QList<QStringList>>("playlists");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("tooltip");

        const QStringList single{"adjust", "heart", "playlist", "primary"};
        // The displays chip sits between the playlist and the primary button; the rest of the
        // order is the same as with a single display.
        const QStringList multiple{"adjust", "heart", "playlist", "displays", "primary"};
        const QString plus = "text.badge.plus";
        const QString check = "text.badge.checkmark";
        QTest::newRow("one display, no playlist") << 1 << QList<QStringList>{} << single << 0 << plus << VXJColor::text()
                                                  << "Add to a playlist";
        QTest::newRow("two displays, held by one") << 2 << QList<QStringList>{{"loop:ocean"}, {"loop:dunes"}} << multiple << 1
                                                   << check << VXJColor::violet() << "In 1 playlist";
        QTest::newRow("three displays, held by three")
            << 3 << QList<QStringList>{{"loop:ocean"}, {"loop:dunes", "loop:ocean"}, {"loop:ocean", "edit:x"}} << multiple << 3
            << check << VXJColor::violet() << "In 3 playlists";
        // The count is of playlists, not of entries: two ocean entries in one playlist still give
        // 1.
        QTest::newRow("held twice by one playlist") << 1 << QList<QStringList>{{"loop:ocean", "loop:dunes", "loop:ocean"}} << single
                                                    << 1 << check << VXJColor::violet() << "In 1 playlist";
        // Membership needs both kind and refId to match, so an edit or own video with the id
        // "ocean" adds nothing to the loop's count.
        QTest::newRow("an edit and an own video carrying its id")
            << 1 << QList<QStringList>{{"edit:ocean"}, {"userVideo:ocean"}} << single << 0 << plus << VXJColor::text()
            << "Add to a playlist";
        // Zero displays look like one, as the chip needs at least two. The playlist count doesn't
        // depend on displays.
        QTest::newRow("no display") << 0 << QList<QStringList>{{"loop:ocean"}} << single << 1 << check << VXJColor::violet()
                                    << "In 1 playlist";
    }

    void row()
    {
        QFETCH(int, displayCount);
        QFETCH(QList<QStringList>, playlists);
        QFETCH(QStringList, buttons);
        QFETCH(int, count);
        QFETCH(QString, symbol);
        QFETCH(QColor, color);
        QFETCH(QString, tooltip);

        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(displayCount));
        // The ids P0, P1 and so on keep the playlists apart, and "new" further down differs from
        // them all, so each upsert adds a playlist.
        for (qsizetype index = 0; index < playlists.size(); ++index)
            rig.playlists->upsert(playlistOf(QStringLiteral("P%1").arg(index), playlists[index]));

        LoopActionRowModel model;
        model.setEngine(&rig.eng());
        model.setPlaylists(rig.playlists.get());
        model.setLoop(loopNamed("ocean"));
        QCOMPARE(model.buttons(), buttons);
        QCOMPARE(model.showsDisplaysChip(), displayCount >= 2);
        QCOMPARE(model.playlistCount(), count);
        const ActionButtonLook look = model.playlistLook();
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.color, color);
        QCOMPARE(look.tooltip, tooltip);
        QCOMPARE(look.pointSize, 14);

        // The count follows the library at once.
        QSignalSpy changed(&model, &LoopActionRowModel::stateChanged);
        // The checks after this don't wait for the event loop, so the model has to update within
        // the upsert call. With three holders the count goes from 3 to 4; more than one signal is
        // accepted.
        rig.playlists->upsert(playlistOf(QStringLiteral("new"), {"loop:ocean"}));
        QVERIFY(changed.count() > 0);
        QCOMPARE(model.playlistCount(), count + 1);
    }

    void looksFollowTheirState()
    {
        // The model has neither an engine nor a playlist library here, and its looks must still
        // work without them. The values in a look are symbol, point size, colour, outline colour,
        // outline width and tooltip.
        LoopActionRowModel model;
        model.setLoop(loopNamed("ocean"));
        QCOMPARE(model.adjustLook(), (ActionButtonLook{"slider.horizontal.3", 15, VXJColor::text(), VXJColor::violet(), 1.5, "Adjust"}));

        const ActionButtonLook heart = model.heartLook();
        QCOMPARE(heart, (ActionButtonLook{"heart", 14, VXJColor::muted3(), VXJColor::cardBorder(), 1, "Save to favorites"}));
        // The loop's id comes second on purpose of the check: its place in the list must not
        // matter, only that it is there.
        model.setFavoriteIds({"dunes", "ocean"});
        QVERIFY(model.isFavorite());
        QCOMPARE(model.heartLook(),
                 (ActionButtonLook{"heart.fill", 14, VXJColor::pink(), VXJColor::cardBorder(), 1, "Remove from favorites"}));
        model.setFavoriteIds({"dunes"});
        QCOMPARE(model.heartLook(), heart);

        QCOMPARE(model.playlistLook().outlineColor, VXJColor::cardBorder());
        // An open picker shows in the outline alone: it goes from the card border colour to violet
        // and is 1.5 wide.
        model.togglePlaylistPopover();
        QVERIFY(model.showPlaylistPopover());
        QCOMPARE(model.playlistLook().outlineColor, VXJColor::violet());
        QCOMPARE(model.playlistLook().outlineWidth, 1.5);

        QCOMPARE(model.chipLook(), (ActionButtonLook{"display.2", 13, VXJColor::text(), VXJColor::cardBorder(), 1, "Choose displays"}));
        model.toggleDisplaysPopover();
        // The alpha is scaled, not replaced: 0.55 times the alpha sky already has, so an opaque
        // sky gives 0.55 and a half transparent one 0.275.
        QColor openOutline = VXJColor::sky();
        openOutline.setAlphaF(0.55 * openOutline.alphaF());
        QCOMPARE(model.chipLook(), (ActionButtonLook{"display.2", 13, VXJColor::sky(), openOutline, 1, "Choose displays"}));
        model.toggleDisplaysPopover();
        QVERIFY(!model.showDisplaysPopover());
    }

    void countTextInTheCLocale_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Zero takes the plural. The button itself doesn't show this text for 0, as row() expects
        // "Add to a playlist" there.
        QTest::newRow("0") << 0 << "In 0 playlists";
        QTest::newRow("1") << 1 << "In 1 playlist";
        QTest::newRow("3") << 3 << "In 3 playlists";
        // The row that shows grouping: four digits must come out with no separator.
        QTest::newRow("1200") << 1200 << "In 1200 playlists";
    }

    void countTextInTheCLocale()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(LoopActionRowModel::playlistCountText(count), text);
    }

    void anotherLoopClosesThePopoverAndKeepsThePicker()
    {
        LoopActionRowModel model;
        model.setLoop(loopNamed("ocean"));
        model.togglePlaylistPopover();
        model.toggleDisplaysPopover();
        // The same loop again (a catalog refresh) closes nothing.
        model.setLoop(loopNamed("ocean", "Renamed"));
        QVERIFY(model.showDisplaysPopover());
        // The id decides whether this is another loop; the new title above was not enough. Only
        // the displays popover closes, while the picker's flag stays set.
        model.setLoop(loopNamed("dunes"));
        QVERIFY(!model.showDisplaysPopover());
        QVERIFY(model.showPlaylistPopover());
    }

    // Escape closes the popover that opened last, then the other; a closed card's popovers no
    // longer count.
    void newestPopoverClosesFirst()
    {
        OpenPopovers& open = OpenPopovers::shared();
        auto model = std::make_unique<LoopActionRowModel>();
        model->setLoop(loopNamed("ocean"));
        // The order of these two toggles is what the test is about: displays opens first and the
        // picker second, so the picker has to close first.
        model->toggleDisplaysPopover();
        model->togglePlaylistPopover();
        QVERIFY(open.closeNewest());
        QVERIFY(!model->showPlaylistPopover() && model->showDisplaysPopover());
        QVERIFY(open.closeNewest());
        QVERIFY(!model->showDisplaysPopover());
        // closeNewest() returns true when it closed a popover and false once none is left.
        QVERIFY(!open.closeNewest());

        // Closed by its own button or by another loop, a popover leaves the list as well.
        model->togglePlaylistPopover();
        // This second toggle must close the picker before the loop changes. A picker left open
        // would survive setLoop and keep the list from being empty.
        model->togglePlaylistPopover();
        model->toggleDisplaysPopover();
        model->setLoop(loopNamed("dunes"));
        QVERIFY(open.isEmpty());
        model->togglePlaylistPopover();
        // Destroys the model while its picker is open, which is why it is held by a unique_ptr.
        // The entry must go with the model, or the shared list would refer to a dead object.
        model.reset();
        QVERIFY(open.isEmpty());
    }

    void popoverKeepsItsFlagWhileDisplaysDropBelowTwo()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(2));
        LoopActionRowModel model;
        model.setEngine(&rig.eng());
        model.setLoop(loopNamed("ocean"));
        model.toggleDisplaysPopover();
        rig.engine.screens->setScreens(displays(1), 1);
        // The chip follows the screens with a delay, so the test polls. The popover's flag is
        // separate from the chip: it stays set with one display, and the popover is still open
        // when the second returns.
        QTRY_VERIFY(!model.showsDisplaysChip());
        QVERIFY(model.showDisplaysPopover());
        rig.engine.screens->setScreens(displays(2), 1);
        QTRY_VERIFY(model.showsDisplaysChip());
        QVERIFY(model.showDisplaysPopover());
    }

    void newPlaylistClosesThePickerFirst()
    {
        LoopActionRowModel model;
        model.setLoop(loopNamed("ocean"));
        model.togglePlaylistPopover();
        QStringList asked;
        connect(&model, &LoopActionRowModel::newPlaylistRequested, this,
                [&](const QString& kind, const QString& refId, const QString& title) {
                    // Checked inside the slot, at the moment of the signal, because a check after
                    // chooseNewPlaylist() couldn't tell whether closing or asking came first.
                    QVERIFY(!model.showPlaylistPopover());
                    asked << kind << refId << title;
                });
        model.chooseNewPlaylist();
        // Also proves that the slot ran exactly once; without a signal the list would be empty and
        // the check inside it would never have happened.
        QCOMPARE(asked, (QStringList{"loop", "ocean", "Ocean Drift"}));
    }

    void popoverAllOnRemovesFromEveryDisplay()
    {
        PlayPathsRig rig(oceanCatalog);
        PlaybackCoordinator coordinator(coordinatorDeps(rig));
        // No display is named, so the loop plays on all three. This goes straight to the play
        // paths, not through the coordinator.
        rig.playPaths()->playLoop(PlayPathsRig::file("ocean.mp4"), QStringLiteral("ocean"), PlaySource::hero);
        DisplaysPopoverModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The coordinator, loop and engine are set in a different order than in the next tests;
        // the model must end up in the same state either way.
        model.setCoordinator(&coordinator);
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        model.setEngine(&rig.eng());
        QVERIFY(model.allOn());
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            // Rows count from 0 and displays from 1, so row 0 is "Display 1".
            QCOMPARE(roleOf(model, row, "displayName").toString(), QStringLiteral("Display %1").arg(row + 1));
            QVERIFY(roleOf(model, row, "isOn").toBool());
            QVERIFY(roleOf(model, row, "showsFreeze").toBool());
        }

        model.pressAll();
        // Only the engine is polled. Once it has no loops left, the rows must already agree, as
        // they are read without waiting. With nothing playing, the freeze buttons go too.
        QTRY_VERIFY(rig.eng().loopIdsPerDisplay().isEmpty());
        QVERIFY(!model.allOn());
        for (int row = 0; row < 3; ++row) {
            QVERIFY(!roleOf(model, row, "isOn").toBool());
            QVERIFY(!roleOf(model, row, "showsFreeze").toBool());
        }

        // Not all on: the row sets the loop on every display, through the coordinator's download.
        rig.cacheLoop("ocean");
        model.pressAll();
        QTRY_VERIFY(model.allOn());
        QCOMPARE(rig.loopOn(3), QStringLiteral("ocean"));
    }

    void popoverDisplayRowsSetAndStopOneDisplay()
    {
        PlayPathsRig rig(oceanCatalog);
        PlaybackCoordinator coordinator(coordinatorDeps(rig));
        rig.cacheLoop("ocean");
        // Here a display is named: dunes plays on display 2 only, which is row 1 in the model.
        rig.playPaths()->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), 2, PlaySource::hero);
        DisplaysPopoverModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEngine(&rig.eng());
        model.setCoordinator(&coordinator);
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        QVERIFY(!model.allOn());
        // Another loop: unchecked, with a freeze button; nothing at all: no button.
        QVERIFY(!roleOf(model, 1, "isOn").toBool());
        QVERIFY(roleOf(model, 1, "showsFreeze").toBool());
        QVERIFY(!roleOf(model, 0, "showsFreeze").toBool());
        QVERIFY(!roleOf(model, 2, "showsFreeze").toBool());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Takes a row, not a display id: row 1 sets ocean on display 2 in place of dunes and
        // leaves displays 1 and 3 without a loop.
        model.pressDisplay(1);
        QTRY_COMPARE(rig.loopOn(2), QStringLiteral("ocean"));
        QTRY_VERIFY(roleOf(model, 1, "isOn").toBool());
        QCOMPARE(rig.loopOn(1), QString());
        QCOMPARE(rig.loopOn(3), QString());
        // Both ends of every changed range must be row 1, so a refresh of the whole list fails
        // even though it includes that row.
        for (const QList<QVariant>& change : changed) {
            QCOMPARE(change[0].toModelIndex().row(), 1);
            QCOMPARE(change[1].toModelIndex().row(), 1);
        }

        // A second press on a checked row stops the display. Dunes doesn't come back, and nothing
        // may remain stored for display 2.
        model.pressDisplay(1);
        QTRY_COMPARE(rig.loopOn(2), QString());
        QVERIFY(!rig.stored(2));
        QVERIFY(!roleOf(model, 1, "isOn").toBool());
        QVERIFY(!roleOf(model, 1, "showsFreeze").toBool());
    }

    void popoverFreezesAndUnfreezes()
    {
        PlayPathsRig rig(oceanCatalog);
        PlaybackCoordinator coordinator(coordinatorDeps(rig));
        // Dunes plays everywhere while the model's loop is ocean: freezing acts on whatever the
        // display plays, not on the card's loop.
        rig.playPaths()->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), PlaySource::hero);
        DisplaysPopoverModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEngine(&rig.eng());
        model.setCoordinator(&coordinator);
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        QCOMPARE(roleOf(model, 0, "freezeSymbol").toString(), QStringLiteral("snowflake"));
        QCOMPARE(roleOf(model, 0, "freezeTooltip").toString(), QStringLiteral("Freeze"));
        QCOMPARE(roleOf(model, 0, "freezeColor").value<QColor>(), VXJColor::muted());

        // Row 0 is display 1. The freeze takes effect within the call, is marked as manual, and
        // leaves display 2 running although it plays the same loop.
        model.pressFreeze(0);
        QVERIFY(rig.eng().frozenDisplays().contains(1));
        QCOMPARE(rig.eng().frozenInfo().value(1).source, FreezeSource::manual);
        QVERIFY(!rig.eng().frozenDisplays().contains(2));
        QVERIFY(roleOf(model, 0, "frozen").toBool());
        // The symbol and tooltip name what the next press will do, so a frozen display shows play
        // and "Unfreeze".
        QCOMPARE(roleOf(model, 0, "freezeSymbol").toString(), QStringLiteral("play.fill"));
        QCOMPARE(roleOf(model, 0, "freezeTooltip").toString(), QStringLiteral("Unfreeze"));
        QCOMPARE(roleOf(model, 0, "freezeColor").value<QColor>(), VXJColor::sky());

        model.pressFreeze(0);
        QVERIFY(!rig.eng().frozenDisplays().contains(1));
        QVERIFY(!roleOf(model, 0, "frozen").toBool());
    }

    void pickerWithoutPlaylists()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(1));
        PlaylistPickerModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLibrary(rig.playlists.get());
        model.setItem({PlaylistItemKind::loop, "ocean", "Ocean Drift"});
        QVERIFY(model.isEmpty());
        QCOMPARE(model.rowCount(), 0);

        QSignalSpy emptiness(&model, &PlaylistPickerModel::isEmptyChanged);
        // A playlist without entries still makes a row: isEmpty() is about the playlists, not
        // their items. The signal comes once, for the step from none to one.
        rig.playlists->upsert(playlistOf("P1", {}, "Calm"));
        QCOMPARE(emptiness.count(), 1);
        QVERIFY(!model.isEmpty());
        QCOMPARE(roleOf(model, 0, "name").toString(), QStringLiteral("Calm"));
    }

    void pickerRowsToggleMembership()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(1));
        // The edit with the id "ocean" must not count as the loop, so this row starts unchecked
        // with a count of 3.
        rig.playlists->upsert(playlistOf("P1", {"loop:a", "loop:b", "edit:ocean"}, "Three"));
        // Held under another title, twice.
        Playlist held = playlistOf("P2", {"loop:ocean", "loop:c", "loop:ocean"}, "Held");
        // Membership ignores the title, so the row still counts as holding the loop after this
        // change.
        held.items[0].title = QStringLiteral("An old name");
        rig.playlists->upsert(held);

        PlaylistPickerModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLibrary(rig.playlists.get());
        // Sets the item through its three separate properties, where pickerWithoutPlaylists uses
        // setItem().
        model.setItemKind("loop");
        model.setItemRefId("ocean");
        model.setItemTitle("Ocean Drift");
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!roleOf(model, 0, "holdsItem").toBool());
        QCOMPARE(roleOf(model, 0, "countText").toString(), QStringLiteral("3"));
        QVERIFY(roleOf(model, 1, "holdsItem").toBool());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Appends the item to P1, taking it from 3 entries to 4, and the new entry carries the
        // title set on the model.
        model.toggle(0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QVERIFY(roleOf(model, 0, "holdsItem").toBool());
        QCOMPARE(roleOf(model, 0, "count").toInt(), 4);
        QCOMPARE(rig.playlists->playlists()[0].items.last().title, QStringLiteral("Ocean Drift"));

        // Removes every matching entry at once: of the three in P2 both ocean entries go and
        // "loop:c" remains.
        model.toggle(1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[1][0].toModelIndex().row(), 1);
        QCOMPARE(rig.playlists->playlists()[1].items.size(), 1);
        QVERIFY(!roleOf(model, 1, "holdsItem").toBool());
        // A toggle changes its row in place. Inserting, removing or resetting rows instead would
        // make a view rebuild them.
        QCOMPARE(inserted.count() + removed.count(), 0);

        // Playlists that come and go are inserted and removed rows.
        rig.playlists->deletePlaylist("P1");
        QCOMPARE(removed.count(), 1);
        rig.playlists->upsert(playlistOf("P3", {}, "New"));
        QCOMPARE(inserted.count(), 1);
        // With P1 gone, "Held" moves up to row 0 and the new playlist takes row 1.
        QCOMPARE(roleOf(model, 1, "name").toString(), QStringLiteral("New"));

        QStringList asked;
        connect(&model, &PlaylistPickerModel::createNewRequested, this,
                [&](const QString& kind, const QString& refId, const QString& title) { asked << kind << refId << title; });
        model.createNew();
        QCOMPARE(asked, (QStringList{"loop", "ocean", "Ocean Drift"}));
    }

    void pickerRefusesAnUnknownKind()
    {
        PlaylistPickerModel model;
        model.setItemKind("userVideo");
        // "video" isn't a known kind, so the setter leaves the earlier valid value as it was
        // instead of clearing it.
        model.setItemKind("video");
        QCOMPARE(model.itemKind(), QStringLiteral("userVideo"));
    }
};

// Supplies main() with an application object, whose event loop the polling checks need. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_LoopCardActions)
#include "tst_LoopCardActions.moc"
