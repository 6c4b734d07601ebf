// A tile's identity, title and selection item, and where its picture comes from.
#include "dock/DockItem.h"
#include "dock/DockThumb.h"
#include "dock/DockTileFakes.h"

#include <QtTest>

using namespace DockTileFakes;

// The test tables store and check column values by metatype, so the types used in addColumn and
// QFETCH are registered here, at global scope as the macro requires.
Q_DECLARE_METATYPE(DockItem)
Q_DECLARE_METATYPE(DockThumb)
Q_DECLARE_METATYPE(std::optional<LibraryItem>)

class TestDockItems : public QObject
{
    Q_OBJECT

    static DockThumb::Sources sources(const QList<Playlist>& playlists = {})
    {
        // The catalog holds just these three loops. Rows that use an id such as "gone" rely on its
        // absence to reach the fallback.
        DockThumb::Sources made;
        made.loops = {loop("aurora"), loop("dune"), loop("ember")};
        // The return type is spelled out because the two returns, a QUrl and nullopt, have
        // different types and could not be deduced as one. Only the id "with-still" has a still.
        made.stillOf = [](const QString& editId) -> std::optional<QUrl> {
            if (editId == QLatin1String("with-still"))
                return QUrl::fromLocalFile(QStringLiteral("/stills/with-still.jpg"));
            return std::nullopt;
        };
        made.playlists = playlists;
        return made;
    }

private slots:
    void identity_data()
    {
        QTest::addColumn<DockItem>("item");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<LibraryItem>>("libraryItem");
        // Kept in a variable so that the tile and its expected id come from the same video.
        const UserVideo clip = video("clip.final.mp4");
        QTest::newRow("loop") << DockItem::loop(loop("aurora", {}, {}, "Aurora")) << "loop:aurora" << "Aurora"
                              << std::optional(LibraryItem::loop("aurora"));
        // The id carries the UUID in upper case and without braces, while QUuid writes it in lower
        // case, hence the conversion. The title loses only ".mp4" and keeps the earlier dot.
        QTest::newRow("video: only the last extension goes")
            << DockItem::video(clip) << "video:" + clip.id.toString(QUuid::WithoutBraces).toUpper() << "clip.final"
            << std::optional(LibraryItem::userVideo(clip.id));
        // The video is built afresh for each column, so the row holds only while the video helper
        // gives the same id for the same name.
        QTest::newRow("video without an extension") << DockItem::video(video("Beach")) << DockItem::video(video("Beach")).id()
                                                    << "Beach" << std::optional(LibraryItem::userVideo(video("Beach").id));
        // A leading dot does not start an extension; cutting there would leave the tile without a
        // title.
        QTest::newRow("video of a dot file") << DockItem::video(video(".mov")) << DockItem::video(video(".mov")).id() << ".mov"
                                             << std::optional(LibraryItem::userVideo(video(".mov").id));
        // The title is the version's own name, not that of the loop it is based on.
        QTest::newRow("version") << DockItem::edit(edit("e1", "aurora", "Slow Aurora")) << "edit:e1" << "Slow Aurora"
                                 << std::optional(LibraryItem::edit("e1"));
        // Playlists and the action tiles below have no library item, so the expected optional is
        // empty and the check of idOf is skipped for them.
        QTest::newRow("playlist") << DockItem::playlist(playlist("p1", {}, "Mix")) << "pl:p1" << "Mix" << std::optional<LibraryItem>();
        QTest::newRow("add import") << DockItem::addImport() << "action:add-import" << "Add Your Own" << std::optional<LibraryItem>();
        QTest::newRow("new playlist") << DockItem::newPlaylist() << "action:new-playlist" << "New Playlist"
                                      << std::optional<LibraryItem>();
        QTest::newRow("playlists home") << DockItem::playlistsHome() << "action:playlists-home" << "Playlists"
                                        << std::optional<LibraryItem>();
    }

    void identity()
    {
        QFETCH(DockItem, item);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(std::optional<LibraryItem>, libraryItem);
        QCOMPARE(item.id(), id);
        QCOMPARE(item.title(), title);
        // Two empty optionals compare equal, so this also proves that a playlist or action tile
        // gives no library item.
        QVERIFY(item.libraryItem() == libraryItem);
        // A selected item names its own tile.
        if (libraryItem)
            QCOMPARE(DockItem::idOf(*libraryItem), id);
    }

