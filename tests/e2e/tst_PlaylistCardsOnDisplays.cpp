// Building and playing a playlist from the dock as a person does, on an Xvfb screen split into
// monitors A (1920x1080 at 0,0) and B (the primary one, 1920x1080 at 1920,0) under openbox and
// xcompmgr, over the local backend's catalog (scripts/peers start) and the application's play paths:
// the "New Playlist" tile opens the builder; the name is typed into its field; two loop tiles are
// picked; "Save playlist" opens the playlist's card; "Play playlist" puts its first loop on both
// displays, which then move; "Stop playlist" ends the rotation and leaves the wallpaper.
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/window/DockPanel.h"
#include "support/BackendAppRig.h"
#include "support/QuickItems.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/ScreenTools.h"

#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

const QColor surface(26, 29, 35);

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

    RecordingAnalyticsClient m_analytics;
    BackendAppRig m_app;
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<DockController> m_dock;

    WallpaperEngine& engine() const { return m_app.engine(); }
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
        TavroAnalytics::setClient(&m_analytics);
        const QString problem = m_app.startServices(QStringLiteral("playlist-cards"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QVERIFY(m_app.catalog->loops().size() >= 2);
        m_app.startApplication({.playlists =
                                    [this](PlaylistLibrary::Dependencies& playlists) {
                                        playlists.player = [this]() -> PlaylistItemPlayer* { return m_app.delegate.get(); };
                                        playlists.draw = [](qint64) { return 0; };
                                    },
                                .engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; }});
        m_app.playlists->observe(engine());
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_videos = std::make_unique<UserVideoLibrary>();
        m_dock = m_app.newDock({.videos = m_videos.get(), .tilesOfTheApplication = true});
    }

    void cleanupTestCase()
    {
        TavroAnalytics::setClient(nullptr);
        m_dock.reset();
        m_app.delegate.reset();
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
        const QString first = m_app.catalog->loops().at(0).id;
        const QString second = m_app.catalog->loops().at(1).id;
        clickTile("loop:" + first);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().builder()->items.size(), qsizetype(1), 60000);
        clickTile("loop:" + second);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().builder()->items.size(), qsizetype(2), 60000);
        QQuickItem* countLine = inPanel(DockPanelKind::preview, "builderCountLine");
        QTRY_VERIFY_WITH_TIMEOUT(countLine->property("text").toString().startsWith("2 wallpapers picked"), 60000);
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("playlist-builder-B"));

        // Save: the playlist's card.
        clickWithThePointer(*panel(DockPanelKind::preview), inPanel(DockPanelKind::preview, "builderSaveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->uiState().builder(), 60000);
        QCOMPARE(m_app.playlists->playlists().size(), 1);
        const Playlist saved = m_app.playlists->playlists().first();
        QCOMPARE(saved.name, QStringLiteral("Evening Drift"));
        QCOMPARE(saved.items.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(inPanel(DockPanelKind::preview, "playlistMediaFrame"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QuickItems::find(inPanel(DockPanelKind::preview, "playlistMediaFrame"), "frameTitle")->property("text").toString(),
                                  QStringLiteral("Evening Drift"), 60000);

        // Play: both displays show the first member (loops share one clip per display).
        QQuickItem* play = inPanel(DockPanelKind::preview, "playPlaylistButton");
        clickWithThePointer(*panel(DockPanelKind::preview), play);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.playlists->activePlaylistId(), std::optional(saved.id), 60000);
        const auto bothShow = [&](const QString& loopId) {
            const QHash<quint32, QString>& shown = engine().loopIdsPerDisplay();
            return shown.size() == 2 && std::all_of(shown.cbegin(), shown.cend(), [&](const QString& id) { return id == loopId; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothShow(saved.items.first().refId), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(engine().renderingDisplays().size(), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(play->property("text").toString(), QStringLiteral("Stop playlist"), 60000);

        // The wallpaper moves: on A, and on B beside the panels (under the dock's tint).
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            QScreen* screen = ScreenTools::screenNamed(name);
            const QImage probe = screen->grabWindow(0).toImage();
            const QList<QPoint> points = name == "A" ? grid(probe) : besideThePanels(screen);
            QVERIFY(points.size() > 20);
            QImage first;
            QTRY_VERIFY2_WITH_TIMEOUT(painted(first = screen->grabWindow(0).toImage(), points), qPrintable(name), 60000);
            QTRY_VERIFY2_WITH_TIMEOUT(moved(first, screen->grabWindow(0).toImage(), points), qPrintable(name), 60000);
            ScreenTools::monitorShotNamed(name, "playlist-playing-" + name);
        }

        // Stop: the rotation ends, the wallpaper stays.
        clickWithThePointer(*panel(DockPanelKind::preview), play);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.playlists->activePlaylistId(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(play->property("text").toString(), QStringLiteral("Play playlist"), 60000);
        QVERIFY(bothShow(saved.items.first().refId));
        QCOMPARE(engine().renderingDisplays().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(painted(ScreenTools::screenNamed("A")->grabWindow(0).toImage(), grid(ScreenTools::monitorShotNamed("A"))), 60000);
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("playlist-stopped-B"));
    }
};

QTEST_MAIN(TestPlaylistCardsOnDisplays)
#include "tst_PlaylistCardsOnDisplays.moc"
