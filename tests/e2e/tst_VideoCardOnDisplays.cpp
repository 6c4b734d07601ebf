// The imported-video card in the real preview panel on an Xvfb screen split into monitors A
// (1920x1080 at 0,0) and B (the primary one, at 1920,0) under openbox and xcompmgr, over the local
// backend: "Add Your Own" imports a flat-coloured clip that plays at once and opens its card; the
// card's primary button removes it from both displays and sets it again, each clicked with the
// pointer; "Remove from library" takes it off the displays, out of the folder and closes the card.
// A phone's portrait clip, stored turned by its display matrix, shows upright in its card and on
// the displays.
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/LibrarySelectionModel.h"
#include "modals/CustomWallpaperImporter.h"
#include "platform/core/AppPaths.h"
#include "platform/window/DockPanel.h"
#include "platform/window/FileChooser.h"
#include "support/BackendAppRig.h"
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

    BackendAppRig m_app;
    std::unique_ptr<UserVideoLibrary> m_videos;
    std::unique_ptr<DockController> m_dock;
    ClipChooser m_chooser;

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

    // The card's media frame shows the upright quadrant clip: red, lime, blue and yellow from the top
    // left, a portrait picture keeping its middle band in the landscape frame.
    bool frameShowsUprightQuadrants(QString* seen) const
    {
        QQuickItem* frame = item("videoMediaFrame");
        if (!frame)
            return false;
        const QImage shot = EngineRig::monitorShot(1920);
        const struct { QPointF at; QColor expected; } quadrants[] = {
            {{0.25, 0.25}, Qt::red}, {{0.75, 0.25}, QColor(0, 255, 0)}, {{0.25, 0.75}, Qt::blue}, {{0.75, 0.75}, Qt::yellow}};
        for (const auto& quadrant : quadrants) {
            const QPointF local(frame->width() * quadrant.at.x(), frame->height() * quadrant.at.y());
            const QPoint onB = preview()->mapToGlobal(frame->mapToScene(local).toPoint()) - QPoint(1920, 0);
            const QColor pixel = shot.pixelColor(onB);
            if (!ScreenTools::near(pixel, quadrant.expected, 64)) {
                *seen = QStringLiteral("%1 at %2,%3 on B").arg(pixel.name()).arg(onB.x()).arg(onB.y());
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("video-card"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        m_videos = std::make_unique<UserVideoLibrary>();
        m_app.startApplication({.engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; }});
        QCOMPARE(m_app.engine().connectedDisplayIDs().size(), 2);

        // The strip and the cards play through the delegate's play paths service, and through none
        // once the delegate has gone.
        m_dock = m_app.newDock({.videos = m_videos.get(), .change = [this](DockController::Dependencies& dock) {
                                    const auto paths = [this]() -> PlayPaths* { return m_app.delegate ? &m_app.delegate->playPaths() : nullptr; };
                                    dock.playPaths = paths;
                                    dock.makeCoordinator = [this, paths] { return m_app.newCoordinator(paths); };
                                }});

        m_chooser.answer = QUrl::fromLocalFile(TestMedia::solidColor(clipColour.name(), 640, 360));
        CustomWallpaperImporter::setFileChooser(&m_chooser);
    }

    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        m_dock.reset();
        m_app.delegate.reset();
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

    void aTurnedClipShowsUprightInItsCard()
    {
        const QString clip = TestMedia::uprightQuadrants(90, false, QStringLiteral("h264"), QStringLiteral("mp4"), 180, 320);
        QVERIFY(!clip.isEmpty());
        m_chooser.answer = QUrl::fromLocalFile(clip);
        DockTileList& tiles = m_dock->tiles();
        int addRow = -1;
        for (int row = 0; row < tiles.rowCount(); ++row) {
            if (tiles.data(tiles.index(row), DockTileList::ItemKindRole).toString() == "addImport")
                addRow = row;
        }
        QVERIFY(addRow >= 0);
        tiles.handleTap(addRow);

        QTRY_COMPARE_WITH_TIMEOUT(m_videos->videos().size(), 1, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("videoCard"), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(preview(), EngineRig::deadline));
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(frameShowsUprightQuadrants(&seen), qPrintable(seen), EngineRig::deadline);
        // Monitor A plays it as the wallpaper: its top left corner red, its bottom right yellow.
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTools::near(EngineRig::monitorShot(0).pixelColor(8, 8), Qt::red, 64)
                                     && ScreenTools::near(EngineRig::monitorShot(0).pixelColor(1911, 1071), Qt::yellow, 64),
                                 EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("video-card-B-turned"));
        EngineRig::monitorShot(0, QStringLiteral("video-card-A-turned"));
    }
};

QTEST_MAIN(tst_VideoCardOnDisplays)
#include "tst_VideoCardOnDisplays.moc"