    void thumbnails_data()
    {
        QTest::addColumn<DockItem>("item");
        QTest::addColumn<QList<Playlist>>("playlists");
        QTest::addColumn<DockThumb>("thumb");
        const QString aurora = QStringLiteral("https://example.com/aurora.jpg");
        const QString dune = QStringLiteral("https://example.com/dune.jpg");
        const QString ember = QStringLiteral("https://example.com/ember.jpg");
        const UserVideo clip = video("clip.mp4");
        // The false leaves this video without a thumbnail.
        const UserVideo bare = video("bare.mp4", false);
        // The loop stands fourth on purpose of the rows below: a playlist's own tile looks at its
        // first three items, while the playlists home tile looks for loops.
        const QList<PlaylistItem> threeVideosThenALoop{videoItem(clip), videoItem(bare), videoItem(clip), loopItem("aurora")};

        QTest::newRow("loop") << DockItem::loop(loop("dune")) << QList<Playlist>() << DockThumb::remote(dune);
        QTest::newRow("video") << DockItem::video(clip) << QList<Playlist>() << DockThumb::file(*clip.thumbnailURL);
        QTest::newRow("video without a thumbnail") << DockItem::video(bare) << QList<Playlist>() << DockThumb::file(std::nullopt);
        // The version's own still wins over the picture of its loop.
        QTest::newRow("version with a still") << DockItem::edit(edit("with-still", "aurora")) << QList<Playlist>()
                                              << DockThumb::file(QUrl::fromLocalFile("/stills/with-still.jpg"));
        QTest::newRow("version without a still: its loop's") << DockItem::edit(edit("e2", "dune")) << QList<Playlist>()
                                                             << DockThumb::remote(dune);
        // With neither a still nor a loop in the catalog, the result is a file thumb without a
        // URL, the same as for a video that has no thumbnail.
        QTest::newRow("version of a loop gone from the catalog") << DockItem::edit(edit("e3", "gone")) << QList<Playlist>()
                                                                 << DockThumb::file(std::nullopt);
        // Videos use up places among the first three items but add no picture, so the stack holds
        // one.
        QTest::newRow("playlist [loop, video, video]")
            << DockItem::playlist(playlist("p", {loopItem("aurora"), videoItem(clip), videoItem(bare)})) << QList<Playlist>()
            << DockThumb::stack({aurora});
        QTest::newRow("playlist [video x3, loop]") << DockItem::playlist(playlist("p", threeVideosThenALoop)) << QList<Playlist>()
                                                   << DockThumb::stack({});
        // The first three items are gone, ember and dune. The missing one is dropped after the
        // cut, so aurora in fourth place does not move up.
        QTest::newRow("playlist with a loop gone and four loops")
            << DockItem::playlist(playlist("p", {loopItem("gone"), loopItem("ember"), loopItem("dune"), loopItem("aurora")}))
            << QList<Playlist>() << DockThumb::stack({ember, dune});
        // Loops are gathered across playlists in order: aurora from p1, then dune and ember from
        // p2, whose version is skipped. That makes three, so p3 adds nothing.
        QTest::newRow("playlists home skips non-loops first")
            << DockItem::playlistsHome()
            << QList<Playlist>{playlist("p1", threeVideosThenALoop), playlist("p2", {editItem("e"), loopItem("dune"), loopItem("ember")}),
                               playlist("p3", {loopItem("aurora")})}
            << DockThumb::stack({aurora, dune, ember});
        // The cut to three comes before the catalog lookup: gone, dune and gone2 are taken, only
        // dune is found, and ember is not reached.
        QTest::newRow("playlists home takes three loop items, found or not")
            << DockItem::playlistsHome() << QList<Playlist>{playlist("p1", {loopItem("gone"), loopItem("dune"), loopItem("gone2"), loopItem("ember")})}
            << DockThumb::stack({dune});
        QTest::newRow("playlists home without playlists") << DockItem::playlistsHome() << QList<Playlist>() << DockThumb::stack({});
        QTest::newRow("add import") << DockItem::addImport() << QList<Playlist>() << DockThumb::action("plus");
        QTest::newRow("new playlist") << DockItem::newPlaylist() << QList<Playlist>() << DockThumb::action("plus");
    }

    void thumbnails()
    {
        QFETCH(DockItem, item);
        QFETCH(QList<Playlist>, playlists);
        QFETCH(DockThumb, thumb);
        const DockThumb made = DockThumb::forItem(item, sources(playlists));
        // The parts are compared first because QCOMPARE prints both values on failure, while the
        // final QVERIFY can only report that the thumbs differ.
        QCOMPARE(made.kindName(), thumb.kindName());
        QCOMPARE(made.urlText(), thumb.urlText());
        QCOMPARE(made.stackUrls(), thumb.stackUrls());
        QVERIFY(made == thumb);
    }

    void thumbEquality()
    {
        // The kind counts in equality: a file thumb without a URL is not the same as a remote one.
        QVERIFY(DockThumb::file(std::nullopt) != DockThumb::remote(QString()));
        QVERIFY(DockThumb::stack({}) != DockThumb::stack({"a"}));
        // Two thumbs made separately are equal by value.
        QVERIFY(DockThumb::action("plus") == DockThumb::action("plus"));
    }
};

// Thumbs are compared as descriptions, kind and URLs, and no picture is loaded, so a main without
// a GUI application is enough.
QTEST_GUILESS_MAIN(TestDockItems)
#include "tst_DockItems.moc"
