// The dock's tiles on an Xvfb screen split into monitors A (1920x1080 at 0,0) and B (the primary
// one, 1920x1080 at 1920,0) under openbox and xcompmgr, over the local backend's catalog
// (scripts/peers start) and the application's play paths: a playing loop's tile carries the sky
// dot; "Add Your Own", clicked with the pointer, imports a flat-colour clip, which then plays on
// both displays (on B under the dock's tint wherever no panel and no band lies) and becomes the
// first tile, selected with the violet ring; a loop found by typing into the search shows its
// picture on the display with no other input. The marks are read from what the dock's panel draws.
// Runs at scale 1 and 2.
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockGeometry.h"
#include "dock/DockTileList.h"
#include "dock/LibrarySelectionModel.h"
#include "modals/CustomWallpaperImporter.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/window/DockPanel.h"
#include "platform/window/FileChooser.h"
#include "support/BackendAppRig.h"
#include "support/QuickItems.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

class ScriptedFileChooser final : public FileChooser
{
public:
    std::optional<QUrl> chooseFile(const Request&) override { return answer; }
    std::optional<QUrl> answer;
};

// The colour of the flat clip, as its encoder leaves it.
const QColor flat(48, 112, 200);
const QColor sky(14, 165, 233);
const QColor violet(167, 139, 250);
// The desktop's surface where nothing plays.
const QColor surface(26, 29, 35);

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// The dock's tint over the main display: black whose opacity falls from the dock's edge (0) to the
// opposite side (1).
double tintOpacity(double fromEdge)
{
    const QList<QPointF> stops{{0.0, 0.62}, {0.18, 0.55}, {0.55, 0.34}, {1.0, 0.30}};
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (fromEdge <= stops[i].x()) {
            const double share = (fromEdge - stops[i - 1].x()) / (stops[i].x() - stops[i - 1].x());
            return stops[i - 1].y() + share * (stops[i].y() - stops[i - 1].y());
        }
    }
    return stops.constLast().y();
}

} // namespace

