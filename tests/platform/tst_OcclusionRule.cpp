/*
 * Runs a table of window lists through OcclusionRule::occludedDisplays and compares the set of
 * displays reported as hidden. Most rows start from one maximised window on display B, change a
 * copy of it and name the displays that must come out, so a row shows just the fields it is about.
 * The rule gets windows, display rectangles, current desktop and the wallpaper's own window as
 * plain values, so the test needs no window system.
 */
#include "platform/window/OcclusionRule.h"

#include <QTest>

namespace {

constexpr quint32 displayA = 11;
constexpr quint32 displayB = 22;
constexpr quint32 wallpaperWindow = 500;

const QHash<quint32, QRect> twoDisplays{{displayA, QRect(0, 0, 1920, 1080)}, {displayB, QRect(1920, 0, 1920, 1080)}};

// A maximised client on display B as openbox leaves it: the work area minus the title bar.
ClientWindowState maximisedOnB()
{
    ClientWindowState window;
    window.window = 100;
    // 22 + 1058 = 1080, so the window reaches the bottom of B but leaves its top 22 rows bare.
    // Rows that expect B from this rectangle depend on the maximised flags, not on full coverage.
    window.geometry = QRect(1920, 22, 1920, 1058);
    window.desktop = 0;
    window.maximizedVertically = true;
    window.maximizedHorizontally = true;
    return window;
}

// Takes the window by value, so the change lands on a copy and the shared base stays intact for
// the next row.
ClientWindowState with(ClientWindowState window, const std::function<void(ClientWindowState&)>& change)
{
    change(window);
    return window;
}

} // namespace

class tst_OcclusionRule : public QObject
{
    Q_OBJECT

private slots:
    void occludedDisplays_data()
    {
        QTest::addColumn<QList<ClientWindowState>>("windows");
        QTest::addColumn<int>("currentDesktop"); // -1: the window manager does not say
        QTest::addColumn<QSet<quint32>>("expected");

        const ClientWindowState onB = maximisedOnB();
        QTest::newRow("no windows") << QList<ClientWindowState>{} << 0 << QSet<quint32>{};
        QTest::newRow("maximised on B") << QList{onB} << 0 << QSet<quint32>{displayB};
        // The window spans x 100 to 2019: 1820 columns on A and 100 on B. Maximised, it counts for
        // the display holding most of it, not for both.
        QTest::newRow("maximised mostly on A, overlapping B")
            << QList{with(onB, [](auto& w) { w.geometry = QRect(100, 0, 1920, 1080); })} << 0 << QSet<quint32>{displayA};
        QTest::newRow("fullscreen on A")
            << QList{with(onB, [](auto& w) {
                   w.maximizedVertically = w.maximizedHorizontally = false;
                   w.fullscreen = true;
                   w.geometry = QRect(0, 0, 1920, 1080);
               })}
            << 0 << QSet<quint32>{displayA};
        // With one flag missing the rectangle decides, and the 22 bare rows at the top keep B
        // visible.
        QTest::newRow("only vertically maximised")
            << QList{with(onB, [](auto& w) { w.maximizedHorizontally = false; })} << 0 << QSet<quint32>{};
        QTest::newRow("minimised") << QList{with(onB, [](auto& w) { w.hidden = true; })} << 0 << QSet<quint32>{};
        QTest::newRow("on another desktop") << QList{with(onB, [](auto& w) { w.desktop = 1; })} << 0 << QSet<quint32>{};
        QTest::newRow("sticky") << QList{with(onB, [](auto& w) { w.desktop = ClientWindowState::allDesktops; })} << 2
                                << QSet<quint32>{displayB};
        QTest::newRow("no desktop given") << QList{with(onB, [](auto& w) { w.desktop.reset(); })} << 3
                                          << QSet<quint32>{displayB};
        QTest::newRow("current desktop unknown") << QList{with(onB, [](auto& w) { w.desktop = 5; })} << -1
                                                 << QSet<quint32>{displayB};
        QTest::newRow("plain window as large as A")
            << QList{with(onB, [](auto& w) {
                   w.maximizedVertically = w.maximizedHorizontally = false;
                   // Covers x -10 to 1929 and y -10 to 1089, so A lies wholly inside; the 10
                   // columns on B do not hide B.
                   w.geometry = QRect(-10, -10, 1940, 1100);
               })}
            << 0 << QSet<quint32>{displayA};
        QTest::newRow("plain window spanning both")
            << QList{with(onB, [](auto& w) {
                   w.maximizedVertically = w.maximizedHorizontally = false;
                   w.geometry = QRect(0, 0, 3840, 1080);
               })}
            << 0 << QSet<quint32>{displayA, displayB};
        QTest::newRow("plain window almost covering B")
            << QList{with(onB, [](auto& w) {
                   w.maximizedVertically = w.maximizedHorizontally = false;
                   // Only the row y = 0 of B stays bare, and that is enough to keep it visible.
                   w.geometry = QRect(1920, 1, 1920, 1079);
               })}
            << 0 << QSet<quint32>{};
        QTest::newRow("another desktop program's desktop window")
            << QList{with(onB, [](auto& w) {
                   // The maximised flags are still set and the rectangle covers both displays, so
                   // this flag has to outweigh both.
                   w.desktopOrDock = true;
                   w.geometry = QRect(0, 0, 3840, 1080);
               })}
            << 0 << QSet<quint32>{};
        QTest::newRow("the wallpaper window itself")
            << QList{with(onB, [](auto& w) { w.window = wallpaperWindow; })} << 0 << QSet<quint32>{};
        // The displays end at x = 3839. A maximised window beyond them is not assigned to the
        // nearest one.
        QTest::newRow("maximised outside every display")
            << QList{with(onB, [](auto& w) { w.geometry = QRect(5000, 0, 800, 600); })} << 0 << QSet<quint32>{};
        QTest::newRow("one hidden, one visible on the other display")
            << QList{with(onB, [](auto& w) { w.hidden = true; }),
                     with(onB, [](auto& w) { w.geometry = QRect(0, 22, 1920, 1058); })}
            << 0 << QSet<quint32>{displayA};
    }

    void occludedDisplays()
    {
        QFETCH(QList<ClientWindowState>, windows);
        QFETCH(int, currentDesktop);
        QFETCH(QSet<quint32>, expected);
        // The table's -1 becomes an empty optional, with which a window on desktop 5 still counts.
        const std::optional<quint32> desktop = currentDesktop < 0 ? std::nullopt : std::optional<quint32>(currentDesktop);
        QCOMPARE(OcclusionRule::occludedDisplays(windows, twoDisplays, desktop, {wallpaperWindow}), expected);
    }
};

QTEST_GUILESS_MAIN(tst_OcclusionRule)
#include "tst_OcclusionRule.moc"
