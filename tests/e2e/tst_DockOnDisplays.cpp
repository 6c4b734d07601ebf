/*
 * Judges the dock from outside the program: window frames come from xwininfo, dimming from the
 * mean grey of screenshots, and clicks go in through xdotool. initTestCase() builds one rig,
 * engine and dock, which all the tests share, and leaves the dock unshown so that the first test
 * can measure the bare wallpaper. The order of the tests matters: the first shows the dock, the
 * next two require it on screen, and the last hides and reopens it before a click puts it away for
 * good. Most checks are retried up to a deadline, since the window manager and compositor work in
 * their own time.
 */
#include "catalog/LoopCatalog.h"
#include "dock/DockController.h"
#include "dock/DockPanels.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "engine/WallpaperEngine.h"
#include "platform/window/DockPanel.h"
#include "platform/window/XInputClickMonitor.h"
#include "support/EngineRig.h"
#include "support/IdleCatalog.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// The dock on an Xvfb screen split into monitors A (1920x1080 at 0,0) and B (1920x1080 at 1920,0,
// the primary one) under openbox and xcompmgr, over a wallpaper playing a moving clip.
class TestDockOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    WallpaperEngine* m_engine = nullptr;
    IdleCatalog m_catalog;
    std::unique_ptr<DockController> m_dock;

    quint32 displayNamed(const QString& name) const { return m_rig->displayNamed(name); }

    // The mean grey of a grid of points in the monitor at monitorX, away from the dock's right edge.
    static double brightness(int monitorX, const QString& keepAs = {})
    {
        // A missing shot gives -1, below the 0 to 255 of a true mean, so the wait for more than 60
        // in initTestCase() goes on.
        const QImage shot = EngineRig::monitorShot(monitorX, keepAs);
        if (shot.isNull())
            return -1;
        double sum = 0;
        int count = 0;
        // 18 rows by 24 columns, 432 points, in the monitor's own coordinates. The last column is
        // x 1250, short of the right-edge dock, which starts at 3310 - 1920 = 1390 on B.
        for (int y = 100; y < 1000; y += 50) {
            for (int x = 100; x < 1300; x += 50) {
                sum += qGray(shot.pixel(x, y));
                ++count;
            }
        }
        return sum / count;
    }

    // The window's frame as the X server has it (xwininfo).
    static QRect xwininfoFrame(WId window)
    {
        QProcess process;
        process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        process.waitForFinished(10000);
        // If xwininfo fails or finds no window, the labels are missing, each number becomes 0 and
        // the frame is empty. Callers compare with retries, so a passing failure only costs
        // another try.
        const QString info = QString::fromUtf8(process.readAllStandardOutput());
        const auto number = [&](const char* label) {
            // The match is case-sensitive, so "Width" does not pick up xwininfo's "Border width"
            // line. The sign is optional because a window may lie partly left of or above the
            // screen.
            const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(info).captured(1).toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    }

    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }

    // The input passes through the X server, as a user's would, where QTest's own mouse events
    // would stay inside this program.
    static void xdotool(const QStringList& arguments) { ScreenTools::run(QStringLiteral("xdotool"), arguments); }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_rig = std::make_unique<EngineRig>();
        // Stored before the dock is built, so that the dock finds its edge in the defaults; the
        // frames expected below all depend on "right".
        m_rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        // The expected frames lie on B, so a wrong main display should stop the run here and not
        // as a puzzling mismatch later.
        QCOMPARE(m_rig->screens->mainDisplayId(), displayNamed(QStringLiteral("B")));
        m_rig->watchOcclusion();
        m_engine = &m_rig->makeEngine();
        m_engine->playOnAllTransient(QUrl::fromLocalFile(TestMedia::testPattern(640, 360, 30)), QStringLiteral("pattern"), false);
        const QSet<quint32> both{displayNamed(QStringLiteral("A")), displayNamed(QStringLiteral("B"))};
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), both, EngineRig::deadline);
        // An engine that reports B as rendering may not have its picture on screen yet. Waiting
        // for light pixels keeps the later baselines from being taken off a dark screen.
        QTRY_VERIFY_WITH_TIMEOUT(brightness(1920) > 60, EngineRig::deadline);

        DockController::Dependencies dock = DockController::productionDependencies(*m_engine, m_catalog.catalog, nullptr);
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        m_dock = std::make_unique<DockController>(*m_engine, m_catalog.catalog, nullptr, std::move(dock));
    }

    void cleanupTestCase()
    {
        // The dock refers to the rig's engine, screens and defaults, so it has to go first.
        m_dock.reset();
        m_rig.reset();
    }

    void opensAtTheStoredEdgeOverAScrim()
    {
        // Both baselines must be taken before show(), while no scrim dims B.
        const double bBefore = brightness(1920);
        const double aBefore = brightness(0);
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), EngineRig::deadline));
        // Flush with B's right edge, 3310 + 530 = 3840, and centred in its height: 65 above and
        // 1080 - 65 - 950 = 65 below.
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 65, 530, 950), EngineRig::deadline);
        auto* scrim = dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::scrim));
        QVERIFY(scrim && scrim->isClickThrough());
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(scrim->winId()), QRect(1920, 0, 1920, 1080), EngineRig::deadline);
        // Called for the picture it keeps; the value is not used.
        brightness(0, QStringLiteral("dock-shown-A"));
        // B darkens under the scrim and plays on; A stays as it was.
        QTRY_VERIFY2_WITH_TIMEOUT(brightness(1920) < 0.8 * bBefore,
                                  qPrintable(QStringLiteral("B at %1, was %2").arg(brightness(1920)).arg(bBefore)), EngineRig::deadline);
        // The clip moves, so its mean grey wanders and needs some room: from 100, A may read
        // between 90 and 110, while B has to fall below 80.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(brightness(0) - aBefore) < 0.1 * aBefore,
                                  qPrintable(QStringLiteral("A at %1, was %2").arg(brightness(0)).arg(aBefore)), EngineRig::deadline);
        // A pause before the check, so that an engine that stops B a little after the scrim covers
        // it is caught too.
        QTest::qWait(300);
        QVERIFY(m_engine->renderingDisplays().contains(displayNamed(QStringLiteral("B"))));
        brightness(1920, QStringLiteral("dock-right-on-B"));
    }

    // The preview panel comes with a selection, centred on B above the dock, and goes with it.
    void previewPanelFollowsTheSelection()
    {
        QVERIFY(m_dock->isShown());
        m_dock->selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        // The panel may not exist before the first selection, so it is looked up on every try and
        // tested for null.
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->panel(DockPanelKind::preview) && m_dock->panel(DockPanelKind::preview)->isVisible(), EngineRig::deadline);
        auto* preview = dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview));
        QVERIFY(QTest::qWaitForWindowExposed(preview, EngineRig::deadline));
        // The middle is 2360 + 520 = 2880, which is B's own, 1920 + 960. The right side reaches
        // 3400, so the frame overlaps the dock's by 90.
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(preview->winId()), QRect(2360, 63, 1040, 955), EngineRig::deadline);
        QTest::qWait(300);
        EngineRig::monitorShot(1920, QStringLiteral("dock-preview-on-B"));
        m_dock->selection().clearSelectedItem();
        // The pointer is read after the selection is gone, so this relies on the panel being
        // hidden and not deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isVisible(), EngineRig::deadline);
    }

    void followsTheWorkArea()
    {
        QVERIFY(m_dock->isShown());
        QRasterWindow strut;
        strut.setFlags(Qt::FramelessWindowHint);
        strut.setGeometry(QRect(100, 0, 200, 30));
        strut.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strut, EngineRig::deadline));
        // Plays a desktop bar: the third value reserves 30 pixels at the top, and the tenth ends
        // that stretch at x 3839, so it spans both monitors. The format 32c writes the values as
        // 32-bit cardinals.
        ScreenTools::run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(strut.winId()), QStringLiteral("-f"),
                                                   QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
                                                   QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                                                   QStringLiteral("0, 0, 30, 0, 0, 0, 0, 0, 0, 3839, 0, 0")});
        // The dock is sized and centred anew in the 1050 pixels left: 924 is 88 per cent of them,
        // as 950 is of 1080, and the middle moves from 540 to 93 + 462 = 555.
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 93, 530, 924), EngineRig::deadline);
        // Destroying the native window takes its property along, so the reserved space is given
        // back.
        strut.destroy();
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 65, 530, 950), EngineRig::deadline);
    }

    // A click into another application (here the desktop of A) hides the dock; a click in the
    // strip or a wheel turn on A does not. A second monitor of the test's own shows which clicks
    // counted, in the order they came.
    void outsideClicksHideIt()
    {
        // The dock is still up from the tests before; it is hidden first to get an undimmed
        // baseline.
        m_dock->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!dockPanel()->isExposed(), EngineRig::deadline);
        QTest::qWait(300);
        const double bBefore = brightness(1920);
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(brightness(1920) < 0.8 * bBefore, EngineRig::deadline);
        XInputClickMonitor watch;
        QVERIFY(watch.isAvailable());
        QSignalSpy counted(&watch, &OutsideClickMonitor::outsideClick);

        // The middle of the dock's frame: 3310 + 265 = 3575 across, 540 down.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("3575"), QStringLiteral("540"), QStringLiteral("click"), QStringLiteral("1")});
        // X reports wheel turns as buttons 4 and 5. The pointer stays on A, so the next two calls
        // need no move.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("500"), QStringLiteral("click"), QStringLiteral("5")});
        xdotool({QStringLiteral("click"), QStringLiteral("4")});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->isShown(), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, EngineRig::deadline);
        // Time for a late signal to arrive: the count must stay at 1, for the left click on A
        // alone.
        QTest::qWait(200);
        QCOMPARE(counted.count(), 1);

        // B comes back to its undimmed self.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(brightness(1920) - bBefore) < 0.1 * bBefore, EngineRig::deadline);
        QVERIFY(m_engine->renderingDisplays().contains(displayNamed(QStringLiteral("B"))));
    }
};

QTEST_MAIN(TestDockOnDisplays)
#include "tst_DockOnDisplays.moc"
