// The settings window and the taskbar switch on a real X server with openbox. Runs under Xvfb with
// monitors "A 1920x1080+0+0" and "*B 1920x1080+1920+0" (B is the main display).
#include "modals/SettingsViewModel.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/UserDefaults.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "platform/window/TaskbarPresence.h"
#include "shell/AboutBox.h"
#include "shell/AppDelegate.h"
#include "shell/SettingsWindow.h"
#include "support/ScreenTools.h"

#include "BuildConfig.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

QString toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString netWmState(const QWindow& window)
{
    return toolOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                                QStringLiteral("_NET_WM_STATE")});
}

bool outOfTaskbar(const QWindow& window)
{
    const QString states = netWmState(window);
    return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))
           && states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"));
}

bool inTaskbar(const QWindow& window)
{
    const QString states = netWmState(window);
    return !states.contains(QStringLiteral("SKIP_TASKBAR")) && !states.contains(QStringLiteral("SKIP_PAGER"));
}

// The WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

WId activeWindow()
{
    return toolOutput(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong();
}

// Waits until the window manager names `window` as the active window on two reads in a row, and
// answers the last window it named. While a window maps, the window manager's own focus fallback
// can briefly name another one; reading once per poll keeps that from failing a check that had
// already passed.
WId activeWindowOnceItIs(WId window)
{
    WId seen = 0;
    int agreeing = 0;
    QTest::qWaitFor(
        [&] {
            seen = activeWindow();
            agreeing = seen == window ? agreeing + 1 : 0;
            return agreeing == 2;
        },
        60000);
    return seen;
}

// The window manager's frame around the window: left, right, top, bottom.
QString frameExtents(const QWindow& window)
{
    return toolOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                                QStringLiteral("_NET_FRAME_EXTENTS")});
}

std::unique_ptr<QRasterWindow> ordinaryWindow(const QString& title, const QRect& frame)
{
    auto window = std::make_unique<QRasterWindow>();
    window->setTitle(title);
    window->setGeometry(frame);
    return window;
}

} // namespace

class TestWindowsPolicy : public QObject
{
    Q_OBJECT

    std::unique_ptr<QRasterWindow> m_early;

    // Items made by a repeater are visual children only.
    static QQuickItem* visualChild(QQuickItem* root, const QString& name)
    {
        for (QQuickItem* item : root->childItems()) {
            if (item->objectName() == name)
                return item;
            if (QQuickItem* found = visualChild(item, name))
                return found;
        }
        return nullptr;
    }

