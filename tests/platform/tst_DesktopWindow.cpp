/*
 * Checks DesktopWindow from the outside with X11 tools: xprop reads window properties and
 * stacking, xwininfo the geometry, and xdotool clicks and asks for a raise. A probe window first
 * waits until the window manager is ready. Then every test gets a new desktop window on monitor B
 * and an active ordinary window on monitor A, and cleanup() destroys both. The window manager and
 * the X server act asynchronously, so checks that depend on them retry or wait first.
 */
#include "platform/window/DesktopWindow.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

// Runs under Xvfb with monitors "A 1920x1080+0+0" and "B 1920x1080+1920+0" and openbox.
namespace {

// Counts the presses that reach it, so a test can tell a click that arrived from one that did not.
class CountingWindow : public QRasterWindow
{
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkGray); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A program that does not start, takes over 10 seconds or exits with an error yields a text in
// angle brackets with its error output, which QVERIFY2 can then print.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString windowProperty(WId window, const QString& property)
{
    return run("xprop", {"-id", QString::number(window), property});
}

// Bottom to top, as the window manager keeps it.
QList<WId> stackingOrder()
{
    QList<WId> windows;
    static const QRegularExpression hexId("0x[0-9a-fA-F]+");
    const QString list = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    // Each id is printed like 0x1400003; base 16 accepts the 0x prefix, so the whole match can be
    // converted.
    for (auto it = hexId.globalMatch(list); it.hasNext();)
        windows.append(it.next().captured().toULongLong(nullptr, 16));
    return windows;
}

// Asks the X server rather than Qt, whose own idea of the geometry could differ from where the
// window really is.
QRect nativeGeometry(WId window)
{
    const QString info = run("xwininfo", {"-id", QString::number(window)});
    auto number = [&](const QString& label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) + ":\\s+(-?\\d+)");
        // A label that is not found captures nothing and gives 0, so a failed xwininfo run ends in
        // an empty rectangle.
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

// Returns null when no monitor has that name; callers that use the result must be sure it exists.
QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

void click(const QPoint& globalPosition)
{
    run("xdotool", {"mousemove", QString::number(globalPosition.x()), QString::number(globalPosition.y()),
                    "click", "1"});
    // Runs the event loop so that the press can be delivered. For a window that should get none,
    // it also gives a wrong press time to show up.
    QTest::qWait(300);
}

} // namespace

class tst_DesktopWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void isDesktopTypeOnEveryDesktop();
    void staysBelowAndIgnoresClicks();
    void coversTheGivenScreenRect();

private:
    std::unique_ptr<CountingWindow> m_desktop;
    std::unique_ptr<CountingWindow> m_normal;
};

// A freshly started openbox announces itself before it is ready and may drop a window mapped in
// between: map a probe until the window manager lists it.
void tst_DesktopWindow::initTestCase()
{
    QRasterWindow probe;
    probe.resize(100, 100);
    // Hexadecimal, because xprop prints window ids that way.
    const QString probeId = QString::number(probe.winId(), 16);
    for (int attempt = 0; attempt < 20; ++attempt) {
        probe.show();
        // Each of the 20 attempts polls for about half a second before the probe is mapped again.
        QDeadlineTimer deadline(500);
        while (!deadline.hasExpired() && !run("xprop", {"-root", "_NET_CLIENT_LIST"}).contains(probeId))
            QTest::qWait(50);
        if (run("xprop", {"-root", "_NET_CLIENT_LIST"}).contains(probeId))
            return;
        // Hiding the probe makes the next show() a new map request, which the window manager may
        // now accept.
        probe.hide();
        QTest::qWait(50);
    }
    QFAIL("openbox manages no window");
}

