// A frame-rate cap switch on the real engine with mpv players, on an Xvfb screen split into
// monitors A and B (both 1920x1080): the loop both monitors show is fetched once in its 30 fps
// form from the local backend (scripts/peers start) and swapped in on each monitor.
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/LogCapture.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

class tst_VariantSwapOnDisplays : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LocalBackendUser m_user;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<X11ScreenSource> m_screens;
    std::unique_ptr<DisplayAssignments> m_assignments;
    std::unique_ptr<FrozenDisplayStore> m_frozen;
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
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ...)");
        std::setlocale(LC_NUMERIC, "C");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_user = LocalBackendUser::signUp(QStringLiteral("variant-swap"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_screens = std::make_unique<X11ScreenSource>();
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_frozen = std::make_unique<FrozenDisplayStore>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_cacheFixture.asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, loopId, variant);
        };
        m_cache = m_cacheFixture.make();
        DocumentStore::Configuration configuration;
        configuration.baseURL = QUrl(LocalBackendUser::firestoreBase());
        configuration.projectId = QStringLiteral("demo-tavro");
        m_store = std::make_unique<DocumentStore>(configuration, m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->hasDeliveredSnapshot(), 30000);

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = m_defaults.get();
        playlistDeps.makeTimer = m_timers.factory();
        m_playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.screens = m_screens.get();
        deps.defaults = m_defaults.get();
        deps.assignments = m_assignments.get();
        deps.cache = [this]() -> CacheManager& { return *m_cache; };
        deps.editPlayback = &m_editPlayback;
        deps.frozenStore = m_frozen.get();
        deps.playlists = m_playlists.get();
        m_delegate = std::make_unique<AppDelegate>(deps);

        WallpaperEngine::Dependencies engineDeps;
        engineDeps.screens = m_screens.get();
        engineDeps.defaults = m_defaults.get();
        engineDeps.assignments = m_assignments.get();
        engineDeps.frozenStore = m_frozen.get();
        engineDeps.heroStillsDirectory = m_dir.filePath(QStringLiteral("heroStills"));
        engineDeps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
        AppDelegateTestAccess::adopt(*m_delegate, std::make_unique<WallpaperEngine>(engineDeps), m_catalog.get());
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
        QTRY_COMPARE_WITH_TIMEOUT(m_cache->manifest().entries.value(loopId).variant, std::optional<QString>("1080-30"), 30000);
        for (quint32 display : monitors) {
            const QString line = QStringLiteral("[AppDelegate] cap change: swapped winter-pines on display %1 to 1080-30").arg(display);
            QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(line), 15000);
            QVERIFY(engine.player(display));
            QCOMPARE(engine.loopIdsPerDisplay().value(display), loopId);
        }
        // One download of the new form for both monitors.
        QCOMPARE(m_cacheFixture.linkRequests, (QStringList{"winter-pines/1080", "winter-pines/1080-30"}));
    }
};

QTEST_MAIN(tst_VariantSwapOnDisplays)
#include "tst_VariantSwapOnDisplays.moc"
