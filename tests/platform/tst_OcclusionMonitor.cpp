/*
 * Checks, against a running X11 window manager, which displays OcclusionMonitor reports as covered
 * by another window. Two wallpaper windows are made once and last for the whole run; init() gives
 * each test a new m_other and a new monitor that starts with nothing covered. The tests then
 * change m_other from outside with wmctrl and xdotool and compare the monitor's set of displays.
 * Those changes pass through the X server and the window manager, so most results are polled with
 * QTRY_ macros instead of being read at once.
 */
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "platform/window/OcclusionMonitor.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// Keys for the two displays: they go in through setWallpaperWindows() and come back in
// occludedDisplays().
constexpr quint32 displayA = 1;
constexpr quint32 displayB = 2;
// Side by side: A spans x 0 to 1919 and B x 1920 to 3839, each 1080 high.
const QHash<quint32, QRect> displayRects{{displayA, QRect(0, 0, 1920, 1080)}, {displayB, QRect(1920, 0, 1920, 1080)}};

// The X11 window id in hexadecimal, as the command line tools take it: id 4194311 becomes
// 0x400007.
QString windowArgument(const QWindow& window)
{
    return QStringLiteral("0x%1").arg(window.winId(), 0, 16);
}

} // namespace

// Under Xvfb with monitors A and B and openbox (four desktops).
class tst_OcclusionMonitor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWindow> m_wallpaperA, m_wallpaperB, m_other;
    // Declared after the windows it is given, so it is destroyed before them.
    std::unique_ptr<OcclusionMonitor> m_monitor;

    // Blocks without running the event loop, so the windows and the monitor see the effect only
    // once the caller waits. A failed check returns from run() alone: the test is marked failed,
    // but its next line still runs.
    static void run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(5000),
                 qPrintable(program + QStringLiteral(" is missing (scripts/setup installs wmctrl and xdotool)")));
        QVERIFY2(process.exitCode() == 0, qPrintable(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
                                                      + QStringLiteral(": ") + process.readAllStandardError()));
    }

    static std::unique_ptr<QWindow> makeWallpaperWindow(const QRect& frame)
    {
        auto window = std::make_unique<QWindow>();
        // Property, flags and frame are all set before show(), so the native window is created
        // with them and the window manager finds them when the window first appears.
        window->setProperty("_q_xcb_wm_window_type", 0x000002);
        window->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
        window->setGeometry(frame);
        window->show();
        return window;
    }

    // Acts on m_other, which must exist because its id is read here. -i makes wmctrl take the
    // window as a number, and -r names the one to change.
    void wmctrl(const QStringList& arguments)
    {
        run(QStringLiteral("wmctrl"), QStringList{QStringLiteral("-i"), QStringLiteral("-r"), windowArgument(*m_other)} + arguments);
    }

