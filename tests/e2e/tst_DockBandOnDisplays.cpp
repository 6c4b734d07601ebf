// The dock band at the right edge of B (the primary monitor, 1920x1080 at 1920,0; A at 0,0) on an
// Xvfb screen under openbox and xcompmgr, over the local backend's catalog (scripts/peers start)
// and a flat-colour clip on both displays: the tint leaves B's far side at 0.70 of the clip; a tile
// under the pointer swells 34 points past its resting inner edge; the wheel moves the strip; a click
// on a tile leaves the dock shown and the keyboard focus with the window that had it. Pointer and
// wheel go through the X server (xdotool). Runs at scale 1 and 2.
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/window/DockPanel.h"
#include "support/BackendAppRig.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

// The clip's colour; what the display shows of it is read from A, where nothing covers it.
const QColor flat(48, 112, 200);
// The tint's opacity on the side of the display away from the dock.
constexpr double farTint = 0.30;
// A tile's resting width and its width with the pointer on its centre.
constexpr double restWidth = 230;
constexpr double pointedWidth = 264;

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString xdotoolOutput(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(EngineRig::deadline);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

void xdotool(const QStringList& arguments)
{
    ScreenTools::run(QStringLiteral("xdotool"), arguments);
}

} // namespace

class TestDockBandOnDisplays : public QObject
{
    Q_OBJECT