void tst_DesktopWindow::init()
{
    QScreen* a = screenNamed("A");
    QScreen* b = screenNamed("B");
    QVERIFY(a && b);

    m_desktop = std::make_unique<CountingWindow>();
    DesktopWindow::configure(m_desktop.get());
    // Configured and placed before show(), so the window is already set up when it is first
    // mapped.
    DesktopWindow::placeOn(m_desktop.get(), b, b->geometry());
    m_desktop->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desktop.get(), 60000));

    // An ordinary window shown later, on the other monitor, that the window manager may stack and focus.
    m_normal = std::make_unique<CountingWindow>();
    m_normal->setScreen(a);
    m_normal->setGeometry(QRect(a->geometry().topLeft() + QPoint(100, 100), QSize(400, 300)));
    m_normal->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_normal.get(), 60000));
    // The ordinary window must hold the focus first; otherwise a desktop window that stays
    // inactive after a click would prove little.
    m_normal->requestActivate();
    QTRY_VERIFY(m_normal->isActive());
}

void tst_DesktopWindow::cleanup()
{
    m_normal.reset();
    m_desktop.reset();
}

void tst_DesktopWindow::isDesktopTypeOnEveryDesktop()
{
    // openbox has no sticky state and drops it on map; other window managers read it from the unmapped window.
    CountingWindow unmapped;
    DesktopWindow::configure(&unmapped);
    // winId() creates the native window without showing it, so these are the states as requested,
    // before a window manager has touched them.
    const QString requestedStates = windowProperty(unmapped.winId(), "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        QVERIFY2(requestedStates.contains(state), qPrintable(requestedStates));

    const WId id = m_desktop->winId();
    QVERIFY(windowProperty(id, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_DESKTOP"));
    const QString states = windowProperty(id, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"})
        QVERIFY2(states.contains(state), qPrintable(states));
    // 4294967295 is 0xFFFFFFFF, the value that stands for all desktops in _NET_WM_DESKTOP.
    QVERIFY2(windowProperty(id, "_NET_WM_DESKTOP").contains("4294967295"),
             qPrintable(windowProperty(id, "_NET_WM_DESKTOP")));
    QVERIFY(!m_desktop->format().hasAlpha());
}

void tst_DesktopWindow::staysBelowAndIgnoresClicks()
{
    const WId id = m_desktop->winId();
    // Until both windows are listed, the first entry says nothing about which one is lower.
    QTRY_VERIFY(stackingOrder().size() >= 2);
    QCOMPARE(stackingOrder().first(), id);

    // The ordinary window takes a click, so clicks do arrive.
    click(m_normal->geometry().center());
    QTRY_COMPARE(m_normal->presses, 1);

    // On monitor B this is 2879,539, well clear of the ordinary window on A.
    click(m_desktop->geometry().center());
    QCOMPARE(m_desktop->presses, 0);
    QVERIFY(!m_desktop->isActive());
    QCOMPARE(stackingOrder().first(), id);
    QVERIFY(!run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}).contains(QString::number(id, 16)));

    // Asking the window manager to raise it changes nothing either.
    run("xdotool", {"windowraise", QString::number(id)});
    // The raise is handled asynchronously; comparing at once could pass before it had any effect.
    QTest::qWait(200);
    QCOMPARE(stackingOrder().first(), id);
}

void tst_DesktopWindow::coversTheGivenScreenRect()
{
    const WId id = m_desktop->winId();
    QTRY_COMPARE(nativeGeometry(id), screenNamed("B")->geometry());
    // The window's reported geometry must agree with what the X server says.
    QCOMPARE(DesktopWindow::actualGeometry(m_desktop.get()), screenNamed("B")->geometry());

    QScreen* a = screenNamed("A");
    // Moves a window that is already shown. The monitors are equally large, so only the position,
    // from 1920,0 to 0,0, reveals the move.
    DesktopWindow::placeOn(m_desktop.get(), a, a->geometry());
    QTRY_COMPARE(nativeGeometry(id), a->geometry());
    QCOMPARE(DesktopWindow::actualGeometry(m_desktop.get()), a->geometry());
    QCOMPARE(m_desktop->screen(), a);
}

QTEST_MAIN(tst_DesktopWindow)
#include "tst_DesktopWindow.moc"