    std::unique_ptr<SettingsWindow> makeSettings(SettingsViewModel& model)
    {
        return std::make_unique<SettingsWindow>(QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Modals/SettingsView.qml")),
                                                QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM)");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_early = ordinaryWindow(QStringLiteral("open before the switch"), QRect(100, 100, 400, 300));
        m_early->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_early.get(), 60000));
    }

    void taskbar_data()
    {
        QTest::addColumn<QVariant>("hideDockIcon"); // invalid: never set
        QTest::addColumn<bool>("hidden");
        // In this order: each row starts from what the one before left.
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }

    void taskbar()
    {
        QFETCH(QVariant, hideDockIcon);
        QFETCH(bool, hidden);
        if (hideDockIcon.isValid())
            UserDefaults::standard().setValue(QStringLiteral("hideDockIcon"), hideDockIcon.toBool());
        else
            UserDefaults::standard().remove(QStringLiteral("hideDockIcon"));
        QSignalSpy applied(&AppNotifications::shared(), &AppNotifications::tavroActivationPolicyChanged);
        AppDelegate::applyDockIconPreference();
        QCOMPARE(applied.count(), 1);

        // A window open before, a window shown after and the same one shown again.
        const auto matches = [&](const QWindow& window) { return hidden ? outOfTaskbar(window) : inTaskbar(window); };
        QTRY_VERIFY_WITH_TIMEOUT(matches(*m_early), 60000);
        auto later = ordinaryWindow(QStringLiteral("shown after the switch"), QRect(600, 100, 400, 300));
        later->show();
        QVERIFY(QTest::qWaitForWindowExposed(later.get(), 60000));
        QTRY_VERIFY_WITH_TIMEOUT(matches(*later), 60000);
        later->hide();
        later->show();
        QVERIFY(QTest::qWaitForWindowExposed(later.get(), 60000));
        QTRY_VERIFY_WITH_TIMEOUT(matches(*later), 60000);
    }

    void panelsStayOutOfTheTaskbar()
    {
        UserDefaults::standard().setValue(QStringLiteral("hideDockIcon"), false);
        AppDelegate::applyDockIconPreference();
        QRasterWindow tool;
        tool.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        QVERIFY(!TaskbarPresence::isOrdinary(tool));
        QRasterWindow desktop;
        desktop.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        QVERIFY(!TaskbarPresence::isOrdinary(desktop));
        QVERIFY(TaskbarPresence::isOrdinary(*m_early));
    }

    void aboutDialog()
    {
        QMessageBox& about = AboutBox::show();
        QVERIFY(QTest::qWaitForWindowExposed(&about, 60000));
        QCOMPARE(about.windowTitle(), QStringLiteral("About TAVRO"));
        QVERIFY(about.text().contains(QStringLiteral("TAVRO")));
        QVERIFY(about.informativeText().contains(QStringLiteral("4K live wallpapers for your desktop.")));
        QVERIFY(about.informativeText().contains(QString::fromUtf8(BuildConfig::webServerURL)));
        // The version and build, as Settings shows the version.
        QVERIFY(about.text().contains(QStringLiteral("Version %1 (build %2)")
                                          .arg(QString::fromUtf8(BuildConfig::appVersion), QString::fromUtf8(BuildConfig::buildNumber))));
        QCOMPARE(activeWindowOnceItIs(about.winId()), about.winId());
        // On the main display (B), centred.
        const QRect main = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT((about.frameGeometry().center() - main.center()).manhattanLength() <= 40, 60000);
        // The secondary text on the dark surface reads at the design tokens' contrast (4.5:1 at least).
        const QColor surface = about.palette().color(QPalette::Window);
        const QRegularExpression secondaryColour(QStringLiteral("color:(#[0-9a-f]{6})"));
        const QColor secondary(secondaryColour.match(about.informativeText()).captured(1));
        QVERIFY(secondary.isValid());
        QVERIFY2(contrast(secondary, surface) >= 4.5, qPrintable(QString::number(contrast(secondary, surface))));
        QVERIFY(contrast(about.palette().color(QPalette::WindowText), surface) >= 7);
        ScreenTools::monitorShot(about.screen()->geometry().x(), QStringLiteral("about-dialog"));
        // One at a time.
        QCOMPARE(&AboutBox::show(), &about);
        about.accept();
    }

    // The corners show the window beneath rather than black squares: without a compositor the
    // window is cut to its rounded background, with one they are see-through.
    void settingsCornersShowWhatLiesBeneath()
    {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
        SettingsViewModel::Dependencies deps;
        deps.defaults = &defaults;
        SettingsViewModel model(deps);
        auto settings = makeSettings(model);
        const QColor lime(0, 255, 0);
        QQuickWindow beneath;
        beneath.setFlags(Qt::FramelessWindowHint);
        beneath.setColor(lime);
        beneath.setGeometry(settings->geometry());
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, 60000));
        settings->present();
        QVERIFY(QTest::qWaitForWindowExposed(settings.get(), 60000));
        QCOMPARE(activeWindowOnceItIs(settings->winId()), settings->winId());

        const qreal ratio = settings->devicePixelRatio();
        const QRectF whole(QPointF(0, 0), QSizeF(settings->size()));
        // Two points in from each corner: outside the background's 22-point rounded outline.
        const QList<QPointF> corners{whole.topLeft() + QPointF(2, 2), whole.topRight() + QPointF(-3, 2),
                                     whole.bottomLeft() + QPointF(2, -3), whole.bottomRight() + QPointF(-3, -3)};
        // With a compositor the window draws its whole rectangle, see-through at the corners.
        const bool compositing = DockPanel::compositingActive();
        QTRY_COMPARE_WITH_TIMEOUT(settings->drawnRegion().has_value(), !compositing, 60000);
        if (!compositing) {
            const QRegion drawn = *settings->drawnRegion();
            QVERIFY(drawn.contains((whole.center() * ratio).toPoint()));
            for (const QPointF& corner : corners)
                QVERIFY(!drawn.contains((corner * ratio).toPoint()));
        }

        const QScreen* screen = settings->screen();
        const auto onScreen = [&](const QPointF& point) {
            return ((settings->mapToGlobal(point) - QPointF(screen->geometry().topLeft())) * ratio).toPoint();
        };
        const auto cornersShowLime = [&](const QImage& shot) {
            return std::all_of(corners.begin(), corners.end(),
                               [&](const QPointF& corner) { return ScreenTools::near(shot.pixelColor(onScreen(corner)), lime, 10); });
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = ScreenTools::monitorShot(screen->geometry().x(), QStringLiteral("settings-corners-scale%1%2").arg(ratio).arg(compositing ? QStringLiteral("-composited") : QString())),
                                  cornersShowLime(shot)),
                                 60000);
        // The window itself is drawn.
        QVERIFY(!ScreenTools::near(shot.pixelColor(onScreen(whole.center())), lime, 60));
    }

    void settingsWindow()
    {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
        defaults.setValue(QStringLiteral("pauseOnBattery"), true);
        int closes = 0;
        SettingsViewModel::Dependencies deps;
        deps.defaults = &defaults;
        deps.close = [&closes] { ++closes; };
        SettingsViewModel model(deps);
        auto settings = makeSettings(model);
        QVERIFY(settings->rootObject());
        QCOMPARE(settings->title(), QStringLiteral("TAVRO Settings"));
        settings->present();
        QVERIFY(QTest::qWaitForWindowExposed(settings.get(), 60000));

        // 620 × 660, or the main display's work area where that is smaller (at scale 2), centred on
        // the main display, no frame, in front with the keyboard.
        const QRect main = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("B"));
        const QSize expected = QSize(620, 660).boundedTo(main.size());
        QTRY_COMPARE_WITH_TIMEOUT(settings->geometry().size(), expected, 60000);
        QTRY_VERIFY_WITH_TIMEOUT((settings->geometry().center() - main.center()).manhattanLength() <= 2, 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(main.contains(DesktopWindow::actualGeometry(settings.get())),
                                  qPrintable(QStringLiteral("on screen at %1,%2 %3x%4")
                                                 .arg(DesktopWindow::actualGeometry(settings.get()).x())
                                                 .arg(DesktopWindow::actualGeometry(settings.get()).y())
                                                 .arg(DesktopWindow::actualGeometry(settings.get()).width())
                                                 .arg(DesktopWindow::actualGeometry(settings.get()).height())),
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(frameExtents(*settings), QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"), 60000);
        QCOMPARE(activeWindowOnceItIs(settings->winId()), settings->winId());
        ScreenTools::monitorShot(1920, QStringLiteral("settings-window"));

        // The switches start as stored; a change is kept across a close and a reopening.
        auto* pause = visualChild(settings->rootObject(), QStringLiteral("switchSavePoweronBattery"));
        auto* cap = visualChild(settings->rootObject(), QStringLiteral("switchReduceFrameRate"));
        QVERIFY(pause && cap);
        QCOMPARE(pause->property("checked").toBool(), true);
        QCOMPARE(cap->property("checked").toBool(), false);
        cap->setProperty("checked", true);

        const QPointer<QQuickItem> view = settings->rootObject();
        QVERIFY(!settings->close()); // kept, only hidden
        QTRY_VERIFY(!settings->isVisible());
        QVERIFY(view);

        // Another window takes the front; showing Settings again brings the same window back in front.
        m_early->requestActivate();
        QCOMPARE(activeWindowOnceItIs(m_early->winId()), m_early->winId());
        settings->present();
        QVERIFY(QTest::qWaitForWindowExposed(settings.get(), 60000));
        QCOMPARE(settings->rootObject(), view.data());
        QCOMPARE(cap->property("checked").toBool(), true);
        QCOMPARE(activeWindowOnceItIs(settings->winId()), settings->winId());

        // Escape closes it; the next opening shows it again.
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), 60000);
        settings->present();
        QVERIFY(QTest::qWaitForWindowExposed(settings.get(), 60000));
        QCOMPARE(activeWindowOnceItIs(settings->winId()), settings->winId());

        // The view's close button, on screen, asks the window's owner to close it.
        auto* done = visualChild(settings->rootObject(), QStringLiteral("closeButton"));
        QVERIFY(done);
        const QPoint centre = done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint();
        QVERIFY(settings->geometry().contains(settings->mapToGlobal(centre)));
        QVERIFY(main.contains(settings->mapToGlobal(centre)));
        QTest::mouseClick(settings.get(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 60000);
    }
};

QTEST_MAIN(TestWindowsPolicy)
#include "tst_WindowsPolicy.moc"
