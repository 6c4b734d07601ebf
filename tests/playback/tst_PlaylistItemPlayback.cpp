// Playlist items resolved and played: catalog loops from the local backend (scripts/peers start)
// through a real download cache, the user's imported videos and saved versions in their stores,
// on an engine with fake displays and players.
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStore.h"
#include "engine/DisplayVariant.h"
#include "playback/PlaylistItemPlayback.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/EngineFixture.h"
#include "support/LocalBackendUser.h"
#include "support/TestMedia.h"

#include <QtTest>

namespace {

// Ids of the two fake displays; init() makes the left one the main display.
constexpr quint32 left = 1;
constexpr quint32 right = 2;

PlaylistItem itemOf(PlaylistItemKind kind, const QString& refId)
{
    return PlaylistItem{kind, refId, QStringLiteral("title")};
}

} // namespace

// Keeps two sets of objects. The catalog and what it needs live for the whole run, because loading
// it takes a round trip to the backend; the engine, cache and stores are built anew by init() for
// each test. The helpers join both sets into the dependencies that PlaylistItemPlayback takes.
class tst_PlaylistItemPlayback : public QObject
{
    Q_OBJECT

    LocalBackendUser m_user;
    // The live catalog, read once.
    std::unique_ptr<CacheFixture> m_catalogCache;
    // The catalog is built on this manager and on the store, so both are declared before it:
    // members are destroyed in reverse order, the catalog first.
    std::unique_ptr<CacheManager> m_catalogCacheManager;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;

    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<WallpaperEngine> m_engine;
    std::unique_ptr<CacheFixture> m_cacheFixture;
    std::unique_ptr<CacheManager> m_cache;
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<EditStore> m_editStore;
    QList<LoopEdit> m_edits;
    std::optional<QString> m_account;
    EditPlaybackState m_editPlayback;

    // Built afresh for each call, with plain pointers to objects the test class owns. The
    // functions capture this and read m_edits and m_account when they are called, so a test can
    // change either between two calls. After m_engine.reset() the engine pointer is null, which
    // withoutAnEngineNothingPlays relies on.
    PlaylistItemPlayback::Dependencies dependencies()
    {
        PlaylistItemPlayback::Dependencies deps;
        deps.engine = m_engine.get();
        deps.loopById = [this](const QString& id) { return m_catalog->loop(id); };
        deps.cache = m_cache.get();
        // The function below captures this plain pointer, which is good until cleanup() resets the
        // fixture.
        ScreenSource* screens = m_fixture->screens.get();
        deps.variantFor = [screens](const QMap<QString, QString>& videoUrls, bool capTo30) {
            return DisplayVariant::bestForConnectedDisplays(videoUrls, capTo30, *screens);
        };
        deps.defaults = m_fixture->defaults.get();
        deps.userVideos = m_videos.get();
        deps.edits = [this] { return m_edits; };
        deps.editsAccount = [this] { return m_account; };
        deps.editFile = [this](const QString& id) { return m_editStore->playbackURL(id); };
        deps.editPlayback = &m_editPlayback;
        return deps;
    }

    // Waits for the task to end. An empty result means that the item cannot be played now.
    std::optional<PlaylistItemPlayback::Resolved> resolve(const PlaylistItem& item)
    {
        return awaitTask(PlaylistItemPlayback::resolve(dependencies(), item));
    }

    // The last function is the caller's check whether the request still counts; here it gives the
    // fixed answer passed as valid.
    bool play(const PlaylistItem& item, bool valid = true)
    {
        return awaitTask(PlaylistItemPlayback::play(dependencies(), item, false, [valid] { return valid; }));
    }

    static QString clip(const char* color) { return TestMedia::solidColor(QLatin1String(color), 160, 90); }

    UserVideo importClip(const char* color)
    {
        const auto video = awaitTask(m_videos->importVideo(QUrl::fromLocalFile(clip(color))));
        // A helper that returns a value cannot use QVERIFY, which leaves with a bare return, so a
        // failed import ends the whole run.
        if (!video)
            qFatal("import failed");
        return *video;
    }

    // A saved version has two halves: its file in the store and its record in m_edits. Both are
    // set up here, and savedVersions later takes away only the file.
    void storeEdit(const QString& id)
    {
        awaitTask(m_editStore->store(id, clip("blue")));
        LoopEdit edit;
        edit.id = id;
        edit.sourceLoopId = QStringLiteral("ocean-calm");
        m_edits.append(edit);
    }

private slots:
    void initTestCase()
    {
        m_user = LocalBackendUser::signUp(QStringLiteral("playlist"));
        // A failure in initTestCase() makes Qt Test skip the test functions, so a missing backend
        // gives one clear message instead of many failures.
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
        m_catalogCache = std::make_unique<CacheFixture>();
        m_catalogCacheManager = m_catalogCache->make();
        const DocumentStore::Configuration configuration = LocalBackendUser::documentStoreConfiguration();
        m_store = std::make_unique<DocumentStore>(configuration, m_catalogCache->http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_catalogCacheManager);
        m_catalog->startListening();
        // The catalog arrives asynchronously, so the event loop must run until loading ends, for
        // up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!m_catalog->isLoading(), 30000);
        // The end of loading does not prove that loops arrived, so one that later tests need is
        // looked up.
        QVERIFY(m_catalog->loop(QStringLiteral("winter-pines")));
    }

