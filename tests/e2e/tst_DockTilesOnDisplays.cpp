// The dock's tiles on an Xvfb screen split into monitors A (1920x1080 at 0,0) and B (the primary
// one, 1920x1080 at 1920,0) under openbox and xcompmgr: a playing loop's tile carries the sky dot;
// "Add Your Own" imports a flat-colour clip, which then plays on both displays (B darkened by the
// dock's tint outside its panels) and becomes the first tile, selected with the violet ring. The
// marks are read from what the dock's panel draws.
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockPanels.h"
#include "dock/DockTileList.h"
#include "dock/LibrarySelectionModel.h"
#include "engine/WallpaperEngine.h"
#include "modals/CustomWallpaperImporter.h"
#include "playback/PlayPaths.h"
#include "platform/window/DockPanel.h"
#include "platform/window/FileChooser.h"
#include "support/CatalogStub.h"
#include "support/EngineRig.h"
#include "support/QuickItems.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestMedia.h"
#include "platform/backend/TavroAnalytics.h"

#include <QScreen>
#include <QtTest>

namespace {

class ScriptedFileChooser final : public FileChooser
{
public:
    std::optional<QUrl> chooseFile(const Request&) override { return answer; }
    std::optional<QUrl> answer;
};

// The play paths a dock needs here, straight on the engine and the stored assignments.
class EnginePlayPaths final : public PlayPaths
{
public:
    EnginePlayPaths(WallpaperEngine& engine, DisplayAssignments& assignments, DisplayAssignments::DisplayUuidResolver uuidOf)
        : m_engine(engine)
        , m_assignments(assignments)
        , m_uuidOf(std::move(uuidOf))
    {
    }

    WallpaperEngine* engine() const override { return &m_engine; }
    void playLoop(const QUrl& fileURL, const QString& loopId, PlaySource) override { m_engine.playOnAll(fileURL, loopId); }
    void playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource) override
    {
        m_engine.play(fileURL, loopId, displayID);
    }
    void playCustomWallpaper(const QUrl& fileURL) override { m_engine.playOnAll(fileURL, std::nullopt); }
    void playEdit(const LoopEdit&, const QUrl& fileURL, std::optional<quint32>) override { m_engine.playOnAll(fileURL, std::nullopt); }
    void stopLoop(const QString&) override { m_engine.stop(); }
    void stopLoop(quint32 displayID, const QString&) override { m_engine.stop(displayID); }
    PlayRequestGenerations& playRequests() override { return m_requests; }
    std::optional<DisplayAssignments::Assignment> storedAssignment(quint32 displayID) const override
    {
        const QString uuid = m_uuidOf(displayID);
        return uuid.isEmpty() ? std::nullopt : m_assignments.assignment(uuid);
    }

private:
    WallpaperEngine& m_engine;
    DisplayAssignments& m_assignments;
    DisplayAssignments::DisplayUuidResolver m_uuidOf;
    PlayRequestGenerations m_requests;
};

// The colour of the flat clip, as its encoder leaves it.
const QColor flat(48, 112, 200);

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

class TestDockTilesOnDisplays : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;
    ScriptedFileChooser m_chooser;
    std::unique_ptr<EngineRig> m_rig;
    WallpaperEngine* m_engine = nullptr;
    CatalogStub m_catalog;
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<EnginePlayPaths> m_paths;
    std::unique_ptr<DockController> m_dock;

    quint32 displayNamed(const QString& name) const { return m_rig->displayNamed(name); }

    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }

    // The screen's pixels at a global point, in device pixels whatever the scale.
    static QColor pixelAt(const QPointF& global, const QString& keepAs = {})
    {
        QScreen* screen = QGuiApplication::screenAt(global.toPoint());
        if (!screen)
            return {};
        const QImage shot = screen->grabWindow(0).toImage();
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!keepAs.isEmpty() && !folder.isEmpty())
            shot.save(QDir(folder).filePath(keepAs + QStringLiteral(".png")));
        const QPointF local = (global - screen->geometry().topLeft()) * screen->devicePixelRatio();
        return shot.pixelColor(local.toPoint());
    }

    // A point of the monitor given in its 1920 x 1080 pixels, as a global point at any scale.
    static QPointF onMonitor(const QString& name, const QPoint& pixel)
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == name)
                return QPointF(screen->geometry().topLeft()) + QPointF(pixel) / screen->devicePixelRatio();
        }
        return {};
    }

    // What the dock's panel draws at an item's point, in device pixels whatever the scale.
    QImage panelShot(const QString& keepAs) const
    {
        const QImage shot = dockPanel()->grabWindow();
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shot.save(QDir(folder).filePath(keepAs + QStringLiteral(".png")));
        return shot;
    }
    QPoint inPanelShot(QQuickItem* item, const QPointF& point) const
    {
        return (item->mapToScene(point) * dockPanel()->devicePixelRatio()).toPoint();
    }

    QQuickItem* tile(const QString& tileId) const { return QuickItems::find(dockPanel()->contentItem(), qPrintable("tile_" + tileId)); }


