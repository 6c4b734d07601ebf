// The dock strip's tile list over plain inputs: which tiles each shelf, search, collection and
// builder shows, their on-marks and checks, the highlight and the filter label, what a tap changes,
// and that the model reports only the rows that changed. Then the import through the file chooser
// and its cancelling.
#include "catalog/UserVideoLibrary.h"
#include "dock/DockTileFakes.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "modals/CustomWallpaperImporter.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "platform/window/FileChooser.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestMedia.h"
#include "platform/backend/TavroAnalytics.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DockTileFakes;

namespace {

// The dock's state and selection, the services' values as plain data, and the list over them.
struct TileWorld
{
    // Declared first so that it is destroyed last: the defaults file lives in this directory, and
    // the selection model keeps working on those defaults.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
    DockUIState ui{DockEdge::left};
    LibrarySelectionModel selection{defaults};
    // Plain data that signals nothing. A test edits it in place and then calls changed(), while
    // changes to ui and selection reach the list by themselves.
    DockTileInputs inputs;
    // Keyed by display number and read live by the storedAssignment callback, so an entry inserted
    // after construction is seen at the next recompute.
    QHash<quint32, DisplayAssignments::Assignment> stored;
    std::unique_ptr<DockTileList> list;
    // Declared after the list, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Fills the inputs before the list is made, because the list computes its tiles while being
    // constructed: a test may tap a tile straight away, without settling first. The callbacks
    // capture this, so the world has to stay where it was built.
    TileWorld()
    {
        // The text is spread so that "rain" finds loops by different routes: dune holds it only in
        // its season "Rainy Days", ember only in its upper-case tag, and aurora nowhere.
        const QList<Loop> loops{loop("rainfall", "Storms", {}, "Rainfall"), loop("dune", "Rainy Days"),
                                loop("ember", "Storms", {"Fire", "RAIN"}), loop("aurora", "Polar")};
        inputs.loops = loops;
        inputs.freeLoops = {loops.at(2)};
        // The grouping differs from the order of the loops above: Storms pulls ember ahead of
        // dune. That shows which of the two orders a shelf follows.
        inputs.loopsBySeason = {{"Storms", {loops.at(0), loops.at(2)}}, {"Rainy Days", {loops.at(1)}}, {"Polar", {loops.at(3)}}};
        // No loop has the id "gone", so the Downloaded shelf has to drop it instead of showing an
        // empty tile.
        inputs.cachedLoopIds = {"dune", "gone"};
        inputs.videos = {video("Rain.mp4"), video("beach.mov")};
        // e2 is made from rainfall but is called "Fast", so a search for "rain" that finds it must
        // have looked at the loop and not at the version's own name.
        inputs.edits = {edit("e1", "aurora", "Slow Aurora"), edit("e2", "rainfall", "Fast")};
        inputs.playlists = {playlist("p1", {loopItem("dune")}, "Mix"), playlist("p2", {}, "Rainy Mix")};
        inputs.connectedDisplays = {1, 2};
        inputs.storedAssignment = [this](quint32 display) -> std::optional<DisplayAssignments::Assignment> {
            if (stored.contains(display))
                return stored.value(display);
            return std::nullopt;
        };
        DockTileList::Dependencies deps;
        deps.uiState = &ui;
        deps.selection = &selection;
        // Returns a copy of the inputs as they are at that moment, so each recompute sees the
        // latest edits. The copied storedAssignment still reads this world's stored hash.
        deps.inputs = [this] { return inputs; };
        list = std::make_unique<DockTileList>(deps);
        // Checks the model's consistency whenever it signals a change and reports a violation as a
        // failure of the running test, so a wrong insert or remove shows up even where a test
        // compares only the final tiles.
        tester = std::make_unique<QAbstractItemModelTester>(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Lets the queued recompute run.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!list->recomputePending(), 60000); }

    // Needed after editing inputs or stored, since the list cannot notice those by itself. On
    // return the rows are up to date.
    void changed()
    {
        list->inputsChanged();
        settle();
    }

    void playOn(quint32 display, const QString& loopId) { inputs.loopIdsPerDisplay.insert(display, loopId); }

    // The name has to be one of inputs.videos; another one runs into Q_UNREACHABLE, which is
    // undefined behaviour. The reference points into that list, so use it before the list is
    // changed.
    const UserVideo& videoNamed(const QString& filename) const
    {
        for (const UserVideo& made : inputs.videos) {
            if (made.filename == filename)
                return made;
        }
        Q_UNREACHABLE();
    }

