// Building and playing a playlist from the dock as a person does, on an Xvfb screen split into
// monitors A (1920x1080 at 0,0) and B (the primary one, 1920x1080 at 1920,0) under openbox and
// xcompmgr, over the local backend's catalog (scripts/peers start) and the application's play paths:
// the "New Playlist" tile opens the builder; the name is typed into its field; two loop tiles are
// picked; "Save playlist" opens the playlist's card; "Play playlist" puts its first loop on both
// displays, which then move; "Stop playlist" ends the rotation and leaves the wallpaper.
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "editor/EditPlaybackState.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/DockPanel.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CacheFixture.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/QuickItems.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/ScreenTools.h"

#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {

const QColor surface(26, 29, 35);

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// What the X server shows on a monitor, in device pixels whatever the scale; also kept as
// <name>.png when TAVRO_SCREENSHOT_DIR names a folder.
QImage monitorShot(const QString& monitor, const QString& keepAs = {})
{
    QScreen* screen = screenNamed(monitor);
    if (!screen)
        return {};
    const QImage shot = screen->grabWindow(0).toImage();
    const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!keepAs.isEmpty() && !folder.isEmpty()) {
        const QString scale = screen->devicePixelRatio() == 1 ? QString() : QStringLiteral("-scale%1").arg(screen->devicePixelRatio());
        shot.save(QDir(folder).filePath(keepAs + scale + QStringLiteral(".png")));
    }
    return shot;
}

// Whether two shots of one monitor differ at a few of the given points: the wallpaper moves (the
// test pattern's sweeping line and blocks cover little of it).
bool moved(const QImage& before, const QImage& after, const QList<QPoint>& points)
{
    int differing = 0;
    for (const QPoint& point : points) {
        if (!ScreenTools::near(before.pixelColor(point), after.pixelColor(point), 12))
            ++differing;
    }
    return differing >= 3;
}

// Whether most of the points show something other than the bare desktop (its surface or black):
// a wallpaper has painted there.
bool painted(const QImage& shot, const QList<QPoint>& points)
{
    int shown = 0;
    for (const QPoint& point : points) {
        const QColor colour = shot.pixelColor(point);
        if (!ScreenTools::near(colour, surface, 6) && !ScreenTools::near(colour, Qt::black, 6))
            ++shown;
    }
    return shown * 2 >= points.size();
}

} // namespace