class TestDockTilesOnDisplays : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;
    ScriptedFileChooser m_chooser;
    BackendAppRig m_app;
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<DockController> m_dock;

    WallpaperEngine& engine() const { return m_app.engine(); }

    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }

    // What the dock's panel draws, in device pixels whatever the scale.
    QImage panelShot(const QString& keepAs) const
    {
        const QImage shot = dockPanel()->grabWindow();
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            const qreal ratio = dockPanel()->devicePixelRatio();
            const QString scale = ratio == 1 ? QString() : QStringLiteral("-scale%1").arg(ratio);
            shot.save(QDir(folder).filePath(keepAs + scale + QStringLiteral(".png")));
        }
        return shot;
    }
    QPoint inPanelShot(QQuickItem* item, const QPointF& point) const
    {
        return (item->mapToScene(point) * dockPanel()->devicePixelRatio()).toPoint();
    }

    // The id of the tile of the loop with that title; empty while there is none.
    QString tileIdOfLoop(const QString& title) const
    {
        for (const DockTileView& view : m_dock->tiles().tiles()) {
            const Loop* loop = view.state.item.as<Loop>();
            if (loop && loop->title == title)
                return view.state.id();
        }
        return {};
    }

    QQuickItem* tile(const QString& tileId) const { return QuickItems::find(dockPanel()->contentItem(), qPrintable("tile_" + tileId)); }

    // A pointer click in an item's middle, as the X server sees it.
    void clickWithThePointer(QQuickWindow& window, QQuickItem* item)
    {
        QVERIFY(item && item->isVisible());
        const QPoint device = ScreenTools::nativePoint(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        ScreenTools::run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // B's pixels (device pixels, B's own origin) outside every shown panel of the dock and outside
    // the band along the dock's edge.
    QList<QPoint> besideThePanelsAndTheBand() const
    {
        QScreen* b = ScreenTools::screenNamed(QStringLiteral("B"));
        const qreal ratio = b->devicePixelRatio();
        const QRectF display = b->geometry();
        const qreal band = std::min(display.width(), 0.8 * DockGeometry::bandThickness(DockEdge::right));
        QList<QRectF> covered{QRectF(display.right() + 1 - band, display.top(), band, display.height())};
        for (DockPanelKind kind : {DockPanelKind::dock, DockPanelKind::preview, DockPanelKind::browse}) {
            if (auto* panel = dynamic_cast<QWindow*>(m_dock->panel(kind)); panel && panel->isVisible())
                covered.append(panel->geometry());
        }
        QList<QPoint> points;
        const QSize size = (QSizeF(display.size()) * ratio).toSize();
        for (int y = 0; y < size.height(); y += 12) {
            for (int x = 0; x < size.width(); x += 12) {
                const QPointF global = display.topLeft() + QPointF(x + 0.5, y + 0.5) / ratio;
                const bool hidden = std::any_of(covered.cbegin(), covered.cend(), [&](const QRectF& r) { return r.adjusted(-2, -2, 2, 2).contains(global); });
                if (!hidden)
                    points.append(QPoint(x, y));
            }
        }
        return points;
    }

    // Whether B shows `colour` under the tint at every point beside the panels and the band;
    // `seen` tells the first that does not.
    bool bShowsTheTintedColour(const QColor& colour, QString* seen) const
    {
        QScreen* b = ScreenTools::screenNamed(QStringLiteral("B"));
        const QImage shot = ScreenTools::monitorShotNamed(QStringLiteral("B"));
        const qreal ratio = b->devicePixelRatio();
        const qreal width = b->geometry().width() * ratio;
        const QList<QPoint> points = besideThePanelsAndTheBand();
        if (points.size() < 20) {
            *seen = QStringLiteral("only %1 points beside the panels").arg(points.size());
            return false;
        }
        for (const QPoint& point : points) {
            // The dock is on the right: the tint runs from B's right edge.
            const double keep = 1 - tintOpacity((width - point.x() - 0.5) / width);
            const QColor expected = QColor::fromRgbF(colour.redF() * keep, colour.greenF() * keep, colour.blueF() * keep);
            const QColor actual = shot.pixelColor(point);
            if (!ScreenTools::near(actual, expected, 8)) {
                *seen = QStringLiteral("%1 where %2 was due, at %3,%4 of %5 points")
                            .arg(describe(actual), describe(expected))
                            .arg(point.x())
                            .arg(point.y())
                            .arg(points.size());
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        TavroAnalytics::setClient(&m_analytics);
        CustomWallpaperImporter::setFileChooser(&m_chooser);
        const QString problem = m_app.startServices(QStringLiteral("dock-tiles"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QVERIFY(!m_app.catalog->loops().isEmpty());
        m_app.startApplication({.engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; }});
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_videos = std::make_unique<UserVideoLibrary>();
        m_dock = m_app.newDock({.videos = m_videos.get(), .tilesOfTheApplication = true});
    }

    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        TavroAnalytics::setClient(nullptr);
        m_dock.reset();
        m_app.delegate.reset();
    }

    void aPlayingLoopsTileCarriesTheSkyDot()
    {
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), 60000));
        // The plain All shelf: "Add Your Own", "Playlists", then the catalog's loops; the first
        // loop's tile is on screen.
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().count() > 2, 10000);
        const DockItem first = m_dock->tiles().tiles().at(2).state.item;
        QVERIFY(first.as<Loop>());
        const QString loopId = first.as<Loop>()->id;
        m_app.delegate->playLoop(QUrl::fromLocalFile(TestMedia::testPattern(640, 360, 30)), loopId, PlaySource::detailPanel);
        QTRY_COMPARE_WITH_TIMEOUT(engine().renderingDisplays().size(), 2, 20000);

        // On a small display (scale 2) the strip holds fewer tiles: bring the loop's into the middle.
        QQuickItem* strip = QuickItems::find(dockPanel()->contentItem(), "tileList");
        QVERIFY(strip);
        QMetaObject::invokeMethod(strip, "positionViewAtIndex", Q_ARG(int, 2), Q_ARG(int, 1 /* ListView.Center */));
        QTRY_VERIFY_WITH_TIMEOUT(tile(first.id()), 60000);
        QQuickItem* dot = QuickItems::find(tile(first.id()), "playingDot");
        QTRY_VERIFY_WITH_TIMEOUT(dot && dot->isVisible(), 60000);
        // The dot is looked up where it is now: the strip may still be settling.
        const auto dotColour = [&] {
            return panelShot(QStringLiteral("dock-tiles-panel")).pixelColor(inPanelShot(dot, QPointF(dot->width() / 2, dot->height() / 2)));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::near(dotColour(), sky, 6), qPrintable(describe(dotColour())), 60000);
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("dock-tiles-B"));
    }

    void addYourOwnPlaysTheClipAndSelectsItsTile()
    {
        const QString clip = TestMedia::generate(QStringLiteral("flat-colour.mp4"),
                                                 {"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:size=640x360:rate=30").arg(flat.name().mid(1)),
                                                  "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_range", "pc"});
        QVERIFY(!clip.isEmpty());
        m_chooser.answer = QUrl::fromLocalFile(clip);
        QQuickItem* strip = QuickItems::find(dockPanel()->contentItem(), "tileList");
        QVERIFY(strip);
        QMetaObject::invokeMethod(strip, "positionViewAtBeginning");
        QQuickItem* addTile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((addTile = tile(QStringLiteral("action:add-import"))), 60000);
        clickWithThePointer(*dockPanel(), QuickItems::find(addTile, "tileHitArea"));

        QTRY_COMPARE_WITH_TIMEOUT(m_videos->videos().size(), 1, 60000);
        const UserVideo video = m_videos->videos().first();
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->selection().selectedItem() == LibraryItem::userVideo(video.id), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->tiles().tiles().first().state.id(), "video:" + video.idText(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().tiles().first().state.on, 60000);

        // A shows the colour (the encoder's colour conversion moves it a little) at its middle and
        // near its corners.
        QString seen;
        const auto aShowsTheColour = [&] {
            const QImage shot = ScreenTools::monitorShotNamed(QStringLiteral("A"));
            for (const QPointF& at : {QPointF(0.5, 0.5), QPointF(0.02, 0.02), QPointF(0.98, 0.02), QPointF(0.02, 0.98), QPointF(0.98, 0.98)}) {
                const QPoint point(int(at.x() * shot.width()), int(at.y() * shot.height()));
                if (!ScreenTools::near(shot.pixelColor(point), flat, 14)) {
                    seen = describe(shot.pixelColor(point));
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(aShowsTheColour(), qPrintable(seen), 60000);
        const QImage aShot = ScreenTools::monitorShotNamed(QStringLiteral("A"), QStringLiteral("dock-tiles-A"));
        const QColor shown = aShot.pixelColor(aShot.width() / 2, aShot.height() / 2);

        // B: the same colour under the tint wherever no panel and no band lies.
        QTRY_VERIFY2_WITH_TIMEOUT(bShowsTheTintedColour(shown, &seen), qPrintable(seen), 60000);

        // The new first tile is selected: its ring's most violet pixel is the violet.
        QQuickItem* firstTile = tile("video:" + video.idText());
        QVERIFY(firstTile);
        QQuickItem* ring = QuickItems::find(firstTile, "selectionRing");
        QTRY_COMPARE_WITH_TIMEOUT(ring->opacity(), 1.0, 60000);
        const QImage shot = panelShot(QStringLiteral("dock-tiles-selected-panel"));
        const QRect band(inPanelShot(ring, QPointF(0, 0)), inPanelShot(ring, QPointF(ring->width(), ring->height())));
        const qreal ratio = dockPanel()->devicePixelRatio();
        QColor best;
        int bestDistance = INT_MAX;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                if (x > band.left() + 4 * ratio && x < band.right() - 4 * ratio && y > band.top() + 4 * ratio && y < band.bottom() - 4 * ratio)
                    continue;
                const QColor seenThere = shot.pixelColor(x, y);
                const int distance = qAbs(seenThere.red() - violet.red()) + qAbs(seenThere.green() - violet.green())
                                     + qAbs(seenThere.blue() - violet.blue());
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = seenThere;
                }
            }
        }
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("dock-tiles-selected-B"));
        QVERIFY2(ScreenTools::near(best, violet, 6), qPrintable(describe(best)));
    }

    // Typed into the search, letter by letter: the loop found gets its picture, on the display, with
    // no other input.
    void aSearchedLoopsThumbnailShowsWithoutInput()
    {
        // At a person's pace.
        for (const QString& typed : {"a", "au", "aur", "auro", "auror", "aurora"}) {
            m_dock->selection().setSearchText(typed);
            QTest::qWait(150);
        }
        QString tileId;
        QTRY_VERIFY_WITH_TIMEOUT(!(tileId = tileIdOfLoop(QStringLiteral("Aurora Drift"))).isEmpty(), 60000);
        QQuickItem* found = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((found = tile(tileId)), 60000);
        QQuickItem* picture = QuickItems::find(found, "remoteImage");
        QVERIFY(picture && picture->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(picture->property("loaded").toBool(), 60000);
        // What the display shows at the picture's middle is what the panel draws there.
        QScreen* b = ScreenTools::screenNamed(QStringLiteral("B"));
        const QPointF middle = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
        const QPoint onB = ScreenTools::nativePoint(*dockPanel(), middle) - b->geometry().topLeft();
        const QColor drawn = panelShot(QStringLiteral("dock-tiles-search-panel")).pixelColor(inPanelShot(picture, QPointF(picture->width() / 2, picture->height() / 2)));
        QColor shown;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::near((shown = ScreenTools::monitorShotNamed(QStringLiteral("B")).pixelColor(onB)), drawn, 8),
                                  qPrintable(describe(shown) + " shown, " + describe(drawn) + " drawn"), 60000);
        m_dock->selection().setSearchText(QString());
    }
};

QTEST_MAIN(TestDockTilesOnDisplays)
#include "tst_DockTilesOnDisplays.moc"