    // Each tile as "<id>[ on][ [x]|[ ]][ *]", a video by its file name.
    QStringList describe() const
    {
        QStringList tiles;
        for (int row = 0; row < list->rowCount(); ++row) {
            const QModelIndex index = list->index(row);
            QString text = index.data(DockTileList::TileIdRole).toString();
            if (index.data(DockTileList::ItemKindRole).toString() == QLatin1String("video"))
                text = "video:" + list->tiles().at(row).state.item.as<UserVideo>()->filename;
            if (index.data(DockTileList::OnRole).toBool())
                text += " on";
            // A null value means that the tile has no check at all, as outside the builder, while
            // false means an empty check. Testing only toBool() would print " [ ]" on ordinary
            // tiles.
            const QVariant checked = index.data(DockTileList::CheckedRole);
            if (!checked.isNull())
                text += checked.toBool() ? " [x]" : " [ ]";
            if (index.data(DockTileList::IsSelectedRole).toBool())
                text += " *";
            tiles.append(text);
        }
        return tiles;
    }

    // Finds the tile by the text before the first blank, so marks do not matter: "loop:ember [x]
    // *" is found as "loop:ember". The tile must already be shown, so settle after a shelf change.
    // A missing tile fails the test but returns only from here, not from the caller.
    void tap(const QString& id)
    {
        for (int row = 0; row < list->rowCount(); ++row) {
            if (describe().at(row).section(QLatin1Char(' '), 0, 0) == id) {
                list->handleTap(row);
                settle();
                // The tap may have replaced the rows, for instance by opening another shelf, so
                // the loop must not go on with its old row number.
                return;
            }
        }
        QFAIL(qPrintable("no tile " + id));
    }
};

using Step = std::function<void(TileWorld&)>;

// Answers the file chooser with the file the test set; nothing: cancelled.
class ScriptedFileChooser final : public FileChooser
{
public:
    // Answers at once, without a dialog or an event loop, so the caller has its file or its
    // cancellation before the tap returns.
    std::optional<QUrl> chooseFile(const Request&) override
    {
        ++asked;
        return answer;
    }

    std::optional<QUrl> answer;
    int asked = 0;
};

// Builds a list out of the given lines.
QStringList tiles(std::initializer_list<const char*> lines)
{
    QStringList made;
    for (const char* line : lines)
        made.append(QString::fromUtf8(line));
    return made;
}

// The order by season: Storms gives rainfall and ember, then Rainy Days gives dune and Polar gives
// aurora.
const QStringList allLoops = tiles({"loop:rainfall", "loop:ember", "loop:dune", "loop:aurora"});

} // namespace

// Lets addColumn and QFETCH carry a std::function as a table value. The macro has to stand at
// global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestDockTileList : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;