class TestPlaylistCardsOnDisplays : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LocalBackendUser m_user;
    RecordingAnalyticsClient m_analytics;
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
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DockController> m_dock;

    WallpaperEngine& engine() const { return *m_delegate->engine(); }
    DockPanel* panel(DockPanelKind kind) const { return dynamic_cast<DockPanel*>(m_dock->panel(kind)); }
    QQuickItem* inPanel(DockPanelKind kind, const QString& name) const
    {
        DockPanel* shown = panel(kind);
        return shown ? QuickItems::find(shown->contentItem(), qPrintable(name)) : nullptr;
    }
    QQuickItem* tile(const QString& tileId) const { return inPanel(DockPanelKind::dock, "tile_" + tileId); }

    // The pointer moved to an item's middle (and clicked there), as the X server sees it.
    static void pointAt(QQuickWindow& window, QQuickItem* item, bool click)
    {
        QVERIFY(item && item->isVisible());
        const QPointF logical = window.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        // xdotool speaks the X server's pixels; a screen keeps its origin in them and scales its size.
        const QPointF origin = window.screen()->geometry().topLeft();
        const QPoint device = (origin + (logical - origin) * window.devicePixelRatio()).toPoint();
        QStringList arguments{QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y())};
        if (click)
            arguments << QStringLiteral("click") << QStringLiteral("1");
        ScreenTools::run(QStringLiteral("xdotool"), arguments);
    }
    static void clickWithThePointer(QQuickWindow& window, QQuickItem* item) { pointAt(window, item, true); }

    // Brings a tile of the strip into view and clicks it.
    void clickTile(const QString& tileId)
    {
        QQuickItem* strip = inPanel(DockPanelKind::dock, QStringLiteral("tileList"));
        QVERIFY(strip);
        const auto& tiles = m_dock->tiles().tiles();
        const auto found = std::find_if(tiles.cbegin(), tiles.cend(), [&](const DockTileView& each) { return each.state.id() == tileId; });
        QVERIFY2(found != tiles.cend(), qPrintable(tileId));
        QMetaObject::invokeMethod(strip, "positionViewAtIndex", Q_ARG(int, int(found - tiles.cbegin())), Q_ARG(int, 1 /* ListView.Center */));
        QTRY_VERIFY_WITH_TIMEOUT(tile(tileId) && tile(tileId)->isVisible(), 60000);
        // The strip settles and the tile magnifies under the pointer: wait until it holds still.
        QRectF last;
        const auto frame = [&] { return tile(tileId)->mapRectToScene(QRectF(0, 0, tile(tileId)->width(), tile(tileId)->height())); };
        QTRY_VERIFY_WITH_TIMEOUT((pointAt(*panel(DockPanelKind::dock), tile(tileId), false), std::exchange(last, frame()) == frame()), 60000);
        clickWithThePointer(*panel(DockPanelKind::dock), QuickItems::find(tile(tileId), "tileHitArea"));
    }

    // B's pixels (device pixels, B's own origin) outside every shown panel and the dock's band.
    QList<QPoint> besideThePanels(QScreen* b) const
    {
        const qreal ratio = b->devicePixelRatio();
        const QRectF display = b->geometry();
        QList<QRectF> covered{QRectF(display.right() - 480, display.top(), 481, display.height())};
        for (DockPanelKind kind : {DockPanelKind::dock, DockPanelKind::preview, DockPanelKind::browse}) {
            if (auto* shown = dynamic_cast<QWindow*>(m_dock->panel(kind)); shown && shown->isVisible())
                covered.append(shown->geometry());
        }
        QList<QPoint> points;
        const QSize size = (QSizeF(display.size()) * ratio).toSize();
        for (int y = 0; y < size.height(); y += 24) {
            for (int x = 0; x < size.width(); x += 24) {
                const QPointF global = display.topLeft() + QPointF(x + 0.5, y + 0.5) / ratio;
                if (std::none_of(covered.cbegin(), covered.cend(), [&](const QRectF& r) { return r.adjusted(-2, -2, 2, 2).contains(global); }))
                    points.append(QPoint(x, y));
            }
        }
        return points;
    }

    static QList<QPoint> grid(const QImage& shot)
    {
        QList<QPoint> points;
        for (int y = 12; y < shot.height(); y += 48) {
            for (int x = 12; x < shot.width(); x += 48)
                points.append(QPoint(x, y));
        }
        return points;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM COMPOSITOR)");
        std::setlocale(LC_NUMERIC, "C");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QTRY_VERIFY2_WITH_TIMEOUT(DockPanel::compositingActive(), "xcompmgr did not start", 10000);
        m_user = LocalBackendUser::signUp(QStringLiteral("playlist-cards"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
        TavroAnalytics::setClient(&m_analytics);

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        m_screens = std::make_unique<X11ScreenSource>();
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_frozen = std::make_unique<FrozenDisplayStore>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_cacheFixture.asyncLinks = [this](QString id, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, id, variant);
        };
        m_cache = m_cacheFixture.make();
        m_store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->hasDeliveredSnapshot(), 30000);
        QVERIFY(m_catalog->loops().size() >= 2);

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = m_defaults.get();
        playlistDeps.makeTimer = m_timers.factory();
        playlistDeps.player = [this]() -> PlaylistItemPlayer* { return m_delegate.get(); };
        playlistDeps.draw = [](qint64) { return 0; };
        m_playlists = std::make_unique<PlaylistLibrary>(playlistDeps);
        m_videos = std::make_unique<UserVideoLibrary>();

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
        engineDeps.surface = surface;
        engineDeps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
        AppDelegateTestAccess::adopt(*m_delegate, std::make_unique<WallpaperEngine>(engineDeps), m_catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*m_delegate);
        m_playlists->observe(engine());
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);

        DockController::Dependencies dock = DockController::productionDependencies(engine(), *m_catalog, m_videos.get());
        dock.screens = m_screens.get();
        dock.defaults = m_defaults.get();
        dock.tileSources.cache = m_cache.get();
        dock.tileSources.editPlayback = &m_editPlayback;
        dock.tileSources.playlists = m_playlists.get();
        dock.playPaths = [this]() -> PlayPaths* { return m_delegate.get(); };
        dock.makeCoordinator = [this] {
            return std::make_unique<PlaybackCoordinator>(PlaybackCoordinator::Dependencies{
                m_cache.get(), m_screens.get(), m_defaults.get(), [this] { return m_delegate.get(); }});
        };
        m_dock = std::make_unique<DockController>(engine(), *m_catalog, m_videos.get(), std::move(dock));
    }

    void cleanupTestCase()
    {
        TavroAnalytics::setClient(nullptr);
        m_dock.reset();
        m_delegate.reset();
    }

    void buildSaveAndPlayAPlaylist()
    {
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel(DockPanelKind::dock), 60000));
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().count() > 2, 60000);

        // Playlists, then "New Playlist": the builder, its name field taking the keyboard.
        clickTile(QStringLiteral("action:playlists-home"));
        QTRY_VERIFY_WITH_TIMEOUT(tile(QStringLiteral("action:new-playlist")), 60000);
        clickTile(QStringLiteral("action:new-playlist"));
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->uiState().builder(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(inPanel(DockPanelKind::preview, "builderNameField"), 60000);
        QVERIFY(QTest::qWaitForWindowExposed(panel(DockPanelKind::preview), 60000));
        QQuickItem* nameField = inPanel(DockPanelKind::preview, "builderNameField");
        QCOMPARE(nameField->property("text").toString(), QStringLiteral("New Playlist"));
        clickWithThePointer(*panel(DockPanelKind::preview), nameField);
        QTRY_VERIFY_WITH_TIMEOUT(nameField->hasActiveFocus() && panel(DockPanelKind::preview)->isActive(), 60000);
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Evening Drift")});
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().builder()->name, QStringLiteral("Evening Drift"), 60000);

        // Two loop tiles of the whole catalog, which the Playlists shelf shows while building.
        const QString first = m_catalog->loops().at(0).id;
        const QString second = m_catalog->loops().at(1).id;
        clickTile("loop:" + first);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().builder()->items.size(), qsizetype(1), 60000);
        clickTile("loop:" + second);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().builder()->items.size(), qsizetype(2), 60000);
        QQuickItem* countLine = inPanel(DockPanelKind::preview, "builderCountLine");
        QTRY_VERIFY_WITH_TIMEOUT(countLine->property("text").toString().startsWith("2 wallpapers picked"), 60000);
        monitorShot(QStringLiteral("B"), QStringLiteral("playlist-builder-B"));

        // Save: the playlist's card.
        clickWithThePointer(*panel(DockPanelKind::preview), inPanel(DockPanelKind::preview, "builderSaveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->uiState().builder(), 60000);
        QCOMPARE(m_playlists->playlists().size(), 1);
        const Playlist saved = m_playlists->playlists().first();
        QCOMPARE(saved.name, QStringLiteral("Evening Drift"));
        QCOMPARE(saved.items.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(inPanel(DockPanelKind::preview, "playlistMediaFrame"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QuickItems::find(inPanel(DockPanelKind::preview, "playlistMediaFrame"), "frameTitle")->property("text").toString(),
                                  QStringLiteral("Evening Drift"), 60000);

        // Play: both displays show the first member (loops share one clip per display).
        QQuickItem* play = inPanel(DockPanelKind::preview, "playPlaylistButton");
        clickWithThePointer(*panel(DockPanelKind::preview), play);
        QTRY_COMPARE_WITH_TIMEOUT(m_playlists->activePlaylistId(), std::optional(saved.id), 60000);
        const auto bothShow = [&](const QString& loopId) {
            const QHash<quint32, QString>& shown = engine().loopIdsPerDisplay();
            return shown.size() == 2 && std::all_of(shown.cbegin(), shown.cend(), [&](const QString& id) { return id == loopId; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothShow(saved.items.first().refId), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(engine().renderingDisplays().size(), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(play->property("text").toString(), QStringLiteral("Stop playlist"), 60000);

        // The wallpaper moves: on A, and on B beside the panels (under the dock's tint).
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            QScreen* screen = screenNamed(name);
            const QImage probe = screen->grabWindow(0).toImage();
            const QList<QPoint> points = name == "A" ? grid(probe) : besideThePanels(screen);
            QVERIFY(points.size() > 20);
            QImage first;
            QTRY_VERIFY2_WITH_TIMEOUT(painted(first = screen->grabWindow(0).toImage(), points), qPrintable(name), 60000);
            QTRY_VERIFY2_WITH_TIMEOUT(moved(first, screen->grabWindow(0).toImage(), points), qPrintable(name), 60000);
            monitorShot(name, "playlist-playing-" + name);
        }

        // Stop: the rotation ends, the wallpaper stays.
        clickWithThePointer(*panel(DockPanelKind::preview), play);
        QTRY_VERIFY_WITH_TIMEOUT(!m_playlists->activePlaylistId(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(play->property("text").toString(), QStringLiteral("Play playlist"), 60000);
        QVERIFY(bothShow(saved.items.first().refId));
        QCOMPARE(engine().renderingDisplays().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(painted(screenNamed("A")->grabWindow(0).toImage(), grid(monitorShot("A"))), 60000);
        monitorShot(QStringLiteral("B"), QStringLiteral("playlist-stopped-B"));
    }
};

QTEST_MAIN(TestPlaylistCardsOnDisplays)
#include "tst_PlaylistCardsOnDisplays.moc"
