#include "catalog/LoopCatalog.h"
#include "dock/DockController.h"
#include "dock/DockPanels.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/DockPanel.h"
#include "platform/window/OcclusionMonitor.h"
#include "platform/window/XInputClickMonitor.h"
#include "support/IdleCatalog.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

// The dock on an Xvfb screen split into monitors A (1920x1080 at 0,0) and B (1920x1080 at 1920,0,
// the primary one) under openbox and xcompmgr, over a wallpaper playing a moving clip.
class TestDockOnDisplays : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<X11ScreenSource> m_screens;
    std::unique_ptr<DisplayAssignments> m_assignments;
    std::unique_ptr<OcclusionMonitor> m_occlusion;
    std::unique_ptr<WallpaperEngine> m_engine;
    IdleCatalog m_catalog;
    std::unique_ptr<DockController> m_dock;

    quint32 displayNamed(const QString& name) const
    {
        for (const ScreenDescriptor& screen : m_screens->screens()) {
            if (screen.name == name)
                return screen.displayId;
        }
        return 0;
    }

    // The mean grey of a grid of points in the monitor at monitorX, away from the dock's right edge.
    static double brightness(int monitorX, const QString& keepAs = {})
    {
        const QImage shot = ScreenTools::monitorShot(monitorX, keepAs);
        if (shot.isNull())
            return -1;
        double sum = 0;
        int count = 0;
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
        const QString info = QString::fromUtf8(process.readAllStandardOutput());
        const auto number = [&](const char* label) {
            const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(info).captured(1).toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    }

    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }

    static void xdotool(const QStringList& arguments) { ScreenTools::run(QStringLiteral("xdotool"), arguments); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM COMPOSITOR)");
        std::setlocale(LC_NUMERIC, "C");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QTRY_VERIFY2_WITH_TIMEOUT(DockPanel::compositingActive(), "xcompmgr did not start", 10000);
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        m_screens = std::make_unique<X11ScreenSource>();
        QCOMPARE(m_screens->mainDisplayId(), displayNamed(QStringLiteral("B")));
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_occlusion = std::make_unique<OcclusionMonitor>();
        WallpaperEngine::Dependencies deps;
        deps.screens = m_screens.get();
        deps.defaults = m_defaults.get();
        deps.assignments = m_assignments.get();
        deps.occlusion = m_occlusion.get();
        deps.heroStillsDirectory = m_dir.filePath(QStringLiteral("heroStills"));
        deps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
        m_engine = std::make_unique<WallpaperEngine>(deps);
        m_engine->playOnAllTransient(QUrl::fromLocalFile(TestMedia::testPattern(640, 360, 30)), QStringLiteral("pattern"), false);
        const QSet<quint32> both{displayNamed(QStringLiteral("A")), displayNamed(QStringLiteral("B"))};
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), both, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(brightness(1920) > 60, 20000);

        DockController::Dependencies dock = DockController::productionDependencies(*m_engine, m_catalog.catalog, nullptr);
        dock.screens = m_screens.get();
        dock.defaults = m_defaults.get();
        m_dock = std::make_unique<DockController>(*m_engine, m_catalog.catalog, nullptr, std::move(dock));
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_engine.reset();
    }

    void opensAtTheStoredEdgeOverAScrim()
    {
        const double bBefore = brightness(1920);
        const double aBefore = brightness(0);
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel()));
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 65, 530, 950), 10000);
        auto* scrim = dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::scrim));
        QVERIFY(scrim && scrim->isClickThrough());
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(scrim->winId()), QRect(1920, 0, 1920, 1080), 10000);
        brightness(0, QStringLiteral("dock-shown-A"));
        // B darkens under the scrim and plays on; A stays as it was.
        QTRY_VERIFY2_WITH_TIMEOUT(brightness(1920) < 0.8 * bBefore,
                                  qPrintable(QStringLiteral("B at %1, was %2").arg(brightness(1920)).arg(bBefore)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(brightness(0) - aBefore) < 0.1 * aBefore,
                                  qPrintable(QStringLiteral("A at %1, was %2").arg(brightness(0)).arg(aBefore)), 10000);
        QTest::qWait(300);
        QVERIFY(m_engine->renderingDisplays().contains(displayNamed(QStringLiteral("B"))));
        brightness(1920, QStringLiteral("dock-right-on-B"));
    }

    // The preview panel comes with a selection, centred on B above the dock, and goes with it.
    void previewPanelFollowsTheSelection()
    {
        QVERIFY(m_dock->isShown());
        m_dock->selection().selectItem(QStringLiteral("loop"), QStringLiteral("ocean"));
        QTRY_VERIFY(m_dock->panel(DockPanelKind::preview) && m_dock->panel(DockPanelKind::preview)->isVisible());
        auto* preview = dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview));
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(preview->winId()), QRect(2360, 63, 1040, 955), 10000);
        QTest::qWait(300);
        ScreenTools::monitorShot(1920, QStringLiteral("dock-preview-on-B"));
        m_dock->selection().clearSelectedItem();
        QTRY_VERIFY(!preview->isVisible());
    }

    void followsTheWorkArea()
    {
        QVERIFY(m_dock->isShown());
        QRasterWindow strut;
        strut.setFlags(Qt::FramelessWindowHint);
        strut.setGeometry(QRect(100, 0, 200, 30));
        strut.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strut));
        ScreenTools::run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(strut.winId()), QStringLiteral("-f"),
                                                   QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
                                                   QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                                                   QStringLiteral("0, 0, 30, 0, 0, 0, 0, 0, 0, 3839, 0, 0")});
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 93, 530, 924), 10000);
        strut.destroy();
        QTRY_COMPARE_WITH_TIMEOUT(xwininfoFrame(dockPanel()->winId()), QRect(3310, 65, 530, 950), 10000);
    }

    // A click into another application (here the desktop of A) hides the dock; a click in the
    // strip or a wheel turn on A does not. A second monitor of the test's own shows which clicks
    // counted, in the order they came.
    void outsideClicksHideIt()
    {
        m_dock->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!dockPanel()->isExposed(), 10000);
        QTest::qWait(300);
        const double bBefore = brightness(1920);
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel()));
        QTRY_VERIFY_WITH_TIMEOUT(brightness(1920) < 0.8 * bBefore, 10000);
        XInputClickMonitor watch;
        QVERIFY(watch.isAvailable());
        QSignalSpy counted(&watch, &OutsideClickMonitor::outsideClick);

        xdotool({QStringLiteral("mousemove"), QStringLiteral("3575"), QStringLiteral("540"), QStringLiteral("click"), QStringLiteral("1")});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("500"), QStringLiteral("click"), QStringLiteral("5")});
        xdotool({QStringLiteral("click"), QStringLiteral("4")});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->isShown(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(counted.count(), 1);

        // B comes back to its undimmed self.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(brightness(1920) - bBefore) < 0.1 * bBefore, 10000);
        QVERIFY(m_engine->renderingDisplays().contains(displayNamed(QStringLiteral("B"))));
    }
};

QTEST_MAIN(TestDockOnDisplays)
#include "tst_DockOnDisplays.moc"
