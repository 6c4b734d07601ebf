// Three catalog loops cached and listed, each stored file then replaced by something that cannot
// play: a FIFO, a link to /dev/zero, a folder. The real cache, catalog (the local backend, scripts/
// peers start), application delegate and engine with mpv players on an Xvfb screen split into
// monitors A and B: the start clears all three with their entries in one line, and "Set on all
// displays" of each loop downloads it again and plays it on both monitors.
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "platform/media/LoopPlayer.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"

#include <QtTest>

namespace {

// A catalog loop of the local backend for each kind of unusable file, at its catalog version.
struct Replaced
{
    QString loopId;
    qint64 version;
    SpecialFiles::Kind kind;
};

const QList<Replaced> replaced{ { QStringLiteral("aurora-drift"), 2, SpecialFiles::Kind::fifo },
                                { QStringLiteral("winter-pines"), 1, SpecialFiles::Kind::zeroLink },
                                { QStringLiteral("ocean-calm"), 1, SpecialFiles::Kind::folder } };

} // namespace

class tst_UnusableCachedLoopOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    LocalBackendUser m_user;
    CacheFixture m_cacheFixture;
    std::unique_ptr<CacheManager> m_cache;
    QStringList m_startLines;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;
    EditPlaybackState m_editPlayback;
    FakeRotationTimers m_timers;
    std::unique_ptr<PlaylistLibrary> m_playlists;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;

    WallpaperEngine& engine() const { return *m_delegate->engine(); }

    QList<quint32> displaysShowing(const QString& id) const
    {
        QList<quint32> shown;
        for (auto entry = engine().loopIdsPerDisplay().cbegin(); entry != engine().loopIdsPerDisplay().cend(); ++entry) {
            if (entry.value() == id)
                shown.append(entry.key());
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    // Each loop listed with a stored file, which is then replaced; the cache starts over them.
    void startOverReplacedFiles()
    {
        CacheManifest manifest;
        const QDateTime stored(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
        for (const Replaced& loop : replaced) {
            m_cacheFixture.storeLoop(manifest, loop.loopId, stored, loop.version, QStringLiteral("1080"));
            QVERIFY(SpecialFiles::put(loop.kind, QDir(m_cacheFixture.cacheDir()).filePath(loop.loopId + ".mp4")));
        }
        m_cacheFixture.writeManifest(manifest.toJson());
        LogCapture log;
        m_cache = m_cacheFixture.make();
        m_startLines = log.lines().filter(QStringLiteral("[CacheManager]"));
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_user = LocalBackendUser::signUp(QStringLiteral("unusable-cache"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");

        m_rig = std::make_unique<EngineRig>();
        m_rig->storeFrozenDisplays();
        m_cacheFixture.asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, loopId, variant);
        };
        startOverReplacedFiles();
        QVERIFY(m_cache);
        m_store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->hasDeliveredSnapshot(), EngineRig::deadline);

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = m_rig->defaults.get();
        playlistDeps.makeTimer = m_timers.factory();
        m_playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.screens = m_rig->screens.get();
        deps.defaults = m_rig->defaults.get();
        deps.assignments = m_rig->assignments.get();
        deps.cache = [this]() -> CacheManager& { return *m_cache; };
        deps.editPlayback = &m_editPlayback;
        deps.frozenStore = m_rig->frozen.get();
        deps.playlists = m_playlists.get();
        m_delegate = std::make_unique<AppDelegate>(deps);
        AppDelegateTestAccess::adopt(*m_delegate, EngineRig::newEngine(m_rig->dependencies()), m_catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*m_delegate);
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_coordinator = std::make_unique<PlaybackCoordinator>(PlaybackCoordinator::Dependencies{
            m_cache.get(), m_rig->screens.get(), m_rig->defaults.get(), [this] { return m_delegate.get(); } });
    }

    void cleanupTestCase()
    {
        m_coordinator.reset();
        m_delegate.reset();
    }

    void startClearsEveryReplacedFileInOneLine()
    {
        QCOMPARE(m_startLines.size(), 1);
        const QString line = m_startLines.first();
        QVERIFY2(line.contains("[CacheManager] cleared 3 stored video(s) that are not regular files; their loops download "
                               "again when played: aurora-drift.mp4 (removed), ocean-calm.mp4 (set aside as "
                               "ocean-calm.unreadable-"),
                 qPrintable(line));
        QVERIFY2(line.endsWith("winter-pines.mp4 (removed)"), qPrintable(line));
        QCOMPARE(m_cache->manifest().entries.size(), 0);
        QFile saved(QDir(m_cacheFixture.cacheDir()).filePath("cache-manifest.json"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(CacheManifest::fromJson(saved.readAll())->entries.size(), 0);
    }

    void setOnAllDownloadsAndPlays_data()
    {
        QTest::addColumn<QString>("loopId");
        for (const Replaced& loop : replaced)
            QTest::newRow(qPrintable(loop.loopId)) << loop.loopId;
    }
    void setOnAllDownloadsAndPlays()
    {
        QFETCH(QString, loopId);
        const std::optional<Loop> loop = m_catalog->loop(loopId);
        QVERIFY(loop);
        m_coordinator->setOnAll(*loop, PlaySource::detailPanel);
        const QList<quint32> both{ std::min(m_rig->displayNamed("A"), m_rig->displayNamed("B")),
                                   std::max(m_rig->displayNamed("A"), m_rig->displayNamed("B")) };
        QTRY_COMPARE_WITH_TIMEOUT(displaysShowing(loopId), both, EngineRig::deadline);
        QCOMPARE(m_coordinator->errorMessage(loopId), std::nullopt);
        const QString stored = m_cache->storedFilePath(loopId);
        QVERIFY(QFileInfo(stored).isFile() && !QFileInfo(stored).isSymLink());
        QVERIFY(m_cache->isCached(loopId));
        // Each monitor's player shows the new file's frames and fails not.
        for (quint32 display : both) {
            QCOMPARE(engine().urlPerDisplay().value(display), QUrl::fromLocalFile(stored));
            QTRY_VERIFY_WITH_TIMEOUT(engine().player(display) && engine().player(display)->isReadyForDisplay(),
                                     EngineRig::deadline);
            QVERIFY(!engine().player(display)->hasFailed());
        }
        QTRY_COMPARE_WITH_TIMEOUT(engine().renderingDisplays().size(), 2, EngineRig::deadline);
    }
};

QTEST_MAIN(tst_UnusableCachedLoopOnDisplays)
#include "tst_UnusableCachedLoopOnDisplays.moc"