    // Only the services: the dock runs on the rig's own engine, without the application.
    BackendAppRig m_app;
    std::unique_ptr<DockController> m_dock;
    QProcess m_otherApplication;
    QColor m_shown;

    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }
    QQuickItem* item(const char* name) const { return QuickItems::find(dockPanel()->contentItem(), name); }
    QQuickItem* tile(const QString& tileId) const { return item(qPrintable("tile_" + tileId)); }
    qreal ratio() const { return dockPanel()->devicePixelRatio(); }

    static QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    // The drawn picture of the tile (its magnified layer's content), in the panel's scene.
    QRectF picture(const QString& tileId) const
    {
        QQuickItem* content = QuickItems::find(tile(tileId), "tileContent");
        return content ? sceneRect(content) : QRectF();
    }

    QImage panelShot(const QString& keepAs = {}) const
    {
        const QImage shot = dockPanel()->grabWindow();
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!keepAs.isEmpty() && !folder.isEmpty()) {
            const QString scale = ratio() == 1 ? QString() : QStringLiteral("-scale%1").arg(ratio());
            shot.save(QDir(folder).filePath(keepAs + scale + QStringLiteral(".png")));
        }
        return shot;
    }
    QPoint inPanelShot(const QPointF& scenePoint) const { return (scenePoint * ratio()).toPoint(); }

    void pointerTo(const QPointF& scenePoint)
    {
        const QPoint native = ScreenTools::nativePoint(*dockPanel(), scenePoint);
        xdotool({QStringLiteral("mousemove"), QString::number(native.x()), QString::number(native.y())});
    }
    // Far from the dock: the middle of A.
    void pointerAway() { xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")}); }

    // The id of the n-th of the catalog's loops on the plain All shelf, brought to the strip's middle.
    QString loopTileInView(int loop)
    {
        // "Add Your Own" and "Playlists" come first.
        const int row = 2 + loop;
        if (m_dock->tiles().count() <= row)
            return {};
        const QString id = m_dock->tiles().tiles().at(row).state.id();
        QMetaObject::invokeMethod(item("tileList"), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Center */));
        return id;
    }

    // The tile has stopped moving and rests at its own width, fully shown.
    bool restsInView(const QString& tileId) const
    {
        QQuickItem* shown = tile(tileId);
        if (!shown || !shown->parentItem() || shown->parentItem()->opacity() < 1)
            return false;
        return qAbs(picture(tileId).width() - restWidth) < 0.01 && !item("strip")->property("glide").value<QObject*>()->property("running").toBool();
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("dock-band"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        EngineRig& rig = *m_app.rig;
        rig.defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QCOMPARE(rig.screens->mainDisplayId(), rig.displayNamed(QStringLiteral("B")));
        QVERIFY(m_app.catalog->loops().size() >= 3);

        const QString clip = TestMedia::generate(QStringLiteral("flat-colour.mp4"),
                                                 {"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:size=640x360:rate=30").arg(flat.name().mid(1)),
                                                  "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_range", "pc"});
        QVERIFY(!clip.isEmpty());
        WallpaperEngine& engine = rig.makeEngine();
        engine.playOnAllTransient(QUrl::fromLocalFile(clip), QStringLiteral("flat"), false);
        const QSet<quint32> both{rig.displayNamed(QStringLiteral("A")), rig.displayNamed(QStringLiteral("B"))};
        QTRY_COMPARE_WITH_TIMEOUT(engine.renderingDisplays(), both, EngineRig::deadline);

        DockController::Dependencies dock = DockController::productionDependencies(engine, *m_app.catalog, nullptr);
        dock.screens = rig.screens.get();
        dock.defaults = rig.defaults.get();
        dock.tileSources.cache = m_app.cache.get();
        dock.tileSources.editPlayback = &m_app.editPlayback;
        m_dock = std::make_unique<DockController>(engine, *m_app.catalog, nullptr, std::move(dock));
    }

    void cleanupTestCase()
    {
        if (m_otherApplication.state() != QProcess::NotRunning) {
            m_otherApplication.kill();
            m_otherApplication.waitForFinished(10000);
        }
        m_dock.reset();
        m_app.rig.reset();
    }

    // A shows the clip as it is (the encoder moves the colour a little); B, under the tint, shows it
    // at 0.70 along its far side.
    void theFarSideOfBShowsTheClipUnderTheTint()
    {
        pointerAway();
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), EngineRig::deadline));
        QCOMPARE(m_dock->uiState().edge(), DockEdge::right);
        QString seen;
        const auto aShowsTheClip = [&] {
            const QImage shot = ScreenTools::monitorShotNamed(QStringLiteral("A"));
            m_shown = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            seen = describe(m_shown);
            return ScreenTools::near(m_shown, flat, 14);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(aShowsTheClip(), qPrintable(seen), EngineRig::deadline);

        const QColor expected = QColor::fromRgbF(m_shown.redF() * (1 - farTint), m_shown.greenF() * (1 - farTint), m_shown.blueF() * (1 - farTint));
        const auto farSideShowsIt = [&] {
            const QImage shot = ScreenTools::monitorShotNamed(QStringLiteral("B"));
            for (int y = shot.height() / 10; y < shot.height(); y += shot.height() / 10) {
                const QColor actual = shot.pixelColor(0, y);
                if (!ScreenTools::near(actual, expected, 8)) {
                    seen = QStringLiteral("%1 where %2 was due, at 0,%3").arg(describe(actual), describe(expected)).arg(y);
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(farSideShowsIt(), qPrintable(seen), EngineRig::deadline);
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("dock-band-B"));
    }

    // With the pointer on a tile's centre its picture reaches 34 points past its resting inner
    // (left) edge; the outer edge stays where it was.
    void theTileUnderThePointerSwells()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().count() > 3, EngineRig::deadline);
        const QString id = loopTileInView(1);
        QTRY_VERIFY_WITH_TIMEOUT(restsInView(id), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(QuickItems::find(tile(id), "remoteImage")->property("loaded").toBool(), EngineRig::deadline);
        const QRectF rest = picture(id);
        const QImage restShot = panelShot(QStringLiteral("dock-band-rest"));

        pointerTo(rest.center());
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(picture(id).width() - pointedWidth) < 0.01, EngineRig::deadline);
        const QRectF pointed = picture(id);
        QCOMPARE(qRound(rest.left() - pointed.left()), qRound(pointedWidth - restWidth));
        QCOMPARE(qRound(pointed.right()), qRound(rest.right()));
        QVERIFY(QuickItems::find(tile(id), "titleChip")->isVisible());

        // What is drawn: along a line above the title chip, the picture now covers what lay beside
        // the resting tile up to 34 points out; beyond its reach (and its shadow's) the band is as it was.
        QTRY_VERIFY_WITH_TIMEOUT(!panelShot().isNull(), EngineRig::deadline);
        const QImage pointedShot = panelShot(QStringLiteral("dock-band-pointed"));
        const qreal y = rest.top() + rest.height() * 0.15;
        int covered = 0;
        int samples = 0;
        for (qreal x = rest.left() - 32; x <= rest.left() - 4; x += 2, ++samples) {
            const QPoint at = inPanelShot({x, y});
            covered += ScreenTools::near(restShot.pixelColor(at), pointedShot.pixelColor(at), 3) ? 0 : 1;
        }
        QVERIFY2(covered >= samples * 3 / 4, qPrintable(QStringLiteral("%1 of %2 points changed").arg(covered).arg(samples)));
        const QPoint beyond = inPanelShot({rest.left() - pointedWidth + restWidth - 30, y});
        QVERIFY2(ScreenTools::near(restShot.pixelColor(beyond), pointedShot.pixelColor(beyond), 3),
                 qPrintable(describe(restShot.pixelColor(beyond)) + QStringLiteral(" became ") + describe(pointedShot.pixelColor(beyond))));
    }

    // Wheel notches over the tiles move the strip on; its tiles with it. How far is the glide's own
    // affair (tst_GlideScrollEngine): its timer catches up only a few ticks after a stall, so a busy
    // machine glides less. Three line notches glide about 110 points on an idle machine and at
    // least 54 however late the ticks come (the target decaying from the first tick on).
    void theWheelMovesTheStrip()
    {
        constexpr qreal leastGlide = 40;
        QQuickItem* list = item("tileList");
        QObject* glide = item("strip")->property("glide").value<QObject*>();
        const QString id = loopTileInView(1);
        QTRY_VERIFY_WITH_TIMEOUT(tile(id), EngineRig::deadline);
        const qreal before = list->property("contentY").toReal();
        const qreal tileBefore = sceneRect(tile(id)).top();
        pointerTo(picture(id).center());
        QSignalSpy cameToRest(glide, SIGNAL(stopped()));
        // One client sends the three notches, as one hand would turn the wheel.
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                 QStringLiteral("20"), QStringLiteral("5")});
        QTRY_VERIFY_WITH_TIMEOUT(cameToRest.count() > 0, EngineRig::deadline);
        const qreal moved = list->property("contentY").toReal() - before;
        QVERIFY2(moved > leastGlide, qPrintable(QString::number(moved)));
        if (tile(id))
            QCOMPARE(qRound(tileBefore - sceneRect(tile(id)).top()), qRound(moved));
        panelShot(QStringLiteral("dock-band-scrolled"));
    }

    // Another application has the keyboard focus; a click on a tile selects it (its preview panel
    // opens) and the dock stays, the focus where it was.
    void aClickOnATileKeepsTheDockAndTheFocus()
    {
        // xmessage sets no _NET_WM_PID: it is found by a title of its own.
        const QString title = QStringLiteral("dock-band-focus-%1").arg(QCoreApplication::applicationPid());
        m_otherApplication.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                                                              QStringLiteral("400x120+200+200"), QStringLiteral("another application")});
        QVERIFY(m_otherApplication.waitForStarted(EngineRig::deadline));
        const QString window = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title})
                                   .section(QLatin1Char('\n'), 0, 0);
        QVERIFY(!window.isEmpty());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        const QString focusBefore = xdotoolOutput({QStringLiteral("getwindowfocus")});
        QVERIFY(!focusBefore.isEmpty());
        QVERIFY(m_dock->isShown());

        pointerAway();
        const QString id = loopTileInView(0);
        QTRY_VERIFY_WITH_TIMEOUT(restsInView(id), EngineRig::deadline);
        const QPoint native = ScreenTools::nativePoint(*dockPanel(), picture(id).center());
        xdotool({QStringLiteral("mousemove"), QString::number(native.x()), QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
        const QString loopId = id.section(QLatin1Char(':'), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->selection().selectedItem() == LibraryItem::loop(loopId), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->panel(DockPanelKind::preview) && m_dock->panel(DockPanelKind::preview)->isVisible(), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(dynamic_cast<QWindow*>(m_dock->panel(DockPanelKind::preview)), EngineRig::deadline));

        QVERIFY(m_dock->isShown());
        QVERIFY(dockPanel()->isExposed());
        QCOMPARE(xdotoolOutput({QStringLiteral("getwindowfocus")}), focusBefore);
        ScreenTools::monitorShotNamed(QStringLiteral("B"), QStringLiteral("dock-band-clicked-B"));
    }
};

QTEST_MAIN(TestDockBandOnDisplays)
#include "tst_DockBandOnDisplays.moc"
