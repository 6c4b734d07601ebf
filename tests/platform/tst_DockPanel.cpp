#include "platform/display/X11Connection.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "platform/window/X11WindowHints.h"
#include "platform/window/XInputClickMonitor.h"
#include "support/PressCounter.h"
#include "support/ScreenTools.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Runs under Xvfb with monitors "A 1920x1080+0+0" and "B 1920x1080+1920+0" and openbox.
namespace {

constexpr int deadline = 60000;

void clickAt(int x, int y, int button = 1)
{
    ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                 QStringLiteral("click"), QString::number(button)});
}

// A panel's content: a part that counts its clicks over an empty area that counts its own.
constexpr char partOverEmptyArea[] = R"(
import QtQuick
Item {
    id: root
    property int emptyAreaClicks: 0
    property int partClicks: 0
    MouseArea { anchors.fill: parent; onClicked: root.emptyAreaClicks++ }
    MouseArea { objectName: "part"; x: 100; width: 200; height: 300; onClicked: root.partClicks++ }
}
)";

QString windowProperty(WId window, const QString& property)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The child of the root window that the X server gives a press at (x, y) to, with the pointer moved
// there: what input shapes and the window manager's frames leave there. 0 when none.
WId windowTakingPressesAt(int x, int y)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                              QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    process.waitForFinished(10000);
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WINDOW=")))
            return WId(line.mid(7).toULongLong());
    }
    return 0;
}

// The child of the root window that holds `window`: the window manager's frame around it, or itself.
WId topLevelOf(WId window)
{
    xcb_connection_t* connection = X11Connection::current();
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr), &free);
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            return window;
        window = tree->parent;
    }
}

// A plain window under a panel's frame that counts the presses reaching it.
struct WindowBeneath
{
    QRasterWindow window;
    PressCounter presses;
    explicit WindowBeneath(const QRect& frame)
    {
        window.installEventFilter(&presses);
        window.setGeometry(frame);
        window.show();
    }
};

} // namespace