private slots:
    void initTestCase()
    {
        // The ids handed to wmctrl and xdotool mean something only if Qt's windows are X11
        // windows.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM)");
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_wallpaperA = makeWallpaperWindow(displayRects.value(displayA));
        m_wallpaperB = makeWallpaperWindow(displayRects.value(displayB));
        QVERIFY(QTest::qWaitForWindowExposed(m_wallpaperA.get(), 60000));
        QVERIFY(QTest::qWaitForWindowExposed(m_wallpaperB.get(), 60000));
    }

    void init()
    {
        // A test may end on another desktop, as maximisedWindowOccludesOnlyItsDisplay() does on
        // desktop 1.
        run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("0")});
        m_other = std::make_unique<QWindow>();
        m_other->setTitle(QStringLiteral("another application"));
        // Wholly inside B (x 2100 to 2739), so maximising it or making it fullscreen covers B and
        // leaves A free.
        m_other->setGeometry(QRect(2100, 200, 640, 480));
        m_other->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_other.get(), 60000));
        m_monitor = std::make_unique<OcclusionMonitor>();
        QVERIFY(m_monitor->isAvailable());
        m_monitor->setWallpaperWindows({{displayA, m_wallpaperA.get()}, {displayB, m_wallpaperB.get()}}, displayRects);
        // Computed directly, because the comparison below does not wait.
        m_monitor->recompute();
        QCOMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
    }

    void cleanup()
    {
        // The monitor goes first, so it is no longer there when the window closes. A test may
        // already have reset m_other; resetting it again does nothing.
        m_monitor.reset();
        m_other.reset();
    }

    void maximisedWindowOccludesOnlyItsDisplay()
    {
        QSignalSpy changed(m_monitor.get(), &OcclusionMonitor::occlusionChanged);
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
        // Going from no display to B is announced once, with the whole new set as the argument.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QSet<quint32>>(), QSet<quint32>{displayB});

        // Minimised: visible again.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), windowArgument(*m_other)});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});

        // Restored, then sent to another desktop.
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), windowArgument(*m_other)});
        // The window stayed maximised while it was minimised, so activating it is enough to cover
        // B again.
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
        // Desktops count from 0, so this is the second one.
        wmctrl({QStringLiteral("-t"), QStringLiteral("1")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});

        // Following it to that desktop covers B again and announces the desktop change.
        QSignalSpy desktopChanged(m_monitor.get(), &OcclusionMonitor::activeDesktopChanged);
        run(QStringLiteral("wmctrl"), {QStringLiteral("-s"), QStringLiteral("1")});
        QTRY_VERIFY(desktopChanged.count() >= 1);
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
    }

    void fullscreenWindowMovedAcrossDisplays()
    {
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,fullscreen")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
        wmctrl({QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
        // A plain window moved and resized over all of A.
        wmctrl({QStringLiteral("-e"), QStringLiteral("0,0,0,1920,1080")});
        // The -e value is gravity, x, y, width and height: 0,0,0,1920,1080 asks for exactly A's
        // rectangle, and B is left free.
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayA});
    }

    void closedWindowNoLongerOccludes()
    {
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
        // From here on wmctrl() must not be called in this test, as it would read the id of a
        // window that is gone.
        m_other.reset();
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
    }

    // A window dragged without pause must not put the recompute off until it stops.
    void recomputesWhileWindowsKeepMoving()
    {
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,fullscreen")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});

        QWindow dragged;
        dragged.setGeometry(QRect(100, 100, 200, 150));
        dragged.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dragged, 60000));
        QTimer drag;
        int step = 0;
        connect(&drag, &QTimer::timeout, &dragged, [&] {
            // Switches between x 140 (odd steps) and x 100 (even steps), so every tick is a real
            // move. The small window stays within A and covers no display.
            dragged.setPosition(100 + (++step % 2) * 40, 100);
        });
        drag.start(10);
        wmctrl({QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
        // At one move every 10 ms, a recompute that waited for the windows to rest would not come
        // within these four seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_monitor->occludedDisplays(), QSet<quint32>{}, 4000);
        // Shows that the result came while the dragging was still going on.
        QVERIFY(drag.isActive());
    }

    void ownPanelsNeverOcclude()
    {
        // A see-through panel over all of B, as the modal panel is while the sign-in card is up.
        DockPanel panel(displayRects.value(displayB));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 60000));
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        // B is covered because of m_other, not the panel: once m_other is restored below, the
        // panel still lies over B and the set must be empty.
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{displayB});
        wmctrl({QStringLiteral("-b"), QStringLiteral("remove,maximized_vert,maximized_horz")});
        QTRY_COMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
        // Computed once more with the panel up, so the empty set is not just an earlier result.
        m_monitor->recompute();
        QCOMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
        // The panel must really fill B, or the empty set above would prove nothing.
        QCOMPARE(DesktopWindow::actualGeometry(&panel), displayRects.value(displayB));
    }

    void displaysWithoutAWallpaperWindowAreNeverOccluded()
    {
        // Replaces the windows given in init(): B keeps its rectangle but has no wallpaper window,
        // so a window maximised there must not add B to the set.
        m_monitor->setWallpaperWindows({{displayA, m_wallpaperA.get()}}, displayRects);
        wmctrl({QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        m_monitor->recompute();
        QCOMPARE(m_monitor->occludedDisplays(), QSet<quint32>{});
    }
};

QTEST_MAIN(tst_OcclusionMonitor)
#include "tst_OcclusionMonitor.moc"
