// The loop card in the real preview panel on an Xvfb screen split into monitors A (at 0,0) and B
// (the primary one, to its right) under openbox and xcompmgr, over the local backend
// (scripts/peers start): its still, then its moving preview; "Set on all displays" and "Remove
// from all displays" clicked with the pointer; the displays popover setting another loop on A
// alone and freezing A; a click beside the card closing it. The backend's
// loops share one clip, so the engine's loopIdsPerDisplay tells which loop plays.
#include "cards/PreviewCardModel.h"
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/window/DockPanel.h"
#include "support/BackendAppRig.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

const QString loopId = QStringLiteral("aurora-drift");
// The desktop's surface where nothing plays.
const QColor surface(26, 29, 35);

// Whether the region of the shot changed between two shots: something moves there.
bool differs(const QImage& before, const QImage& after, const QRect& region)
{
    int changed = 0;
    for (int y = region.top(); y <= region.bottom(); y += 20) {
        for (int x = region.left(); x <= region.right(); x += 20) {
            if (!ScreenTools::near(before.pixelColor(x, y), after.pixelColor(x, y), 12))
                ++changed;
        }
    }
    return changed > 3;
}

} // namespace

class tst_PreviewCardOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    std::unique_ptr<DockController> m_dock;

    WallpaperEngine& engine() const { return m_app.engine(); }
    DockPanel* preview() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview)); }
    QQuickItem* item(const char* name) const { return QuickItems::find(preview()->rootObject(), name); }

    quint32 displayNamed(const QString& name) const { return m_app.rig->displayNamed(name); }

    // A pointer click at a point of the preview panel's scene, as the X server sees it: in device
    // pixels, scaled about the origin of the panel's screen.
    void clickInPanel(const QPointF& scenePoint)
    {
        const QScreen* screen = preview()->screen();
        const QPointF origin = screen->geometry().topLeft();
        const QPoint native = (origin + (preview()->mapToGlobal(scenePoint) - origin) * screen->devicePixelRatio()).toPoint();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(native.x()),
                                                     QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The item's middle in the scene once it has stopped moving (three looks in a row): the
    // popover lays its rows out again as a row gains its freeze button.
    static QPointF settledCentre(QQuickItem* item)
    {
        QPointF last;
        int same = 0;
        for (QDeadlineTimer deadline(EngineRig::deadline); same < 3 && !deadline.hasExpired();) {
            const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            same = now == last ? same + 1 : 0;
            last = now;
            QTest::qWait(50);
        }
        return last;
    }

    void clickItem(const char* name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target && target->isVisible(), name);
        clickInPanel(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    }

    // Where B starts in the desktop's coordinates: its shots are taken by that.
    static int bX() { return QGuiApplication::primaryScreen()->geometry().x(); }

    // A region of a monitor given in points, in the monitor's own pixels.
    static QRect devicePixels(const QRect& points)
    {
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        return QRect((QPointF(points.topLeft()) * ratio).toPoint(), (QSizeF(points.size()) * ratio).toSize());
    }

    // The part of B, in B's own pixels, that no panel covers: its left side, under the dim layer.
    static QRect besideThePanelsOnB() { return devicePixels(QRect(40, 120, 360, 840)); }
    // Most of A, in its own pixels.
    static QRect mostOfA() { return devicePixels(QRect(100, 100, 1700, 880)); }

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("preview-card"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QCOMPARE(m_app.rig->screens->mainDisplayId(), displayNamed(QStringLiteral("B")));
        QVERIFY(m_app.catalog->loop(loopId));
        m_app.startApplication({.engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; }});
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_dock = m_app.newDock();
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_app.delegate.reset();
    }

    // Loops of every kind of preview the catalog offers, the last one left open for the cases
    // below: the dock's last loop (the one a new user meets first at the strip's end), one with
    // its SD preview only, one with SD and HD previews.
    void theCardShowsItsStillThenItsMovingPreview_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::newRow("streaming-loop") << QStringLiteral("streaming-loop");
        QTest::newRow("SD preview only") << QStringLiteral("winter-pines");
        QTest::newRow("SD and HD previews") << loopId;
    }

    void theCardShowsItsStillThenItsMovingPreview()
    {
        QFETCH(QString, loop);
        // The dock is up before a tile can be chosen in it.
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)), EngineRig::deadline));
        QVERIFY(QTest::qWaitForWindowExposed(dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::scrim)), EngineRig::deadline));
        m_dock->selection().selectItem(QStringLiteral("loop"), loop);
        QTRY_VERIFY_WITH_TIMEOUT(preview() && preview()->isVisible(), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(preview(), EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(item("loopCard") && item("loopCard")->property("model").value<PreviewCardModel*>()
                                     && item("loopCard")->property("model").value<PreviewCardModel*>()->loopId() == loop,
                                 EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("heroStill") && item("heroStill")->property("loaded").toBool(), EngineRig::deadline);
        EngineRig::monitorShot(bX(), QStringLiteral("preview-card-B-opened-") + loop);

        auto* model = item("loopCard")->property("model").value<PreviewCardModel*>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->previewReady(), EngineRig::deadline);
        // A preview video over http, not the thumbnail standing in for a missing one.
        QCOMPARE(model->previewUrl().scheme(), QStringLiteral("http"));
        QVERIFY2(model->previewUrl().path().endsWith(QStringLiteral(".mp4")), qPrintable(model->previewUrl().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(item("previewPlayer") && item("previewPlayer")->opacity() == 1.0, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!item("heroStill")->isVisible(), EngineRig::deadline);
        QQuickItem* frame = item("loopMediaFrame");
        const QPoint origin = preview()->mapToGlobal(frame->mapToScene(QPointF(0, 0)).toPoint()) - QPoint(bX(), 0);
        const QRect inFrame = devicePixels(QRect(origin + QPoint(60, 60), QSize(760, 300)));
        // The preview served over http moves, pass after pass of its one-second clip: shot after
        // shot differs from the one before, for several seconds and at least four shots.
        QDeadlineTimer span(6000);
        QImage last = EngineRig::monitorShot(bX());
        int changes = 0;
        while (changes < 4 || !span.hasExpired()) {
            QImage next;
            QTRY_VERIFY_WITH_TIMEOUT(differs(last, next = EngineRig::monitorShot(bX()), inFrame), EngineRig::deadline);
            last = next;
            ++changes;
        }
        EngineRig::monitorShot(bX(), QStringLiteral("preview-card-B-playing-") + loop);
    }

    void setOnAllThenRemoveFromAll()
    {
        QTRY_VERIFY_WITH_TIMEOUT(item("primaryButton"), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(item("primaryButton")->property("text").toString(), QStringLiteral("Set on all displays"), EngineRig::deadline);
        clickItem("primaryButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_app.displaysShowing(loopId), m_app.displaysNamed({"A", "B"}), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(item("primaryButton")->property("text").toString(), QStringLiteral("Remove from all displays"), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("displaysPill")->isVisible(), EngineRig::deadline);

        // A plays; B too, beside the panels.
        const QImage aBefore = EngineRig::monitorShot(0);
        QTRY_VERIFY_WITH_TIMEOUT(differs(aBefore, EngineRig::monitorShot(0), mostOfA()), EngineRig::deadline);
        const QImage bBefore = EngineRig::monitorShot(bX());
        QTRY_VERIFY_WITH_TIMEOUT(differs(bBefore, EngineRig::monitorShot(bX()), besideThePanelsOnB()), EngineRig::deadline);
        EngineRig::monitorShot(0, QStringLiteral("preview-card-A-set"));
        EngineRig::monitorShot(bX(), QStringLiteral("preview-card-B-set"));

        clickItem("primaryButton");
        QTRY_VERIFY_WITH_TIMEOUT(engine().loopIdsPerDisplay().isEmpty(), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(item("primaryButton")->property("text").toString(), QStringLiteral("Set on all displays"), EngineRig::deadline);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, surface, &seen), qPrintable(seen), EngineRig::deadline);
        // Beside the panels B shows the surface darkened by the dim layer: every channel in the
        // surface's proportions, none above it.
        const auto tinted = [&] {
            const QImage shot = EngineRig::monitorShot(bX());
            const QRect region = besideThePanelsOnB();
            for (int y = region.top(); y <= region.bottom(); y += 120) {
                for (int x = region.left(); x <= region.right(); x += 120) {
                    const QColor pixel = shot.pixelColor(x, y);
                    const double factor = pixel.blueF() / surface.blueF();
                    if (factor > 1.05 || factor < 0.2
                        || !ScreenTools::near(pixel, QColor::fromRgbF(surface.redF() * factor, surface.greenF() * factor, surface.blueF() * factor), 4)) {
                        seen = QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(x).arg(y);
                        return false;
                    }
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(tinted(), qPrintable(seen), EngineRig::deadline);
        EngineRig::monitorShot(bX(), QStringLiteral("preview-card-B-removed"));
    }

    // X on both displays; Y's card sets Y on A alone through the displays popover, then A's
    // freeze button stills A while B plays on, and unfreezes it again.
    void theDisplaysPopoverSetsOneDisplayAndFreezesIt()
    {
        const QString other = QStringLiteral("winter-pines");
        const quint32 a = displayNamed(QStringLiteral("A"));
        const quint32 b = displayNamed(QStringLiteral("B"));
        m_dock->coordinator().setOnAll(*m_app.catalog->loop(loopId), PlaySource::hero);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.displaysShowing(loopId), m_app.displaysNamed({"A", "B"}), EngineRig::deadline);

        m_dock->selection().selectItem(QStringLiteral("loop"), other);
        QTRY_VERIFY_WITH_TIMEOUT(item("loopCard") && item("loopCard")->property("model").value<PreviewCardModel*>()->loopId() == other, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("displaysChip") && item("displaysChip")->isVisible(), EngineRig::deadline);
        clickItem("displaysChip");
        QTRY_VERIFY_WITH_TIMEOUT(item("displayRow1"), EngineRig::deadline);
        QString nameOfA;
        for (const DisplayInfo& display : engine().connectedDisplays()) {
            if (display.id == a)
                nameOfA = display.name;
        }
        QQuickItem* rowOfA = nullptr;
        for (const char* name : {"displayRow0", "displayRow1"}) {
            if (QuickItems::find(item(name), "rowTitle")->property("text").toString() == nameOfA)
                rowOfA = item(name);
        }
        QVERIFY(rowOfA);
        ScreenTools::monitorShot(bX(), QStringLiteral("preview-card-B-popover"));

        clickInPanel(rowOfA->mapToScene(QPointF(40, rowOfA->height() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(engine().loopIdsPerDisplay().value(a), other, EngineRig::deadline);
        QCOMPARE(engine().loopIdsPerDisplay().value(b), loopId);

        QQuickItem* freeze = QuickItems::find(rowOfA, "freezeButton");
        QTRY_VERIFY_WITH_TIMEOUT(freeze && freeze->isVisible(), EngineRig::deadline);
        clickInPanel(settledCentre(freeze));
        QTRY_VERIFY_WITH_TIMEOUT(engine().frozenDisplays().contains(a), EngineRig::deadline);
        QCOMPARE(engine().frozenInfo().value(a).source, FreezeSource::manual);
        const QRect wholeA = mostOfA();
        const auto stillOnA = [&] {
            const QImage first = ScreenTools::monitorShot(0);
            QTest::qWait(500);
            return !differs(first, ScreenTools::monitorShot(0), wholeA);
        };
        // Checked once per try: a second look could catch the next pair of shots mid-change.
        bool stillSeen = false;
        for (QDeadlineTimer deadline(EngineRig::deadline); !stillSeen && !deadline.hasExpired();)
            stillSeen = stillOnA();
        QVERIFY2(stillSeen, "A kept moving for a minute after its freeze");
        const QImage bBefore = ScreenTools::monitorShot(bX());
        QTRY_VERIFY_WITH_TIMEOUT(differs(bBefore, ScreenTools::monitorShot(bX()), besideThePanelsOnB()), EngineRig::deadline);
        ScreenTools::monitorShot(0, QStringLiteral("preview-card-A-frozen"));
        ScreenTools::monitorShot(bX(), QStringLiteral("preview-card-B-popover-frozen"));

        QTRY_COMPARE_WITH_TIMEOUT(QuickItems::find(freeze, "freezeSymbol")->property("name").toString(), QStringLiteral("play.fill"), EngineRig::deadline);
        clickInPanel(settledCentre(freeze));
        QTRY_VERIFY_WITH_TIMEOUT(!engine().frozenDisplays().contains(a), EngineRig::deadline);
        const QImage aBefore = ScreenTools::monitorShot(0);
        QTRY_VERIFY_WITH_TIMEOUT(differs(aBefore, ScreenTools::monitorShot(0), wholeA), EngineRig::deadline);
        ScreenTools::monitorShot(0, QStringLiteral("preview-card-A-unfrozen"));
    }

    void aClickBesideTheCardClosesIt()
    {
        QVERIFY(preview()->isVisible());
        clickInPanel(QPointF(30, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->selection().selectedItem(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!preview()->isVisible(), EngineRig::deadline);
        QVERIFY(m_dock->isShown());
    }
};

QTEST_MAIN(tst_PreviewCardOnDisplays)
#include "tst_PreviewCardOnDisplays.moc"
