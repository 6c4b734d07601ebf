// A frame-rate cap switch on the real engine with mpv players, on an Xvfb screen split into
// monitors A and B (both 1920x1080): the loop both monitors show is fetched once in its 30 fps
// form from the local backend (scripts/peers start) and swapped in on each monitor.
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/LogCapture.h"

#include <QQuickWindow>
#include <QtTest>

class tst_VariantSwapOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    LocalBackendUser m_user;
    CacheFixture m_cacheFixture;
    std::unique_ptr<CacheManager> m_cache;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;
    EditPlaybackState m_editPlayback;
    FakeRotationTimers m_timers;
    std::unique_ptr<PlaylistLibrary> m_playlists;
    std::unique_ptr<AppDelegate> m_delegate;

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_user = LocalBackendUser::signUp(QStringLiteral("variant-swap"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");

        m_rig = std::make_unique<EngineRig>();
        m_rig->storeFrozenDisplays();
        m_cacheFixture.asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, loopId, variant);
        };
        m_cache = m_cacheFixture.make();
        const DocumentStore::Configuration configuration = LocalBackendUser::documentStoreConfiguration();
        m_store = std::make_unique<DocumentStore>(configuration, m_cacheFixture.http);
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

        WallpaperEngine::Dependencies engineDeps = m_rig->dependencies();
        AppDelegateTestAccess::adopt(*m_delegate, EngineRig::newEngine(engineDeps), m_catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*m_delegate);
        QCOMPARE(m_delegate->engine()->connectedDisplayIDs().size(), 2);
    }

    void cleanupTestCase()
    {
        // Players still fading go with the engine, before the services they were made from.
        m_delegate.reset();
    }

    void capSwitchSwapsThe30FpsFormInOnEveryMonitor()
    {
        WallpaperEngine& engine = *m_delegate->engine();
        const QString loopId = QStringLiteral("winter-pines");
        awaitTask(m_cache->download(loopId, loopId + ".mp4", 1, std::nullopt, QStringLiteral("1080")));
        const QUrl file = QUrl::fromLocalFile(m_cache->storedFilePath(loopId));
        m_delegate->playLoop(file, loopId, AppDelegate::PlaySource::hero);
        const QList<quint32> monitors = engine.connectedDisplayIDs();
        for (quint32 display : monitors)
            QVERIFY(engine.player(display));

        LogCapture log;
        engine.setFrameRateCap(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_cache->manifest().entries.value(loopId).variant, std::optional<QString>("1080-30"), EngineRig::deadline);
        for (quint32 display : monitors) {
            const QString line = QStringLiteral("[AppDelegate] cap change: swapped winter-pines on display %1 to 1080-30").arg(display);
            QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(line), EngineRig::deadline);
            QVERIFY(engine.player(display));
            QCOMPARE(engine.loopIdsPerDisplay().value(display), loopId);
        }
        // One download of the new form for both monitors.
        QCOMPARE(m_cacheFixture.linkRequests, (QStringList{"winter-pines/1080", "winter-pines/1080-30"}));
    }
};

QTEST_MAIN(tst_VariantSwapOnDisplays)
#include "tst_VariantSwapOnDisplays.moc"
