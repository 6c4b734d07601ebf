// The playlist card's model: its summary line, its cover, one chip per member with its image and
// marks, play or stop and the download progress, over a real playlist library, a catalog on a stub
// document database and a real stills store.
#include "cards/PlaylistPreviewCardModel.h"
#include "cards/PlaylistTexts.h"
#include "editor/EditStillStore.h"
#include "platform/core/UserDefaults.h"
#include "playlists/PlaylistLibrary.h"
#include "playlists/PlaylistRig.h"
#include "support/CatalogStub.h"
#include "support/FakeRotationTimers.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

namespace {

// The title defaults to empty; the label test relies on that to reach "Untitled".
PlaylistItem item(PlaylistItemKind kind, const QString& refId, const QString& title = {})
{
    return {kind, refId, title};
}

// The defaults are five minutes, in order and no crossfade, so a test names only the settings it
// is about. The expected summary lines in metaLine_data count on these values, so changing a
// default here breaks rows that leave it out.
Playlist playlist(const QString& id, QList<PlaylistItem> items, qint64 minutes = 5, bool shuffle = false, bool crossfade = false)
{
    Playlist made;
    made.id = id;
    made.name = QStringLiteral("Name of ") + id;
    made.items = std::move(items);
    made.frequencyMinutes = minutes;
    made.shuffle = shuffle;
    made.crossfade = crossfade;
    return made;
}

// Gives the ids l0, l1 and so on, so loops(3) holds l0, l1 and l2. None of them is in the stub
// catalog, which has only a and b, so these members serve for counting and not for images.
QList<PlaylistItem> loops(int count)
{
    QList<PlaylistItem> made;
    for (int index = 0; index < count; ++index)
        made.append(item(PlaylistItemKind::loop, QStringLiteral("l%1").arg(index)));
    return made;
}

// Used both as a member's reference id and to build the QUuid of a UserVideo. It is in upper case
// while QUuid writes its text in lower case, so a match that compared the plain strings would miss
// it.
const QString videoId = QStringLiteral("6F1C2A3B-1111-4222-8333-944455556666");

} // namespace

// Every test function gets a fresh library, player, download gate and stills store from init(),
// while the catalog is loaded once and shared. A test that points a card at another catalog must
// therefore leave the shared one as it was.
class tst_PlaylistPreviewCardModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The library's dependencies hold this as a raw pointer, so it has to outlive the library.
    // cleanup() drops the library first, and the next init() replaces the defaults only after
    // that.
    std::unique_ptr<UserDefaults> m_defaults;
    FakeRotationTimers m_timers;
    std::unique_ptr<FakePlaylistPlayer> m_player;
    // Stands in for the network: only its released signal is used, and each held download waits
    // for it.
    std::unique_ptr<FakePlaylistPlayer> m_downloadGate;
    // Ids of loops that the library is told still need a download. It is empty at the start of
    // each test, so nothing is fetched until a test fills it.
    QSet<QString> m_heldDownloads;
    std::unique_ptr<PlaylistLibrary> m_library;
    std::unique_ptr<EditStillStore> m_stills;
    CatalogStub m_catalog;

    // Builds a card the way the tests use it, with its sources set before the playlist id. The
    // card borrows the library, catalog and stills, so it must be gone before cleanup() runs; the
    // tests' local unique_ptrs see to that.
    std::unique_ptr<PlaylistPreviewCardModel> card(const QString& playlistId)
    {
        auto made = std::make_unique<PlaylistPreviewCardModel>();
        made->setLibrary(m_library.get());
        made->setCatalog(m_catalog.catalog.get());
        made->setStills(m_stills.get());
        made->setPlaylistId(playlistId);
        // The tester listens to the members model and fails the running test when its row signals
        // and its contents disagree. It is a child of the card, so it goes away with it.
        new QAbstractItemModelTester(made->members(), QAbstractItemModelTester::FailureReportingMode::QtTest, made.get());
        return made;
    }

    // Item ids in row order, with their kind in front, such as "loop:a", not the bare reference
    // ids.
    QStringList ids(const PlaylistPreviewCardModel& model) const
    {
        QStringList made;
        for (const PlaylistMemberRow& row : model.memberRows())
            made.append(row.itemId);
        return made;
    }

    // Call it again after each change instead of keeping the reference, since an update may
    // replace the rows. The index must be in range, because QList::at does not check it in release
    // builds.
    const PlaylistMemberRow& row(const PlaylistPreviewCardModel& model, int index) const
    {
        return model.memberRows().at(index);
    }