private slots:
    // Test mode makes QStandardPaths answer with separate test locations, so imports do not touch
    // the user's own files. It has to be on before a test asks for a path.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TavroAnalytics::setClient(&m_analytics);
    }

    // Takes back the registered pointers: the chooser was a local of the import test, and the
    // analytics client is a member that goes away with this object.
    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        TavroAnalytics::setClient(nullptr);
    }

    // Each row gives the steps to run on a fresh world, then the tiles, the selected id and the
    // filter label expected once the list has settled. The runner calls changed() after the steps,
    // so a step needs to settle only when a later tap depends on new rows.
    void tilesMarksAndTaps_data()
    {
        QTest::addColumn<Step>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("selectedId");
        QTest::addColumn<QString>("filterLabel");

        // Plain All runs videos, the two actions, then the loops by season. The rows put the
        // videos in front and pass an empty head; replaceInStrings then adds a mark to a single
        // loop.
        const auto plainAll = [](std::initializer_list<const char*> head, QString playlistsTile = "action:playlists-home") {
            return tiles(head) + QStringList{"action:add-import", playlistsTile} + allLoops;
        };
        const QStringList videos{"video:Rain.mp4", "video:beach.mov"};

        QTest::newRow("plain All") << Step([](TileWorld&) {}) << videos + plainAll({}) << "" << "All";
        // No playlist tile is visible on All, so the tile that leads to the playlists carries the
        // on-mark for them.
        QTest::newRow("plain All with an active playlist")
            << Step([](TileWorld& w) { w.inputs.activePlaylistId = "p1"; })
            << videos + tiles({"action:add-import", "action:playlists-home on"}) + allLoops << "" << "All";
        QTest::newRow("the playlist stops") << Step([](TileWorld& w) {
            w.inputs.activePlaylistId = "p1";
            // Recomputes with the playlist still active. Without this, setting and resetting would
            // fall into one recompute and the mark would never have been there to remove.
            w.changed();
            w.inputs.activePlaylistId.reset();
        }) << videos + plainAll({}) << ""
                                            << "All";
        // The query is trimmed before it is judged, so blanks do not count as a search and the
        // action tiles stay.
        QTest::newRow("a query of blanks keeps All plain") << Step([](TileWorld& w) { w.selection.setSearchText(" \t "); })
                                                           << videos + plainAll({}) << "" << "All";
        // A real search on All drops both action tiles and keeps the season order. The blanks and
        // capitals in the query make no difference.
        QTest::newRow("rain on All: title, season, tag, file name")
            << Step([](TileWorld& w) { w.selection.setSearchText(" RAIN "); })
            << tiles({"video:Rain.mp4", "loop:rainfall", "loop:ember", "loop:dune"}) << "" << "All";
        QTest::newRow("rain on Imports") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::myImports));
            w.selection.setSearchText("rain");
        }) << tiles({"video:Rain.mp4", "action:add-import"})
                                         << "" << "Imports";
        QTest::newRow("Imports: a query matching no video keeps the action") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::myImports));
            w.selection.setSearchText("zzz");
        }) << tiles({"action:add-import"}) << ""
                                                                             << "Imports";
        QTest::newRow("the file name's extension matches") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::myImports));
            w.selection.setSearchText(".MOV");
        }) << tiles({"video:beach.mov", "action:add-import"})
                                                           << "" << "Imports";
        // e3 matches through "Rain Dance". e2 does not appear although its loop is rainfall.
        QTest::newRow("rain on Adjusted: the version's own name only") << Step([](TileWorld& w) {
            w.inputs.edits.append(edit("e3", "aurora", "Rain Dance"));
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::adjusted));
            w.selection.setSearchText("rain");
        }) << tiles({"edit:e3"}) << ""
                                                                       << "Adjusted";
        // p1 contains dune, whose season is "Rainy Days", yet it is not found: a playlist is not
        // matched through its loops. The action stays whatever the query.
        QTest::newRow("Playlists: New Playlist stays last in a search") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.selection.setSearchText("rainy");
        }) << tiles({"pl:p2", "action:new-playlist"})
                                                                        << "" << "Playlists";
        QTest::newRow("a collection: its loops only") << Step([](TileWorld& w) { w.selection.setCollectionFilter("Storms"); })
                                                      << tiles({"loop:rainfall", "loop:ember"}) << "" << "Storms";
        QTest::newRow("a collection and a query") << Step([](TileWorld& w) {
            w.selection.setCollectionFilter("Storms");
            w.selection.setSearchText("fire");
        }) << tiles({"loop:ember"}) << ""
                                                  << "Storms";
        // An unknown name gives an empty strip rather than falling back to the other loops, and
        // the label still shows it.
        QTest::newRow("a collection no group has") << Step([](TileWorld& w) { w.selection.setCollectionFilter("Spring 2019"); })
                                                   << QStringList() << "" << "Spring 2019";
        // aurora is marked before rainfall but shown after it, so the order does not come from the
        // marking. The id without a loop gives no tile, and the label names the collection even
        // though the tiles ignore it.
        QTest::newRow("Favorites ignore the collection") << Step([](TileWorld& w) {
            w.selection.toggleFavorite("aurora");
            w.selection.toggleFavorite("not-listed");
            w.selection.toggleFavorite("rainfall");
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::saved));
            w.selection.setCollectionFilter("Polar");
        }) << tiles({"loop:rainfall", "loop:aurora"})
                                                         << "" << "Polar";
        QTest::newRow("Free") << Step([](TileWorld& w) { w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::free)); })
                              << tiles({"loop:ember"}) << "" << "Free";
        QTest::newRow("Downloaded: in catalog order") << Step([](TileWorld& w) {
            w.inputs.cachedLoopIds.insert("rainfall");
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::downloaded));
        }) << tiles({"loop:rainfall", "loop:dune"})
                                                      << "" << "Downloaded";
        QTest::newRow("an empty catalog keeps videos and actions") << Step([](TileWorld& w) {
            w.inputs.loops.clear();
            w.inputs.loopsBySeason.clear();
        }) << videos + tiles({"action:add-import", "action:playlists-home"})
                                                                   << "" << "All";
        // Building swaps the Playlists tiles for the videos and loops of All and leaves out the
        // actions. The label keeps the chosen shelf, and dune gets a check but no highlight
        // although it was selected beforehand.
        QTest::newRow("a builder over Playlists shows All, checked, unlit") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.selection.selectItem("loop", "dune");
            PlaylistBuilderState builder = PlaylistBuilderState::newPlaylist(loopItem("dune"));
            builder.items.append(videoItem(w.videoNamed("beach.mov")));
            w.ui.setBuilder(builder);
        }) << tiles({"video:Rain.mp4 [ ]", "video:beach.mov [x]", "loop:rainfall [ ]", "loop:ember [ ]", "loop:dune [x]", "loop:aurora [ ]"})
                                                                            << "" << "Playlists";

        // On-marks.
        QTest::newRow("a loop on a display is on") << Step([](TileWorld& w) { w.playOn(2, "dune"); })
                                                   << videos + plainAll({}).replaceInStrings("loop:dune", "loop:dune on") << "" << "All";
        // Display 1 has a stored file and no loop, so the file counts as showing there; the loop
        // on display 2 does not cancel it.
        QTest::newRow("a video on A while B shows a loop") << Step([](TileWorld& w) {
            w.stored.insert(1, DisplayAssignments::Assignment::custom("/videos/beach.mov"));
            w.playOn(2, "dune");
        }) << tiles({"video:Rain.mp4", "video:beach.mov on"}) + plainAll({}).replaceInStrings("loop:dune", "loop:dune on")
                                                           << "" << "All";
        // The stored file is still there for display 1, but a loop is reported on that display and
        // takes precedence, so the video loses its mark.
        QTest::newRow("a loop replaced the video everywhere") << Step([](TileWorld& w) {
            w.stored.insert(1, DisplayAssignments::Assignment::custom("/videos/beach.mov"));
            w.playOn(1, "dune");
            w.playOn(2, "dune");
        }) << videos + plainAll({}).replaceInStrings("loop:dune", "loop:dune on")
                                                              << "" << "All";
        // Only displays 1 and 2 are connected, so what is stored for display 3 lights nothing.
        QTest::newRow("a display that is gone does not count") << Step([](TileWorld& w) {
            w.stored.insert(3, DisplayAssignments::Assignment::custom("/videos/beach.mov"));
        }) << videos + plainAll({}) << ""
                                                               << "All";
        // The file name is the same but the folder is not: the whole path decides.
        QTest::newRow("another file on the display") << Step([](TileWorld& w) {
            w.stored.insert(1, DisplayAssignments::Assignment::custom("/elsewhere/beach.mov"));
        }) << videos + plainAll({}) << ""
                                                     << "All";
        // e1 and e3 both come from aurora. The mark follows the version's id and not its loop, so
        // e1 stays unlit.
        QTest::newRow("of two versions of one loop only the playing one") << Step([](TileWorld& w) {
            w.inputs.edits.append(edit("e3", "aurora", "Also Aurora"));
            w.inputs.editIdsPerDisplay.insert(1, "e3");
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::adjusted));
        }) << tiles({"edit:e1", "edit:e2", "edit:e3 on"})
                                                                          << "" << "Adjusted";
        QTest::newRow("the active playlist") << Step([](TileWorld& w) {
            w.inputs.activePlaylistId = "p2";
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
        }) << tiles({"pl:p1", "pl:p2 on", "action:new-playlist"})
                                             << "" << "Playlists";

        // Taps.
        QTest::newRow("tapping a loop selects it") << Step([](TileWorld& w) { w.tap("loop:ember"); })
                                                   << videos + plainAll({}).replaceInStrings("loop:ember", "loop:ember *")
                                                   << "loop:ember" << "All";
        QTest::newRow("tapping the selected loop clears it") << Step([](TileWorld& w) {
            w.tap("loop:ember");
            w.tap("loop:ember");
        }) << videos + plainAll({}) << ""
                                                             << "All";
        QTest::newRow("tapping another loop selects it directly") << Step([](TileWorld& w) {
            w.tap("loop:ember");
            w.tap("loop:dune");
        }) << videos + plainAll({}).replaceInStrings("loop:dune", "loop:dune *")
                                                                  << "loop:dune" << "All";
        // The settle after each shelf change is needed because tap() searches the current rows,
        // and pl:p1 is not among those of All. The end shows that an item and a playlist are not
        // selected together.
        QTest::newRow("a loop after a playlist clears the playlist") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.settle();
            w.tap("pl:p1");
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::all));
            w.settle();
            w.tap("loop:aurora");
        }) << videos + plainAll({}).replaceInStrings("loop:aurora", "loop:aurora *")
                                                                     << "loop:aurora" << "All";
        // The table cannot spell out the video's id, so the file name stands in for it and the
        // runner swaps in the real id.
        QTest::newRow("tapping a video selects it by its upper-case id") << Step([](TileWorld& w) { w.tap("video:beach.mov"); })
                                                                         << tiles({"video:Rain.mp4", "video:beach.mov *"}) + plainAll({})
                                                                         << "video:beach.mov" << "All";
        QTest::newRow("tapping a playlist selects it and clears the item") << Step([](TileWorld& w) {
            w.selection.selectItem("loop", "dune");
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.settle();
            w.tap("pl:p2");
        }) << tiles({"pl:p1", "pl:p2 *", "action:new-playlist"})
                                                                           << "pl:p2" << "Playlists";
        QTest::newRow("tapping the selected playlist clears it") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.settle();
            w.tap("pl:p2");
            w.tap("pl:p2");
        }) << tiles({"pl:p1", "pl:p2", "action:new-playlist"})
                                                                 << "" << "Playlists";
        QTest::newRow("Playlists opens its shelf, clearing the collection") << Step([](TileWorld& w) {
            w.selection.selectItem("loop", "dune");
            w.tap("action:playlists-home");
        }) << tiles({"pl:p1", "pl:p2", "action:new-playlist"})
                                                                            << "" << "Playlists";
        QTest::newRow("New Playlist opens an empty builder") << Step([](TileWorld& w) {
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
            w.settle();
            w.tap("pl:p1");
            w.tap("action:new-playlist");
            // Checked within the steps, because neither the name nor the interval shows in the
            // tile descriptions.
            QCOMPARE(w.ui.builder()->name, QStringLiteral("New Playlist"));
            QCOMPARE(w.ui.builder()->frequencyMinutes, 5);
            QVERIFY(!w.selection.selectedItem());
        }) << tiles({"video:Rain.mp4 [ ]", "video:beach.mov [ ]", "loop:rainfall [ ]", "loop:ember [ ]", "loop:dune [ ]", "loop:aurora [ ]"})
                                                             << "" << "Playlists";
        // ember, Rain.mp4 and dune are added in turn, then the second tap on ember takes it out,
        // which leaves Rain.mp4 and dune in the order they were added.
        QTest::newRow("building: a tap adds, a second removes, by kind and reference") << Step([](TileWorld& w) {
            w.ui.setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
            w.settle();
            w.tap("loop:ember");
            w.tap("video:Rain.mp4");
            w.tap("loop:dune");
            w.tap("loop:ember");
            QCOMPARE(w.ui.builder()->items, (QList<PlaylistItem>{videoItem(w.videoNamed("Rain.mp4")), loopItem("dune")}));
            QCOMPARE(w.ui.builder()->items.at(0).title, QStringLiteral("Rain.mp4"));
        }) << tiles({"video:Rain.mp4 [x]", "video:beach.mov [ ]", "loop:rainfall [ ]", "loop:ember [ ]", "loop:dune [x]", "loop:aurora [ ]"})
                                                                                       << "" << "All";
        // These tiles are not shown while building, so tap() could not find them; the items are
        // handed to the list directly. Starting on Imports makes an unwanted jump to Playlists
        // visible.
        QTest::newRow("building: playlist and action taps do nothing") << Step([](TileWorld& w) {
            w.ui.setBuilder(PlaylistBuilderState::newPlaylist(loopItem("aurora")));
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::myImports));
            w.settle();
            // A copy, so that the later comparison is not between the builder and itself.
            const auto before = *w.ui.builder();
            w.list->handleTap(DockItem::playlist(playlist("p1")));
            w.list->handleTap(DockItem::newPlaylist());
            w.list->handleTap(DockItem::playlistsHome());
            w.list->handleTap(DockItem::addImport());
            QVERIFY(*w.ui.builder() == before);
            QCOMPARE(w.selection.shelf().kind, LibraryShelf::Kind::myImports);
        }) << tiles({"video:Rain.mp4 [ ]", "video:beach.mov [ ]"})
                                                                       << "" << "Imports";
        QTest::newRow("building: versions are checked too") << Step([](TileWorld& w) {
            w.ui.setBuilder(PlaylistBuilderState::newPlaylist(editItem("e2")));
            w.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::adjusted));
        }) << tiles({"edit:e1 [ ]", "edit:e2 [x]"})
                                                            << "" << "Adjusted";
    }

    // Runs one row: the steps, one recompute, then the comparisons. It recomputes even if the
    // steps already settled, so a row may end on a bare edit of the inputs.
    void tilesMarksAndTaps()
    {
        QFETCH(Step, steps);
        QFETCH(QStringList, expected);
        QFETCH(QString, selectedId);
        QFETCH(QString, filterLabel);
        TileWorld world;
        steps(world);
        world.changed();
        QCOMPARE(world.describe(), expected);
        // A video's tile and selection name it by its upper-case id.
        if (selectedId == QLatin1String("video:beach.mov"))
            selectedId = "video:" + world.videoNamed("beach.mov").id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(world.list->selectedIdText(), selectedId);
        QCOMPARE(world.list->filterLabel(), filterLabel);
    }

    void theEffectiveShelfAndQuery()
    {
        TileWorld world;
        world.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
        // U+3000 is the ideographic space. It is trimmed like the tab, and the rest is
        // lower-cased, which gives "rain".
        world.selection.setSearchText("\u3000Rain\t");
        world.settle();
        QCOMPARE(world.list->effectiveShelf().kind, LibraryShelf::Kind::playlists);
        QCOMPARE(world.list->searchQuery(), QStringLiteral("rain"));
        world.ui.setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
        world.settle();
        QCOMPARE(world.list->effectiveShelf().kind, LibraryShelf::Kind::all);
        // The query stays in force while building: rainfall, ember and dune match, aurora does
        // not.
        QCOMPARE(world.list->dockLoops().size(), 3);
    }

    void oneChangedMarkChangesOneRow()
    {
        TileWorld world;
        // The spies start after the list has filled itself, so the first rows are not counted.
        QSignalSpy changed(world.list.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(world.list.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(world.list.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(world.list.get(), &QAbstractItemModel::modelReset);

        world.playOn(1, "dune");
        world.changed();
        QCOMPARE(changed.count(), 1);
        // Two videos take rows 0 and 1, two actions 2 and 3, then rainfall is 4, ember 5 and dune
        // 6.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 6);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 6);

        // A selection lights one tile; moving it changes two.
        changed.clear();
        world.tap("loop:ember");
        QCOMPARE(changed.count(), 1);
        changed.clear();
        world.tap("loop:aurora");
        // ember at row 5 goes dark and aurora at row 7 lights up. The rows are not neighbours, so
        // one range could not cover both without touching dune.
        QCOMPARE(changed.count(), 2);

        // A query removes rows and brings them back; nothing is reset.
        world.selection.setSearchText("ember");
        // The list follows the selection model itself, so waiting is enough here and
        // inputsChanged() is not needed.
        world.settle();
        QCOMPARE(world.list->rowCount(), 1);
        world.selection.setSearchText({});
        world.settle();
        // Two videos, two actions and four loops are back.
        QCOMPARE(world.list->rowCount(), 8);
        QVERIFY(inserted.count() > 0 && removed.count() > 0);
        QCOMPARE(reset.count(), 0);
    }

    // A change only queues a recompute, and further changes in the same turn join it. The count of
    // calls to the inputs callback shows how often the list computed.
    void manyChangesInOneTurnComputeOnce()
    {
        TileWorld world;
        int computed = 0;
        world.list->recompute();
        DockTileList::Dependencies deps;
        deps.uiState = &world.ui;
        deps.selection = &world.selection;
        deps.inputs = [&] {
            ++computed;
            return world.inputs;
        };
        DockTileList counted(deps);
        // Constructing the list has already computed once, so the count starts afresh here.
        computed = 0;
        world.selection.setSearchText("a");
        world.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::free));
        counted.inputsChanged();
        // Still zero, because no event has been processed since the changes.
        QCOMPARE(computed, 0);
        QTRY_COMPARE_WITH_TIMEOUT(computed, 1, 60000);
        // Gives a second queued recompute the chance to run, which would raise the count to 2.
        QCoreApplication::processEvents();
        QCOMPARE(computed, 1);
    }

    void addYourOwnImportsThenPlaysAndSelects_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a video chosen") << true;
        QTest::newRow("the chooser cancelled") << false;
    }

    // Taps the import tile of a list over a real video library and follows the result: the file
    // goes into the library, is played, and only then becomes the selection. Cancelling must leave
    // all of that as it was.
    void addYourOwnImportsThenPlaysAndSelects()
    {
        QFETCH(bool, chosen);
        // Empties the folder before the library is made. Otherwise the video imported by the first
        // row could still be listed in the second, which expects the import action as the first
        // tile.
        QDir(AppPaths::subdirectory("user-videos")).removeRecursively();
        TileWorld world;
        UserVideoLibrary library;
        QList<QUrl> played;
        DockTileList::Dependencies deps;
        deps.uiState = &world.ui;
        deps.selection = &world.selection;
        deps.inputs = [&] {
            DockTileInputs inputs = world.inputs;
            // The videos come from the library instead of the world's fixed two, so a newly
            // imported one reaches the tiles.
            inputs.videos = library.videos();
            return inputs;
        };
        deps.userVideoLibrary = &library;
        deps.playCustomWallpaper = [&](const QUrl& fileURL) {
            // Played before the new video is selected.
            QVERIFY(world.selection.selectedItem() == LibraryItem::loop("dune"));
            played.append(fileURL);
        };
        DockTileList list(deps);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The list learns about the library only through its inputs callback, so something has to
        // tell it when to ask again.
        QObject::connect(&library, &UserVideoLibrary::videosChanged, &list, &DockTileList::inputsChanged);
        // A known selection beforehand, so the test can tell whether it was kept or replaced.
        world.selection.selectItem("loop", "dune");

        ScriptedFileChooser chooser;
        if (chosen)
            chooser.answer = QUrl::fromLocalFile(TestMedia::testPattern(160, 90, 30, 1.0));
        // Registered before the tap, which asks the chooser straight away.
        CustomWallpaperImporter::setFileChooser(&chooser);
        list.handleTap(DockItem::addImport());
        QCOMPARE(chooser.asked, 1);
        if (!chosen) {
            // There is no signal to wait for when nothing should happen, so a short pause lets a
            // late import show itself.
            QTest::qWait(200);
            QVERIFY(played.isEmpty());
            QVERIFY(world.selection.selectedItem() == LibraryItem::loop("dune"));
            QCOMPARE(list.tiles().first().state.id(), QStringLiteral("action:add-import"));
            return;
        }
        // The import finishes some time after the tap, so this polls while events run.
        QTRY_COMPARE_WITH_TIMEOUT(played.size(), 1, 60000);
        QCOMPARE(library.videos().size(), 1);
        const UserVideo imported = library.videos().first();
        QCOMPARE(played.first(), imported.fileURL);
        // Checked without waiting: the selection has to follow the playing in the same turn.
        QVERIFY(world.selection.selectedItem() == LibraryItem::userVideo(imported.id));
        // The selection is set by now, but its tile lights up only after the queued recompute. The
        // highlight is awaited too, since a list with nothing pending may still show the old
        // tiles.
        QTRY_VERIFY_WITH_TIMEOUT(!list.recomputePending() && list.tiles().first().isSelected, 60000);
        QCOMPARE(list.tiles().first().state.id(), "video:" + imported.idText());
    }

    // The flag is meant for changes of the selected item: a tap on a loop turns it on and off
    // again, while a shelf change or a tap on a playlist leaves it alone.
    void selectionTapsAreAnimated()
    {
        TileWorld world;
        QSignalSpy animated(world.list.get(), &DockTileList::animatesChangeChanged);
        world.tap("loop:dune");
        // On for the change the tap caused, then off again.
        QCOMPARE(animated.count(), 2);
        QVERIFY(!world.list->animatesChange());
        // Counting restarts before the shelf change, so the zero below covers both that change and
        // the playlist tap.
        animated.clear();
        world.selection.setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
        world.settle();
        world.tap("pl:p1");
        QCOMPARE(animated.count(), 0);
    }
};

QTEST_MAIN(TestDockTileList)
#include "tst_DockTileList.moc"