// The floating panel on X11: kept above, on every desktop, out of the taskbar, and keyboard focus
// only while it allows it.
class TestDockPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QRasterWindow> m_other;

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM)");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_other = std::make_unique<QRasterWindow>();
        m_other->setTitle(QStringLiteral("another application"));
        m_other->setGeometry(QRect(100, 100, 800, 600));
        m_other->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_other.get(), 60000));
    }

    void floatsOnEveryDesktopOutOfTheTaskbar()
    {
        DockPanel panel(QRect(2000, 100, 400, 300));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 60000));
        QTRY_COMPARE(DesktopWindow::actualGeometry(&panel), QRect(2000, 100, 400, 300));
        QString states;
        QTRY_VERIFY((states = windowProperty(panel.winId(), QStringLiteral("_NET_WM_STATE"))).contains("_NET_WM_STATE_ABOVE"));
        for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(states.contains(QLatin1String(state)), qPrintable(states));
        // On every desktop: the window manager keeps it as desktop "all".
        const QString desktop = windowProperty(panel.winId(), QStringLiteral("_NET_WM_DESKTOP"));
        QVERIFY2(desktop.contains(QStringLiteral("4294967295")), qPrintable(desktop + states));
        // Above an ordinary window that is raised after it.
        m_other->raise();
        m_other->requestActivate();
        QTest::qWait(200);
        QTRY_COMPARE(DockPanel::stackingOrder().value(DockPanel::stackingOrder().size() - 1), quint32(panel.winId()));

        panel.setFrame(QRect(1920, 0, 1920, 1080));
        QTRY_COMPARE(DesktopWindow::actualGeometry(&panel), QRect(1920, 0, 1920, 1080));
        panel.hide();
        QTRY_VERIFY(!panel.isVisible());
        QTRY_VERIFY(!DockPanel::stackingOrder().contains(quint32(panel.winId())));
    }

    void takesTheKeyboardOnlyWhileItAllowsIt()
    {
        DockPanel panel(QRect(2000, 100, 400, 300));
        QVERIFY(!panel.allowsKey());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 60000));
        m_other->requestActivate();
        QTRY_VERIFY(m_other->isActive());

        // Shown and clicked, it leaves the keyboard where it was.
        panel.requestKeyboard();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("2100"), QStringLiteral("200"),
                                                     QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
        QVERIFY(!panel.isActive());
        QVERIFY(m_other->isActive());

        panel.setAllowsKey(true);
        panel.requestKeyboard();
        QTRY_VERIFY(panel.isActive());

        panel.setAllowsKey(false);
        m_other->requestActivate();
        QTRY_VERIFY(m_other->isActive());
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("2100"), QStringLiteral("200"),
                                                     QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
        QVERIFY(!panel.isActive());
    }

    // Clicks beside the input shape reach the window beneath, also once the window manager has put
    // the panel into a fresh frame after a hide.
    void clicksBesideItsInputShapeReachWhatLiesBeneath_data()
    {
        QTest::addColumn<bool>("clickThrough");
        QTest::addColumn<bool>("showAgain");
        QTest::addColumn<bool>("dockType");
        QTest::newRow("input area") << false << false << false;
        QTest::newRow("input area, shown again") << false << true << false;
        QTest::newRow("click-through") << true << false << false;
        QTest::newRow("click-through, shown again") << true << true << false;
        QTest::newRow("click-through dock window, as the dock's scrim") << true << false << true;
    }
    void clicksBesideItsInputShapeReachWhatLiesBeneath()
    {
        QFETCH(bool, clickThrough);
        QFETCH(bool, showAgain);
        QFETCH(bool, dockType);
        const QRect frame(2000, 100, 400, 300);
        WindowBeneath beneath(frame);
        PressCounter& beneathPresses = beneath.presses;
        QVERIFY(QTest::qWaitForWindowExposed(&beneath.window, deadline));

        DockPanel panel(frame);
        PressCounter panelPresses;
        panel.installEventFilter(&panelPresses);
        if (clickThrough)
            panel.setClickThrough(true);
        else
            panel.setInputArea(QRect(200, 0, 200, 300));
        if (dockType)
            X11WindowHints::setDockType(X11Connection::current(), quint32(panel.winId()));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, deadline));
        if (showAgain) {
            panel.hide();
            QTRY_VERIFY_WITH_TIMEOUT(!panel.isExposed(), deadline);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel, deadline));
        }

        if (!clickThrough) {
            clickAt(2300, 250);
            QTRY_COMPARE_WITH_TIMEOUT(panelPresses.presses, 1, deadline);
        }
        // The window manager frames a panel shown again anew, and gives the fresh frame the panel's
        // input shape when it gets to it: until then the frame takes the press.
        QTRY_COMPARE_WITH_TIMEOUT(windowTakingPressesAt(2100, 250), topLevelOf(beneath.window.winId()), deadline);
        clickAt(2100, 250);
        QTRY_COMPARE_WITH_TIMEOUT(beneathPresses.presses, 1, deadline);
        QCOMPARE(panelPresses.presses, clickThrough ? 0 : 1);
    }

    // Without a compositing manager a panel shaped to its content draws and takes clicks only on
    // its parts, so the desktop shows beside them; the area it keeps clear goes to the window
    // beneath even where a part lies.
    void drawsOnlyItsPartsWithoutACompositor()
    {
        const QRect frame(2000, 500, 400, 300);
        WindowBeneath beneath(frame);
        PressCounter& beneathPresses = beneath.presses;
        QVERIFY(QTest::qWaitForWindowExposed(&beneath.window, deadline));

        DockPanel panel(frame);
        PressCounter panelPresses;
        panel.installEventFilter(&panelPresses);
        panel.setShapedToContent(true);
        auto* part = new QQuickItem(panel.contentItem());
        part->setPosition(QPointF(100, 0));
        part->setSize(QSizeF(300, 300));
        panel.addShapePart(part, 0);
        panel.setKeptClear(QRect(300, 0, 100, 300));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, deadline));
        QTRY_COMPARE_WITH_TIMEOUT(panel.drawnRegion().value_or(QRegion()), QRegion(100, 0, 200, 300), deadline);
        QVERIFY(!panel.takesClickAt({2050, 650}) && panel.takesClickAt({2200, 650}) && !panel.takesClickAt({2350, 650}));

        clickAt(2050, 650);
        QTRY_COMPARE_WITH_TIMEOUT(beneathPresses.presses, 1, deadline);
        clickAt(2200, 650);
        QTRY_COMPARE_WITH_TIMEOUT(panelPresses.presses, 1, deadline);
        clickAt(2350, 650);
        QTRY_COMPARE_WITH_TIMEOUT(beneathPresses.presses, 2, deadline);
        QCOMPARE(panelPresses.presses, 1);

        // A part that goes leaves its place to what lies beneath.
        part->setVisible(false);
        panel.update();
        QTRY_COMPARE_WITH_TIMEOUT(panel.drawnRegion().value_or(QRegion(1, 1, 1, 1)), QRegion(), deadline);
    }

    // Without a compositing manager a press on a shaped panel's empty area reaches the desktop;
    // the outside-click monitor gives it to the panel's content instead, as a compositor would
    // have. Presses outside the panel or in the area it keeps clear stay outside clicks. Each case
    // ends with a left press beside the part, which comes after the one under test.
    void pressesBesideItsPartsReachItsEmptyArea_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("besideParts");
        QTest::addColumn<int>("emptyAreaClicks");
        QTest::addColumn<int>("partClicks");
        QTest::addColumn<int>("outsideClicks");
        QTest::newRow("beside the part") << QPoint(2650, 600) << 1 << true << 1 << 0 << 0;
        QTest::newRow("on the part") << QPoint(2800, 650) << 1 << false << 0 << 1 << 0;
        QTest::newRow("beside the part, right button") << QPoint(2650, 600) << 3 << true << 0 << 0 << 0;
        QTest::newRow("in the area kept clear") << QPoint(2650, 750) << 1 << false << 0 << 0 << 1;
        QTest::newRow("outside the panel") << QPoint(3100, 650) << 1 << false << 0 << 0 << 1;
    }
    void pressesBesideItsPartsReachItsEmptyArea()
    {
        QFETCH(QPoint, at);
        QFETCH(int, button);
        QFETCH(bool, besideParts);
        QFETCH(int, emptyAreaClicks);
        QFETCH(int, partClicks);
        QFETCH(int, outsideClicks);
        const QPoint besideThePart(2620, 520);

        DockPanel panel(QRect(2600, 500, 400, 300));
        panel.setShapedToContent(true);
        QQmlComponent component(panel.engine());
        component.setData(partOverEmptyArea, QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto* content = qobject_cast<QQuickItem*>(made.get());
        QVERIFY2(content, qPrintable(component.errorString()));
        content->setParentItem(panel.contentItem());
        content->setSize(QSizeF(400, 300));
        panel.addShapePart(content->findChild<QQuickItem*>(QStringLiteral("part")), 0);
        panel.setKeptClear(QRect(0, 200, 100, 100));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, deadline));
        QTRY_COMPARE_WITH_TIMEOUT(panel.drawnRegion().value_or(QRegion()), QRegion(100, 0, 200, 300), deadline);
        QVERIFY(panel.leavesPressBesidePartsAt(besideThePart));
        QCOMPARE(panel.leavesPressBesidePartsAt(at), besideParts);

        XInputClickMonitor monitor;
        QVERIFY(monitor.isAvailable());
        QSignalSpy outside(&monitor, &OutsideClickMonitor::outsideClick);
        clickAt(at.x(), at.y(), button);
        QTRY_COMPARE_WITH_TIMEOUT(content->property("emptyAreaClicks").toInt() + content->property("partClicks").toInt()
                                      + int(outside.count()),
                                  emptyAreaClicks + partClicks + outsideClicks, deadline);
        clickAt(besideThePart.x(), besideThePart.y());
        QTRY_COMPARE_WITH_TIMEOUT(content->property("emptyAreaClicks").toInt(), emptyAreaClicks + 1, deadline);
        QCOMPARE(content->property("partClicks").toInt(), partClicks);
        QCOMPARE(outside.count(), outsideClicks);
    }

    void compositingIsDetected()
    {
        // run-isolated starts no compositing manager for this test.
        QVERIFY(!DockPanel::compositingActive());
    }
};

QTEST_MAIN(TestDockPanel)
#include "tst_DockPanel.moc"
