// The preview panel's choice of card by priority, and the playlist card's edit action.
#include "dock/DockUIState.h"
#include "dock/PreviewCardChoice.h"
#include "dock/PreviewCardChooser.h"
#include "editor/AdjustSession.h"
#include "platform/core/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Card = PreviewCardChoice::Card;

// Fixed, so the library and the row that looks the video up share one id. The edit test below
// writes the same id as upper-case text without braces.
const QUuid videoId = QUuid::fromString(QStringLiteral("{6f1c2a3b-1111-4222-8333-944455556666}"));

// The small makers fill in only an id and a display name; everything else keeps its default, since
// the choice is checked by those two alone.
Playlist playlist(const QString& id, const QString& name)
{
    Playlist made;
    made.id = id;
    made.name = name;
    return made;
}

Loop loop(const QString& id, const QString& title)
{
    Loop made;
    made.id = id;
    made.title = title;
    return made;
}

UserVideo video(const QUuid& id, const QString& filename)
{
    UserVideo made;
    made.id = id;
    made.filename = filename;
    return made;
}

LoopEdit edit(const QString& id, const QString& name)
{
    LoopEdit made;
    made.id = id;
    made.name = name;
    return made;
}

// The libraries every row starts from; each holds an id twice, the first entry being the one to show.
PreviewCardChoice::Inputs libraries()
{
    PreviewCardChoice::Inputs inputs;
    inputs.playlists = {playlist("p1", "Mornings"), playlist("p1", "Shadowed"), playlist("p2", "Evenings")};
    inputs.loops = {loop("ocean", "Ocean"), loop("ocean", "Shadowed"), loop("dunes", "Dunes")};
    inputs.videos = {video(videoId, "clip.mp4"), video(videoId, "shadowed.mp4")};
    inputs.edits = {edit("e1", "Warm ocean"), edit("e1", "Shadowed")};
    return inputs;
}

// Reads the name from the field that belongs to the chosen card, so it relies on the choice having
// filled that field. The builder and the empty choice have no title and give an empty string.
QString titleOf(const PreviewCardChoice& choice)
{
    switch (choice.card) {
    case Card::playlist:
        return choice.playlist->name;
    case Card::loop:
        return choice.loop->title;
    case Card::userVideo:
        return choice.video->filename;
    case Card::edit:
        return choice.edit->name;
    case Card::builder:
    case Card::none:
        break;
    }
    return {};
}

} // namespace

// Lets the test table carry these optional types as column values, which pass through QVariant.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<LibraryItem>)

