// The imported-video card in the real preview panel on an Xvfb screen split into monitors A
// (1920x1080 at 0,0) and B (the primary one, at 1920,0) under openbox and xcompmgr, over the local
// backend: "Add Your Own" imports a flat-coloured clip that plays at once and opens its card; the
// card's primary button removes it from both displays and sets it again, each clicked with the
// pointer; "Remove from library" takes it off the displays, out of the folder and closes the card.
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "modals/CustomWallpaperImporter.h"
#include "platform/core/AppPaths.h"
#include "platform/window/DockPanel.h"
#include "platform/window/FileChooser.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

// The desktop's surface where nothing plays, and the clip's one colour.
const QColor surface(26, 29, 35);
const QColor clipColour(200, 60, 40);

// Answers the import's file chooser with the clip.
class ClipChooser final : public FileChooser
{
public:
    std::optional<QUrl> chooseFile(const Request&) override { return answer; }
    std::optional<QUrl> answer;
};

} // namespace

class tst_VideoCardOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    LocalBackendUser m_user;
    CacheFixture m_cacheFixture;
    std::unique_ptr<CacheManager> m_cache;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;
    std::unique_ptr<UserVideoLibrary> m_videos;
    EditPlaybackState m_editPlayback;
    FakeRotationTimers m_timers;
    std::unique_ptr<PlaylistLibrary> m_playlists;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DockController> m_dock;
    ClipChooser m_chooser;

    WallpaperEngine& engine() const { return *m_delegate->engine(); }
    DockPanel* preview() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview)); }
    QQuickItem* item(const char* name) const { return preview() ? QuickItems::find(preview()->rootObject(), name) : nullptr; }
    QString primaryText() const
    {
        QQuickItem* button = item("primaryButton");
        return button ? button->property("text").toString() : QString();
    }

    // A pointer click on the item's middle, as the X server sees it: in device pixels, scaled
    // about the origin of the panel's screen.
    void clickItem(const char* name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target && target->isVisible(), name);
        const QPointF scenePoint = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QScreen* screen = preview()->screen();
        const QPointF origin = screen->geometry().topLeft();
        const QPoint native = (origin + (preview()->mapToGlobal(scenePoint) - origin) * screen->devicePixelRatio()).toPoint();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(native.x()),
                                                     QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The part of B, in B's own pixels, that no panel covers: its left side, under the dim layer.
    static QRect besideThePanelsOnB() { return QRect(40, 120, 360, 840); }

    // Beside the panels B shows `colour` darkened by the dim layer: every channel in the colour's
    // proportions, none above it.
    static bool tintedOnB(const QColor& colour, QString* seen)
    {
        const QImage shot = EngineRig::monitorShot(1920);
        const QRect region = besideThePanelsOnB();
        for (int y = region.top(); y <= region.bottom(); y += 120) {
            for (int x = region.left(); x <= region.right(); x += 120) {
                const QColor pixel = shot.pixelColor(x, y);
                const double factor = pixel.redF() / colour.redF();
                if (factor > 1.05 || factor < 0.2
                    || !ScreenTools::near(pixel, QColor::fromRgbF(colour.redF() * factor, colour.greenF() * factor, colour.blueF() * factor), 8)) {
                    *seen = QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(x).arg(y);
                    return false;
                }
            }
        }
        return true;
    }

    // The card's media frame shows the clip's colour in its middle.
    bool frameShowsClip(QString* seen) const
    {
        QQuickItem* frame = item("videoMediaFrame");
        if (!frame)
            return false;
        const QPoint origin = preview()->mapToGlobal(frame->mapToScene(QPointF(frame->width() / 2, frame->height() / 2)).toPoint());
        const QColor pixel = EngineRig::monitorShot(1920).pixelColor(origin - QPoint(1920, 0));
        *seen = pixel.name();
        return ScreenTools::near(pixel, clipColour, 40);
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_user = LocalBackendUser::signUp(QStringLiteral("video-card"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");

        m_rig = std::make_unique<EngineRig>();
        m_rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        m_rig->storeFrozenDisplays();
        m_cacheFixture.asyncLinks = [this](QString id, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, id, variant);
        };
        m_cache = m_cacheFixture.make();
        m_store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->hasDeliveredSnapshot(), EngineRig::deadline);
        m_videos = std::make_unique<UserVideoLibrary>();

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
        engineDeps.surface = surface;
        AppDelegateTestAccess::adopt(*m_delegate, EngineRig::newEngine(engineDeps), m_catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*m_delegate);
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);

        DockController::Dependencies dock = DockController::productionDependencies(engine(), *m_catalog, m_videos.get());
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        dock.playPaths = [this]() -> PlayPaths* { return m_delegate ? &m_delegate->playPaths() : nullptr; };
        dock.makeCoordinator = [this] {
            return std::make_unique<PlaybackCoordinator>(PlaybackCoordinator::Dependencies{
                m_cache.get(), m_rig->screens.get(), m_rig->defaults.get(), [this] { return m_delegate ? &m_delegate->playPaths() : nullptr; }});
        };
        m_dock = std::make_unique<DockController>(engine(), *m_catalog, m_videos.get(), std::move(dock));

        m_chooser.answer = QUrl::fromLocalFile(TestMedia::solidColor(clipColour.name(), 640, 360));
        CustomWallpaperImporter::setFileChooser(&m_chooser);
    }

    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        m_dock.reset();
        m_delegate.reset();
    }

    void addYourOwnPlaysTheClipAndOpensItsCard()
    {
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)), EngineRig::deadline));
        DockTileList& tiles = m_dock->tiles();
        int addRow = -1;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (int row = 0; row < tiles.rowCount(); ++row) {
                                         if (tiles.data(tiles.index(row), DockTileList::ItemKindRole).toString() == "addImport")
                                             addRow = row;
                                     }
                                     return addRow >= 0;
                                 }()),
                                 EngineRig::deadline);
        tiles.handleTap(addRow);

        QTRY_COMPARE_WITH_TIMEOUT(m_videos->videos().size(), 1, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("videoCard"), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(preview(), EngineRig::deadline));
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, clipColour, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("Remove wallpaper"), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("video-card-B-imported"));
    }

    void removeThenSetAgain()
    {
        clickItem("primaryButton");
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, surface, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(tintedOnB(surface, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("Set as wallpaper"), EngineRig::deadline);
        EngineRig::monitorShot(0, QStringLiteral("video-card-A-removed"));
        EngineRig::monitorShot(1920, QStringLiteral("video-card-B-removed"));

        clickItem("primaryButton");
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, clipColour, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(tintedOnB(clipColour, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(frameShowsClip(&seen), qPrintable(seen), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("Remove wallpaper"), EngineRig::deadline);
        EngineRig::monitorShot(0, QStringLiteral("video-card-A-set"));
        EngineRig::monitorShot(1920, QStringLiteral("video-card-B-set"));
    }

    void removeFromLibrary()
    {
        const QString file = m_videos->videos().first().fileURL.toLocalFile();
        QCOMPARE(QFileInfo(file).dir().dirName(), QStringLiteral("user-videos"));
        clickItem("trashButton");
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, surface, &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!item("videoCard"), EngineRig::deadline);
        QVERIFY(!QFile::exists(file));
        QVERIFY(m_videos->videos().isEmpty());
        QVERIFY(!m_dock->selection().selectedItem());
        EngineRig::monitorShot(0, QStringLiteral("video-card-A-deleted"));
        EngineRig::monitorShot(1920, QStringLiteral("video-card-B-deleted"));
    }
};

QTEST_MAIN(tst_VideoCardOnDisplays)
#include "tst_VideoCardOnDisplays.moc"