    // The catalog goes first, since it was built on the store.
    void cleanupTestCase()
    {
        m_catalog.reset();
        m_store.reset();
    }

    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        // The displays are set before the engine is built on the fixture, so it starts with both.
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        m_engine = std::make_unique<WallpaperEngine>(m_fixture->dependencies());
        m_cacheFixture = std::make_unique<CacheFixture>();
        // Paid loops need a link from the backend, asked for in the name of the user who signed up
        // in initTestCase().
        m_cacheFixture->asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture->http, loopId, variant);
        };
        m_cache = m_cacheFixture->make();
        m_videos = std::make_unique<UserVideoLibrary>();
        m_editStore = std::make_unique<EditStore>(EditStore::Dependencies{m_fixture->dir.filePath(QStringLiteral("edits"))});
        m_edits.clear();
        m_account.reset();
        // This object is a plain member and is not rebuilt, so marks from the test before have to
        // be cleared.
        m_editPlayback.setEditIdsPerDisplay({});
    }

    void cleanup()
    {
        // The library is built without a folder from the fixture, so imported videos are removed
        // one by one and not left for the next test.
        for (const UserVideo& video : m_videos->videos())
            m_videos->removeVideo(video);
        m_videos.reset();
        // The engine and the cache go before the fixtures they were made from.
        m_engine.reset();
        m_cache.reset();
        m_cacheFixture.reset();
        m_fixture.reset();
    }

    void catalogLoops_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<bool>("capTo30");
        QTest::addColumn<bool>("throughLink"); // else from the permanent address
        QTest::newRow("a paid loop, fetched in the displays' variant") << QStringLiteral("winter-pines") << false << true;
        QTest::newRow("a paid loop with the 30 fps cap") << QStringLiteral("winter-pines") << true << true;
        QTest::newRow("a free loop from its permanent address") << QStringLiteral("aurora-drift") << false << false;
    }
    // Resolves the same loop twice: the first call must download it in the right way, the second
    // must find it in the cache.
    void catalogLoops()
    {
        QFETCH(QString, loopId);
        QFETCH(bool, capTo30);
        QFETCH(bool, throughLink);
        m_fixture->defaults->setValue(QStringLiteral("frameRateCap30"), capTo30);
        const Loop loop = *m_catalog->loop(loopId);
        // Worked out with the same function that dependencies() hands over, so the expected
        // variant follows the catalog's list of files and the cap.
        const auto variant = DisplayVariant::bestForConnectedDisplays(loop.videoUrls, capTo30, *m_fixture->screens);
        // Guards the table itself: if the backend's data made a paid loop free, the checks below
        // would expect the wrong route.
        QCOMPARE(loop.free, !throughLink);

        const auto resolved = resolve(itemOf(PlaylistItemKind::loop, loopId));
        QVERIFY(resolved);
        QCOMPARE(resolved->url, QUrl::fromLocalFile(m_cache->storedFilePath(loopId)));
        QCOMPARE(resolved->loopId, std::optional(loopId));
        QVERIFY(!resolved->editId);
        // The fixture notes each link request as loop id, slash, variant, with "default" when
        // there is no variant. A free loop must ask for none.
        QCOMPARE(m_cacheFixture->linkRequests,
                 throughLink ? QStringList{loopId + QLatin1Char('/') + variant.value_or(QStringLiteral("default"))} : QStringList());
        // A file from the permanent address is recorded without a variant, even if one would suit
        // the displays.
        QCOMPARE(m_cache->manifest().entries.value(loopId).variant, throughLink ? variant : std::nullopt);
        QCOMPARE(m_cache->manifest().entries.value(loopId).version, loop.version);

        // Now cached in a fitting variant: nothing is fetched again.
        const auto again = resolve(itemOf(PlaylistItemKind::loop, loopId));
        QVERIFY(again);
        QCOMPARE(again->url, resolved->url);
        QCOMPARE(m_cacheFixture->linkRequests.size(), throughLink ? 1 : 0);
    }

    void unplayableLoops_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::newRow("gone from the catalog") << QStringLiteral("retired-glow");
        QTest::newRow("its file is missing on the server") << QStringLiteral("broken-file");
    }
    // Both ways of failing must look the same from outside: no result, no player and no entry left
    // in the cache.
    void unplayableLoops()
    {
        QFETCH(QString, loopId);
        QVERIFY(!resolve(itemOf(PlaylistItemKind::loop, loopId)));
        QVERIFY(!play(itemOf(PlaylistItemKind::loop, loopId)));
        QVERIFY(!m_engine->hasPlayers());
        QVERIFY(!m_cache->isCached(loopId));
    }

    void userVideos()
    {
        const UserVideo video = importClip("red");
        const auto resolved = resolve(itemOf(PlaylistItemKind::userVideo, video.idText()));
        QVERIFY(resolved);
        QCOMPARE(resolved->url, video.fileURL);
        QVERIFY(!resolved->loopId && !resolved->editId);
        // The id must match in letter case too; the lower-case form finds nothing.
        QVERIFY(!resolve(itemOf(PlaylistItemKind::userVideo, video.idText().toLower())));

        // The library is not told about this, so resolving has to look at the file itself and not
        // only at the library's list.
        QVERIFY(QFile::remove(video.fileURL.toLocalFile()));
        QVERIFY(!resolve(itemOf(PlaylistItemKind::userVideo, video.idText())));
    }

    void savedVersions()
    {
        storeEdit(QStringLiteral("edit-1"));
        const PlaylistItem item = itemOf(PlaylistItemKind::edit, QStringLiteral("edit-1"));
        QVERIFY(!resolve(item)); // nobody signed in
        m_account = QStringLiteral("uid-1");
        const auto resolved = resolve(item);
        QVERIFY(resolved);
        QCOMPARE(resolved->url, QUrl::fromLocalFile(m_editStore->storedFilePath(QStringLiteral("edit-1"))));
        QCOMPARE(resolved->editId, std::optional(QStringLiteral("edit-1")));
        QVERIFY(!resolve(itemOf(PlaylistItemKind::edit, QStringLiteral("edit-2"))));
        // The record stays in m_edits and the account is still set, so the missing file alone
        // makes the item unplayable.
        m_editStore->remove(QStringLiteral("edit-1"));
        QVERIFY(!resolve(item));
    }

    // The check fails, so nothing may start. The download has already happened by then and is
    // kept: one link was requested and the loop is in the cache for the next time.
    void aStaleCheckAfterTheDownloadPlaysNothing()
    {
        QVERIFY(!play(itemOf(PlaylistItemKind::loop, QStringLiteral("city-lights")), false));
        QVERIFY(!m_engine->hasPlayers());
        QVERIFY(m_cache->isCached(QStringLiteral("city-lights")));
        QCOMPARE(m_cacheFixture->linkRequests.size(), 1);
    }

    void aVersionPlaysOnTheUnfrozenDisplayAndIsMarkedOnBoth()
    {
        // Something has to play on both displays first, so that freezing the right one has a
        // player to take away.
        m_engine->playOnAllTransient(QUrl::fromLocalFile(clip("red")), std::nullopt, false);
        m_engine->freezeDisplay(right, FreezeSource::manual);
        // The player goes away asynchronously, so the test waits for it before it starts the
        // version.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->player(right), 20000);
        storeEdit(QStringLiteral("edit-1"));
        m_account = QStringLiteral("uid-1");
        // Taken before the playlist plays anything and compared at the end, to show that neither
        // item changes the saved assignments.
        const QByteArray assignmentsBefore = m_fixture->defaults->value(QLatin1String(DisplayAssignments::storageKey)).toByteArray();

        QVERIFY(play(itemOf(PlaylistItemKind::edit, QStringLiteral("edit-1"))));
        QCOMPARE(m_engine->player(left)->filePath(), m_editStore->storedFilePath(QStringLiteral("edit-1")));
        QVERIFY(!m_engine->player(right));
        QVERIFY(m_engine->frozenDisplays().contains(right));
        // The frozen right display is marked as well, although it has no player.
        QCOMPARE(m_editPlayback.editIdsPerDisplay(),
                 (EditPlaybackState::EditIdsPerDisplay{{left, QStringLiteral("edit-1")}, {right, QStringLiteral("edit-1")}}));

        const UserVideo video = importClip("green");
        QVERIFY(play(itemOf(PlaylistItemKind::userVideo, video.idText())));
        QCOMPARE(m_engine->player(left)->filePath(), video.fileURL.toLocalFile());
        // An imported video is neither a version nor a catalog loop, so playing it clears the
        // marks of both kinds.
        QVERIFY(m_editPlayback.editIdsPerDisplay().isEmpty());
        QVERIFY(m_engine->loopIdsPerDisplay().isEmpty());
        QCOMPARE(m_fixture->defaults->value(QLatin1String(DisplayAssignments::storageKey)).toByteArray(), assignmentsBefore);
    }

    void withoutAnEngineNothingPlays()
    {
        // The video is imported and valid, so the null engine is the only reason left for play()
        // to return false.
        m_engine.reset();
        const UserVideo video = importClip("red");
        QVERIFY(!play(itemOf(PlaylistItemKind::userVideo, video.idText())));
    }
};

// The engine and the displays work with Qt's GUI classes, so this test gets a GUI application
// where the file tests do with a core one.
QTEST_MAIN(tst_PlaylistItemPlayback)
#include "tst_PlaylistItemPlayback.moc"