private slots:
    void initTestCase()
    {
        // Digits stay in the C locale whatever the user's locale is.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        // Arabic as written in Egypt has its own digits, so a number formatted through the default
        // QLocale would not match the expected "5" or "12" and the text tests would fail.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        // The hero still and the thumbnail of each loop have different addresses, so the tests can
        // tell that the cover takes the first and a chip the second.
        m_catalog.load({{.id = QStringLiteral("a"), .title = QStringLiteral("A"), .heroStillUrl = QStringLiteral("https://example.com/a-hero.jpg"),
                         .thumbnailUrl = QStringLiteral("https://example.com/a-thumb.jpg")},
                        {.id = QStringLiteral("b"), .title = QStringLiteral("B"), .heroStillUrl = QStringLiteral("https://example.com/b-hero.jpg"),
                         .thumbnailUrl = QStringLiteral("https://example.com/b-thumb.jpg")}});
    }

    void init()
    {
        // A file per test function keeps playlists stored by one test out of the next. The name
        // has no data tag, so the rows of one data-driven test share a file.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.ini").arg(QTest::currentTestFunction())));
        m_player = std::make_unique<FakePlaylistPlayer>();
        m_downloadGate = std::make_unique<FakePlaylistPlayer>();
        m_heldDownloads.clear();
        PlaylistLibrary::Dependencies deps;
        deps.defaults = m_defaults.get();
        // Looks the player up on each call instead of holding on to a pointer.
        deps.player = [this]() -> PlaylistItemPlayer* { return m_player.get(); };
        deps.makeTimer = m_timers.factory();
        // Every random draw gives 0, so no test depends on chance.
        deps.draw = [](qint64) { return 0; };
        // Answers for any id, even one the stub catalog lacks, so whether a loop can be played
        // does not depend on the catalog the card sees.
        deps.loopById = [](const QString& id) {
            Loop loop;
            loop.id = id;
            loop.filename = id + QStringLiteral(".mp4");
            return std::optional<Loop>(loop);
        };
        // Reads the set at the time of the call, so a test can hold a download back after the
        // library has been built.
        deps.needsDownload = [this](const QString& id, const std::optional<QString>&) { return m_heldDownloads.contains(id); };
        // The gate pointer is read before the coroutine suspends and nothing captured is used
        // after it, so the wait does not depend on the lambda object staying alive. One release
        // ends every download waiting at that moment.
        deps.download = [this](QString, QString, qint64, std::optional<QUrl>, std::optional<QString>) -> QCoro::Task<> {
            co_await qCoro(m_downloadGate.get(), &FakePlaylistPlayer::released);
        };
        m_library = std::make_unique<PlaylistLibrary>(deps);
        EditStillStore::Dependencies stillDeps;
        stillDeps.stillsDir = m_dir.filePath(QStringLiteral("stills-%1").arg(QTest::currentTestFunction()));
        stillDeps.storedVideoPath = [](const QString&) { return QString(); };
        m_stills = std::make_unique<EditStillStore>(stillDeps);
    }

    // The order matters: releasing the gate first lets a waiting download go on while the library
    // still exists, and the library goes before the player and defaults it points to are replaced
    // in the next init(). Qt Test runs this after a failed test too.
    void cleanup()
    {
        m_downloadGate->release();
        m_library.reset();
        m_stills.reset();
    }

    // The rows pin the edges of the wording: the plural for 0, the singular for 1, the change from
    // minutes to hours at 60, and "shuffle" taking the place of "in order", while crossfade is
    // added only when it is on.
    void metaLine_data()
    {
        QTest::addColumn<Playlist>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << playlist("p", {}) << "0 wallpapers \u00B7 every 5 min \u00B7 in order";
        QTest::newRow("one, an hour") << playlist("p", loops(1), 60) << "1 wallpaper \u00B7 every 1 hr \u00B7 in order";
        // Only whole hours are shown: 90 minutes is one hour and the remaining 30 are dropped.
        QTest::newRow("longer than an hour") << playlist("p", loops(1), 90) << "1 wallpaper \u00B7 every 1 hr \u00B7 in order";
        QTest::newRow("59 minutes") << playlist("p", loops(12), 59) << "12 wallpapers \u00B7 every 59 min \u00B7 in order";
        QTest::newRow("thirty") << playlist("p", loops(1), 30) << "1 wallpaper \u00B7 every 30 min \u00B7 in order";
        QTest::newRow("shuffle and crossfade") << playlist("p", loops(2), 10, true, true)
                                               << "2 wallpapers \u00B7 every 10 min \u00B7 shuffle \u00B7 crossfade";
        QTest::newRow("both off") << playlist("p", loops(2), 10) << "2 wallpapers \u00B7 every 10 min \u00B7 in order";
        QTest::newRow("the example") << playlist("p", loops(3), 5, false, true)
                                     << "3 wallpapers \u00B7 every 5 min \u00B7 in order \u00B7 crossfade";
    }

    void metaLine()
    {
        QFETCH(Playlist, shown);
        QFETCH(QString, expected);
        QCOMPARE(PlaylistTexts::metaLine(shown), expected);
        // The card finds its playlist in the library by id, so the playlist has to be stored
        // before the card's line is read. This checks the same text a second time, after the trip
        // through the library.
        m_library->upsert(shown);
        QCOMPARE(card(shown.id)->metaLine(), expected);
    }

    // The video comes first in the playlist to show that members of other kinds are passed over:
    // with video, a, b the cover is a's hero still.
    void theCoverIsTheFirstLoopMembersStill()
    {
        const PlaylistItem videoItem = item(PlaylistItemKind::userVideo, videoId);
        m_library->upsert(playlist("p", {videoItem, item(PlaylistItemKind::loop, "a"), item(PlaylistItemKind::loop, "b")}));
        auto model = card("p");
        QVERIFY(model->hasCoverImage());
        QCOMPARE(model->coverUrl(), QUrl("https://example.com/a-hero.jpg"));

        // A gone from the catalog: the fallback, though B is there.
        CatalogStub onlyB;
        onlyB.load({{.id = QStringLiteral("b"), .title = QStringLiteral("B"), .heroStillUrl = QStringLiteral("https://example.com/b-hero.jpg")}});
        QSignalSpy changes(model.get(), &PlaylistPreviewCardModel::stateChanged);
        // Setting a new catalog must announce a change by itself, since nothing in the playlist
        // has changed.
        model->setCatalog(onlyB.catalog.get());
        QVERIFY(!changes.isEmpty());
        QVERIFY(!model->hasCoverImage());

        // Without a loop member, the fallback too.
        QVERIFY(!PlaylistPreviewCardModel::cover(playlist("q", {videoItem}), m_catalog.catalog->loops()));
        // onlyB is declared after the card and so destroyed before it; putting the shared catalog
        // back keeps the card from holding a pointer to one that is gone.
        model->setCatalog(m_catalog.catalog.get());
    }

    void chipsShowTheirKindsImageOrSymbol_data()
    {
        QTest::addColumn<PlaylistItem>("member");
        QTest::addColumn<QUrl>("image");
        QTest::addColumn<QString>("symbol");
        const QString edited = QStringLiteral("e-still");
        QTest::newRow("loop in the catalog") << item(PlaylistItemKind::loop, "b") << QUrl("https://example.com/b-thumb.jpg") << "";
        QTest::newRow("loop gone") << item(PlaylistItemKind::loop, "gone") << QUrl() << "";
        // These rows are built before the test body runs, so only the path is named here; the body
        // writes the image.
        QTest::newRow("video with its thumbnail") << item(PlaylistItemKind::userVideo, videoId) << QUrl::fromLocalFile(m_dir.filePath("thumb.jpg")) << "";
        // Differs from videoId in its first digit only, so it is a valid id that no video has.
        QTest::newRow("video gone") << item(PlaylistItemKind::userVideo, "0F1C2A3B-1111-4222-8333-944455556666") << QUrl() << "film";
        QTest::newRow("version with a still") << item(PlaylistItemKind::edit, edited) << QUrl("stills:e-still") << "";
        QTest::newRow("version without") << item(PlaylistItemKind::edit, "bare") << QUrl() << "slider.horizontal.3";
    }

    void chipsShowTheirKindsImageOrSymbol()
    {
        QFETCH(PlaylistItem, member);
        QFETCH(QUrl, image);
        QFETCH(QString, symbol);
        // The file has to be a real image, because a thumbnail that cannot be read gives the film
        // symbol instead of the address.
        QImage(8, 8, QImage::Format_RGB32).save(m_dir.filePath("thumb.jpg"));
        UserVideo video;
        video.id = QUuid(videoId);
        video.thumbnailURL = QUrl::fromLocalFile(m_dir.filePath("thumb.jpg"));
        const auto still = [](const QString& id) { return id == "e-still" ? std::optional(QUrl("stills:e-still")) : std::nullopt; };
        // memberRow is static and works only from what it is handed, so each kind can be tried
        // without a library or a card.
        const PlaylistMemberRow row = PlaylistPreviewCardModel::memberRow(member, m_catalog.catalog->loops(), {video}, still);
        QCOMPARE(row.imageUrl, image);
        QCOMPARE(row.symbol, symbol);
        QCOMPARE(row.itemId, member.id());
    }

    // Covers three ways to have no usable thumbnail: no file at the address, a file that is not an
    // image, and no address at all.
    void aVideoWhoseThumbnailCannotBeReadShowsTheFilm()
    {
        UserVideo video;
        video.id = QUuid(videoId);
        for (const QString& name : {QStringLiteral("missing.jpg"), QStringLiteral("junk.jpg")}) {
            if (name == "junk.jpg") {
                // The file object goes out of scope at the end of this block, which closes it and
                // writes the text out before memberRow looks at the path.
                QFile junk(m_dir.filePath(name));
                QVERIFY(junk.open(QIODevice::WriteOnly));
                junk.write("not an image at all");
            }
            video.thumbnailURL = QUrl::fromLocalFile(m_dir.filePath(name));
            const PlaylistMemberRow row = PlaylistPreviewCardModel::memberRow(item(PlaylistItemKind::userVideo, videoId), {}, {video}, {});
            QCOMPARE(row.symbol, QStringLiteral("film"));
            QVERIFY(row.imageUrl.isEmpty());
        }
        video.thumbnailURL.reset();
        QCOMPARE(PlaylistPreviewCardModel::memberRow(item(PlaylistItemKind::userVideo, videoId), {}, {video}, {}).symbol, QStringLiteral("film"));
    }

    // The title is kept as plain text, with its markup characters untouched. The second member is
    // in the catalog with the title "B", yet its label is "Untitled": the label comes from the
    // playlist item alone.
    void labelsAreTheTitleOrUntitled()
    {
        m_library->upsert(playlist("p", {item(PlaylistItemKind::loop, "a", "Ocean <b>"), item(PlaylistItemKind::loop, "b")}));
        auto model = card("p");
        QCOMPARE(row(*model, 0).label, QStringLiteral("Ocean <b>"));
        QCOMPARE(row(*model, 1).label, QStringLiteral("Untitled"));
    }

    // Both playlists contain loop a, so matching on the item id alone would mark it on both cards.
    void theMemberOnScreenIsMarkedOnlyWhileItsPlaylistIsActive()
    {
        m_library->upsert(playlist("p", {item(PlaylistItemKind::loop, "a"), item(PlaylistItemKind::loop, "b")}));
        m_library->upsert(playlist("q", {item(PlaylistItemKind::loop, "a")}));
        auto shown = card("p");
        auto other = card("q");
        QVERIFY(!shown->isActive());
        QCOMPARE(shown->playLabel(), QStringLiteral("Play playlist"));
        QCOMPARE(shown->playKind(), QStringLiteral("primary"));

        shown->playOrStop();
        // Playing starts asynchronously. The minute is an upper limit, and the wait ends as soon
        // as the item is current.
        QTRY_VERIFY_WITH_TIMEOUT(m_library->currentItemId() == std::optional<QString>("loop:a"), 60000);
        QVERIFY(shown->isActive());
        QCOMPARE(shown->playLabel(), QStringLiteral("Stop playlist"));
        QCOMPARE(shown->playSymbol(), QStringLiteral("stop.fill"));
        QCOMPARE(shown->playKind(), QStringLiteral("destructive"));
        QVERIFY(row(*shown, 0).current);
        QVERIFY(!row(*shown, 1).current);
        // The same item in a playlist that is not active is never current.
        QVERIFY(!row(*other, 0).current);

        // The same call now stops, because the playlist is active. The effect is checked without
        // waiting, so stopping has to be complete when it returns.
        shown->playOrStop();
        QVERIFY(!m_library->activePlaylistId());
        QVERIFY(!shown->isActive());
        QVERIFY(!row(*shown, 0).current);
        // The player was asked once, with the bare loop id and not "loop:a"; stopping started
        // nothing else.
        QCOMPARE(m_player->played, QStringList{"a"});
    }

    void hoverMovesToTheChipEnteredLast()
    {
        m_library->upsert(playlist("p", {item(PlaylistItemKind::loop, "a"), item(PlaylistItemKind::loop, "b")}));
        auto model = card("p");
        QSignalSpy rowChanges(model->members(), &QAbstractItemModel::dataChanged);
        model->hoverEntered("loop:a");
        QCOMPARE(model->hoveredItemId(), QStringLiteral("loop:a"));
        QVERIFY(row(*model, 0).hovered);
        model->hoverLeft("loop:a");
        model->hoverEntered("loop:b");
        QCOMPARE(model->hoveredItemId(), QStringLiteral("loop:b"));

        // B reports its entry before A its exit: B stays hovered.
        model->hoverEntered("loop:a");
        model->hoverEntered("loop:b");
        // A late exit from a chip that is no longer the hovered one must be ignored; clearing the
        // hover here would leave b unmarked with the pointer on it.
        model->hoverLeft("loop:a");
        QCOMPARE(model->hoveredItemId(), QStringLiteral("loop:b"));
        QVERIFY(!row(*model, 0).hovered);
        QVERIFY(row(*model, 1).hovered);
        QVERIFY(!rowChanges.isEmpty());
        model->hoverLeft("loop:b");
        QCOMPARE(model->hoveredItemId(), QString());
    }

    void removingMembersRemovesTheirRowsAndTheLastDisablesPlay()
    {
        m_library->upsert(playlist("p", {item(PlaylistItemKind::loop, "a"), item(PlaylistItemKind::edit, "e"), item(PlaylistItemKind::loop, "b")}));
        auto model = card("p");
        QSignalSpy removed(model->members(), &QAbstractItemModel::rowsRemoved);
        // Stays empty to the end: members go by row removals, not by a rebuild of the whole model.
        QSignalSpy reset(model->members(), &QAbstractItemModel::modelReset);
        model->removeMember("edit:e");
        QCOMPARE(removed.size(), 1);
        // The arguments of rowsRemoved are parent, first and last, so this is the first removed
        // row: e stood at index 1.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(ids(*model), (QStringList{"loop:a", "loop:b"}));
        QCOMPARE(m_library->playlist("p")->items.size(), 2);

        model->removeMember("loop:a");
        model->removeMember("loop:b");
        QCOMPARE(removed.size(), 3);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!model->hasMembers());
        QVERIFY(!model->hasCoverImage());
        QVERIFY(model->metaLine().startsWith("0 wallpapers"));
        // With no members left the call must do nothing, even though it comes straight from the
        // model and not through a disabled button.
        model->playOrStop();
        QVERIFY(!m_library->activePlaylistId());
    }

    void anotherPlaylistsPrefetchShowsOnTheActiveCardAlone()
    {
        m_library->upsert(playlist("p", {item(PlaylistItemKind::loop, "a")}));
        m_library->upsert(playlist("q", {item(PlaylistItemKind::loop, "b")}));
        auto active = card("p");
        auto fetching = card("q");
        active->playOrStop();
        QTRY_VERIFY_WITH_TIMEOUT(active->isActive(), 60000);
        QVERIFY(!active->showsProgress());

        // Held back only once p is playing, so b in the other playlist is the single download and
        // the count reads 0/1.
        m_heldDownloads = {"b"};
        // Storing q again unchanged makes the library look at its downloads anew. The prefetch has
        // begun by the time this returns, since the next line does not wait.
        m_library->upsert(*m_library->playlist("q"));
        QVERIFY(m_library->prefetching());
        QVERIFY(active->showsProgress());
        QCOMPARE(active->progressText(), QStringLiteral("Downloading 0/1"));
        QCOMPARE(active->progressDone(), 0.0);
        QCOMPARE(active->progressTotal(), 1.0);
        // The card of the playlist being fetched shows nothing, because it is not the active one.
        QVERIFY(!fetching->showsProgress());

        m_downloadGate->release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_library->prefetching(), 60000);
        QVERIFY(!active->showsProgress());
    }

    void deleteMessageSaysWhetherItStopsPlaying()
    {
        QCOMPARE(PlaylistTexts::deleteMessage("Mornings", false),
                 QStringLiteral("Mornings will be removed. The wallpapers in it stay in your library."));
        QCOMPARE(PlaylistTexts::deleteMessage("Mornings", true),
                 QStringLiteral("Mornings will be removed and stop playing. The wallpapers in it stay in your library."));
        // The counts must come out in plain digits although the default locale set in initTestCase
        // is Arabic.
        QCOMPARE(PlaylistTexts::downloading(3, 12), QStringLiteral("Downloading 3/12"));
    }
};

QTEST_MAIN(tst_PlaylistPreviewCardModel)
#include "tst_PlaylistPreviewCardModel.moc"