private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        TavroAnalytics::setClient(&m_analytics);
        CustomWallpaperImporter::setFileChooser(&m_chooser);
        m_catalog.load({{.id = QStringLiteral("ocean"), .title = QStringLiteral("Ocean"), .season = QStringLiteral("Summer")}});

        m_rig = std::make_unique<EngineRig>();
        m_rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QCOMPARE(m_rig->screens->mainDisplayId(), displayNamed(QStringLiteral("B")));
        m_rig->watchOcclusion();
        m_engine = &m_rig->makeEngine();
        m_videos = std::make_unique<UserVideoLibrary>();

        DockController::Dependencies dock = DockController::productionDependencies(*m_engine, *m_catalog.catalog, m_videos.get());
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        dock.tileSources.cache = m_catalog.cache.get();
        m_paths = std::make_unique<EnginePlayPaths>(*m_engine, *m_rig->assignments, DisplayAssignments::resolverFor(*m_rig->screens));
        dock.playPaths = [this]() -> PlayPaths* { return m_paths.get(); };
        m_dock = std::make_unique<DockController>(*m_engine, *m_catalog.catalog, m_videos.get(), std::move(dock));
    }

    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        TavroAnalytics::setClient(nullptr);
        m_dock.reset();
        m_rig.reset();
    }

    void aPlayingLoopsTileCarriesTheSkyDot()
    {
        m_engine->playOnAll(QUrl::fromLocalFile(TestMedia::testPattern(640, 360, 30)), QStringLiteral("ocean"));
        const QSet<quint32> both{displayNamed(QStringLiteral("A")), displayNamed(QStringLiteral("B"))};
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), both, EngineRig::deadline);
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(tile(QStringLiteral("loop:ocean")), EngineRig::deadline);
        QQuickItem* dot = QuickItems::find(tile(QStringLiteral("loop:ocean")), "playingDot");
        QTRY_VERIFY_WITH_TIMEOUT(dot && dot->isVisible(), EngineRig::deadline);
        const QPoint centre = inPanelShot(dot, QPointF(dot->width() / 2, dot->height() / 2));
        QTRY_VERIFY2_WITH_TIMEOUT(near(panelShot(QStringLiteral("dock-tiles-panel")).pixelColor(centre), QColor(14, 165, 233), 6),
                                  qPrintable(describe(panelShot(QStringLiteral("dock-tiles-panel")).pixelColor(centre))), EngineRig::deadline);
        pixelAt(onMonitor(QStringLiteral("B"), QPoint(960, 540)), QStringLiteral("dock-tiles-B"));
    }

    void addYourOwnPlaysTheClipAndSelectsItsTile()
    {
        const QString clip = TestMedia::generate(QStringLiteral("flat-colour.mp4"),
                                                 {"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:size=640x360:rate=30").arg(flat.name().mid(1)),
                                                  "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_range", "pc"});
        QVERIFY(!clip.isEmpty());
        m_chooser.answer = QUrl::fromLocalFile(clip);
        QQuickItem* addTile = tile(QStringLiteral("action:add-import"));
        QVERIFY(addTile);
        QuickItems::click(*dockPanel(), QuickItems::find(addTile, "tileHitArea"));

        QTRY_COMPARE_WITH_TIMEOUT(m_videos->videos().size(), 1, EngineRig::deadline);
        const UserVideo video = m_videos->videos().first();
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->selection().selectedItem() == LibraryItem::userVideo(video.id), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->tiles().tiles().first().state.id(), "video:" + video.idText(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().tiles().first().state.on, EngineRig::deadline);

        // A shows the colour; B the colour under the tint, left of every panel (the lightest 30 %).
        const QPointF aMiddle = onMonitor(QStringLiteral("A"), QPoint(960, 540));
        // The encoder's colour conversion moves the colour a little.
        QTRY_VERIFY2_WITH_TIMEOUT(near(pixelAt(aMiddle), flat, 14), qPrintable(describe(pixelAt(aMiddle, "dock-tiles-A"))), EngineRig::deadline);
        const QColor shown = pixelAt(aMiddle);
        const QColor tinted(shown.red() * 0.70, shown.green() * 0.70, shown.blue() * 0.70);
        for (const QPoint& onB : {QPoint(4, 540), QPoint(60, 100), QPoint(60, 1000)}) {
            const QPointF global = onMonitor(QStringLiteral("B"), onB);
            QTRY_VERIFY2_WITH_TIMEOUT(near(pixelAt(global), tinted, 10), qPrintable(describe(pixelAt(global, "dock-tiles-B"))), EngineRig::deadline);
        }

        // The new first tile is selected: its ring's most violet pixel is the violet.
        QQuickItem* first = tile("video:" + video.idText());
        QVERIFY(first);
        QQuickItem* ring = QuickItems::find(first, "selectionRing");
        QTRY_COMPARE_WITH_TIMEOUT(ring->opacity(), 1.0, EngineRig::deadline);
        const QImage shot = panelShot(QStringLiteral("dock-tiles-selected-panel"));
        const QRect band(inPanelShot(ring, QPointF(0, 0)), inPanelShot(ring, QPointF(ring->width(), ring->height())));
        const qreal ratio = dockPanel()->devicePixelRatio();
        const QColor violet(167, 139, 250);
        QColor best;
        int bestDistance = INT_MAX;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                if (x > band.left() + 4 * ratio && x < band.right() - 4 * ratio && y > band.top() + 4 * ratio && y < band.bottom() - 4 * ratio)
                    continue;
                const QColor seen = shot.pixelColor(x, y);
                const int distance = qAbs(seen.red() - violet.red()) + qAbs(seen.green() - violet.green()) + qAbs(seen.blue() - violet.blue());
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = seen;
                }
            }
        }
        pixelAt(onMonitor(QStringLiteral("B"), QPoint(960, 540)), QStringLiteral("dock-tiles-selected-B"));
        QVERIFY2(near(best, violet, 6), qPrintable(describe(best)));
    }
};

QTEST_MAIN(TestDockTilesOnDisplays)
#include "tst_DockTilesOnDisplays.moc"