class tst_PreviewCardChooser : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the three inputs in order of priority, builder, playlist id and selected
    // item, then the card and title expected. A playlist id or item that is not found must count
    // as absent and not block what comes after it.
    void choose_data()
    {
        QTest::addColumn<bool>("builder");
        QTest::addColumn<std::optional<QString>>("playlistId");
        QTest::addColumn<std::optional<LibraryItem>>("item");
        // The card travels as an int, so the enum needs no registration of its own; choose() casts
        // its result the same way.
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("title");

        const std::optional<QString> none;
        const std::optional<LibraryItem> nothing;
        const auto ocean = std::optional(LibraryItem::loop("ocean"));
        QTest::newRow("nothing") << false << none << nothing << int(Card::none) << "";
        // All three inputs are set at once, so this row fails if the builder does not come first.
        QTest::newRow("a builder and a selected playlist: the builder") << true << std::optional<QString>("p1") << ocean
                                                                        << int(Card::builder) << "";
        QTest::newRow("a stored playlist over the item") << false << std::optional<QString>("p1") << ocean << int(Card::playlist)
                                                         << "Mornings";
        // No playlist is called "gone", so the choice falls through to the loop instead of ending
        // with no card.
        QTest::newRow("a deleted playlist with a loop selected: the loop")
            << false << std::optional<QString>("gone") << ocean << int(Card::loop) << "Ocean";
        QTest::newRow("a deleted playlist, nothing selected") << false << std::optional<QString>("gone") << nothing << int(Card::none) << "";
        QTest::newRow("a loop not in the catalog") << false << none << std::optional(LibraryItem::loop("missing")) << int(Card::none) << "";
        QTest::newRow("an imported video") << false << none << std::optional(LibraryItem::userVideo(videoId)) << int(Card::userVideo)
                                           << "clip.mp4";
        // A freshly created id cannot be the one stored in the library.
        QTest::newRow("a removed video") << false << none << std::optional(LibraryItem::userVideo(QUuid::createUuid()))
                                         << int(Card::none) << "";
        QTest::newRow("a saved version") << false << none << std::optional(LibraryItem::edit("e1")) << int(Card::edit) << "Warm ocean";
        QTest::newRow("a deleted version") << false << none << std::optional(LibraryItem::edit("e9")) << int(Card::none) << "";
        // "Ocean" is the title of a stored loop whose id is "ocean"; neither the title nor a
        // different case may match.
        QTest::newRow("loop ids compare exactly") << false << none << std::optional(LibraryItem::loop("Ocean")) << int(Card::none) << "";
    }

    void choose()
    {
        QFETCH(bool, builder);
        QFETCH(std::optional<QString>, playlistId);
        QFETCH(std::optional<LibraryItem>, item);
        QFETCH(int, card);
        QFETCH(QString, title);

        // A new copy for each row, so no row sees the inputs of another.
        PreviewCardChoice::Inputs inputs = libraries();
        inputs.hasBuilder = builder;
        inputs.selectedPlaylistId = playlistId;
        inputs.selectedItem = item;
        const PreviewCardChoice choice = PreviewCardChoice::choose(inputs);
        QCOMPARE(int(choice.card), card);
        // The title also proves which duplicate was taken: picking the second entry would give
        // "Shadowed" instead of "Ocean".
        QCOMPARE(titleOf(choice), title);
    }

    void onlyTheLoopCardReceivesTheAdjustSession()
    {
        DockUIState state(DockEdge::bottom);
        QTemporaryDir folder;
        // Keeps the selection's settings in a temporary folder instead of the user's own. The
        // folder is declared first, so it outlives the settings.
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
        LibrarySelectionModel selection(defaults);
        // Declared after the state and the selection it is given pointers to, so it is destroyed
        // before them.
        PreviewCardChooser chooser;
        chooser.setUiState(&state);
        chooser.setSelection(&selection);
        QCOMPARE(chooser.cardName(), QStringLiteral("none"));

        // The session belongs to a loop while a saved version is selected, so the two do not match
        // and the session must not be handed on.
        auto session = std::make_shared<AdjustSession>(loop("ocean", "Ocean"));
        state.setAdjust(session);
        selection.setSelectedItem(LibraryItem::edit("e1"));
        // No libraries: the version is not found.
        QCOMPARE(chooser.cardName(), QStringLiteral("none"));
        // The state still holds a session, but without a loop card the chooser reports none.
        QCOMPARE(chooser.adjust(), nullptr);
    }

    void editActionClearsThePlaylistThenOpensTheBuilder()
    {
        DockUIState state(DockEdge::bottom);
        state.setSelectedPlaylistId(QStringLiteral("p7"));
        Playlist stored = playlist("p7", "Weekend");
        stored.frequencyMinutes = 30;
        stored.shuffle = true;
        stored.crossfade = true;
        // One item of each kind, so the copy into the builder is checked for all three.
        stored.items = {{PlaylistItemKind::loop, "ocean", "Ocean"}, {PlaylistItemKind::edit, "e1", "Warm"},
                        {PlaylistItemKind::userVideo, "6F1C2A3B-1111-4222-8333-944455556666", "clip"}};

        QStringList order;
        // Each handler records both values at the moment of its signal, which shows the
        // intermediate state as well as the order.
        connect(&state, &DockUIState::selectedPlaylistIdChanged, this, [&] {
            order << QStringLiteral("playlist:%1 builder:%2").arg(state.selectedPlaylistIdText()).arg(state.hasBuilder());
        });
        connect(&state, &DockUIState::builderChanged, this, [&] {
            order << QStringLiteral("playlist:%1 builder:%2").arg(state.selectedPlaylistIdText()).arg(state.hasBuilder());
        });
        PreviewCardChooser::applyEdit(state, stored);
        // First the selection is empty and no builder exists yet, then the builder opens. In the
        // opposite order the first entry would read "playlist:p7 builder:1".
        QCOMPARE(order, (QStringList{"playlist: builder:0", "playlist: builder:1"}));

        const PlaylistBuilderState& builder = *state.builder();
        // The editing id ties the builder to the stored playlist, so it is not taken for a new
        // one.
        QCOMPARE(builder.editingId, std::optional<QString>("p7"));
        QCOMPARE(builder.name, QStringLiteral("Weekend"));
        QCOMPARE(builder.frequencyMinutes, 30);
        QVERIFY(builder.shuffle);
        QVERIFY(builder.crossfade);
        QCOMPARE(builder.items, stored.items);
        // Checked separately because comparing items ignores their titles.
        QCOMPARE(builder.items[2].title, QStringLiteral("clip"));
    }
};

// Provides main() for this test class; the moc output follows, as the class is declared in this
// source file.
QTEST_MAIN(tst_PreviewCardChooser)
#include "tst_PreviewCardChooser.moc"
