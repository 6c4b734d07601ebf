// The tray icon as a tray host drives it: a StatusNotifierWatcher mock on the private session bus,
// the item's Activate and ContextMenu methods called over D-Bus, the account signed in and out
// against the identity service's emulator (scripts/peers start) with the session in gnome-keyring.
// Runs under Xvfb with monitors "A 1920x1080+0+0" and "B 1920x1080+1920+0" and openbox.
#include "account/AuthManager.h"
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPresenter.h"
#include "platform/net/HttpClient.h"
#include "platform/system/SystemMonitorApp.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/DBusMenuLayout.h"
#include "support/AuthEmulatorProbe.h"
#include "support/AwaitTask.h"
#include "support/EngineFixture.h"
#include "support/FakeFloatingPanel.h"
#include "support/GnomeKeyring.h"
#include "support/IdleCatalog.h"
#include "support/ScreenTools.h"
#include "support/StatusNotifierWatcherMock.h"
#include "support/TestMedia.h"
#include "telemetry/PerformanceMonitor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

namespace {

// Watches for the application's own popup menu and closes it, counting what opened; it runs inside
// the menu's event loop, so the test itself is blocked until the menu has closed.
class MenuCloser : public QObject
{
public:
    int opened = 0;
    // A replacement must see to it that the menu closes, itself or through a click, because the
    // test's own code does not go on until then.
    std::function<void(QMenu&)> onOpen = [](QMenu& menu) { menu.close(); };

    MenuCloser()
    {
        // Polling works here because a timer also fires inside the menu's own event loop, where
        // the test function cannot act.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu == m_last)
                return;
            // Remembered before onOpen runs: a callback that waits turns the event loop, the timer
            // ticks again during that wait, and without this the same menu would be counted and
            // handled a second time.
            m_last = menu;
            ++opened;
            onOpen(*menu);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    // Becomes null when the menu is deleted, so a new menu that happens to get the same address is
    // still counted.
    QPointer<QMenu> m_last;
};

} // namespace

class tst_StatusItem : public QObject
{
    Q_OBJECT

    QString m_host = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    GnomeKeyring m_keyring;
    StatusNotifierWatcherMock m_watcher;
    HttpClient m_http;
    const QString m_email = QStringLiteral("tray-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString m_password = QStringLiteral("correct-horse-7");

    std::unique_ptr<AuthManager> m_auth;
    EngineFixture m_engineFixture;
    IdleCatalog m_catalog;
    // The delegate's clock, standing still unless a case moves it. The guard against the click
    // that closed a menu depends on it, so the cases that open the popup move it on by five
    // seconds at their end.
    QDateTime m_now{QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc()};
    // Declared after the account, engine parts and catalog it works with, so it is destroyed
    // before them.
    std::unique_ptr<AppDelegate> m_delegate;
    QString m_item; // the tray item's bus name

    // Calls the tray item like a host does, without waiting: the answer may take a menu's lifetime.
    void callItem(const QString& method)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << 10 << 10;
        // Waiting here would block this process, which is also the one that has to answer.
        m_watcher.connection().asyncCall(call);
    }

    // Returns the pending call, for the caller to wait on with the event loop running, because the
    // menu answers from this same process.
    QDBusPendingCall callMenu(const QString& method, const QVariantList& arguments)
    {
        return DBusMenuLayout::call(m_watcher.connection(), m_item, method, arguments);
    }

    ModalPresenter& presenter() { return *m_delegate->modalPresenter(); }
    DockController& dock() { return *m_delegate->dockController(); }

private slots:
    void initTestCase()
    {
        const QString unreachable = authEmulatorUnreachable(m_host);
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable));
        QString problem = m_keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The watcher has to be on the bus before the status item is installed: the icon registers
        // with it, and Qt reports a tray as available because of it.
        problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QString base = QStringLiteral("http://%1/").arg(m_host);
        m_auth = std::make_unique<AuthManager>(
            IdentityClient::Configuration{base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                          AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                          "http://localhost"},
            m_http);
        awaitTask(m_auth->createAccount(m_email, m_password));
        m_auth->signOut();

        m_engineFixture.screens->setScreens(EngineFixture::twoDisplays(1, 2), 1);
        AppDelegate::Dependencies deps;
        deps.screens = m_engineFixture.screens.get();
        deps.defaults = m_engineFixture.defaults.get();
        deps.assignments = m_engineFixture.assignments.get();
        deps.auth = [this]() -> AuthManager& { return *m_auth; };
        deps.now = [this] { return m_now; };
        m_delegate = std::make_unique<AppDelegate>(deps);
        auto engine = std::make_unique<WallpaperEngine>(m_engineFixture.dependencies());
        // Taken before the move: ownership of the engine passes to the delegate, but the object
        // stays where it is, so the dock controller can use this reference.
        WallpaperEngine& engineRef = *engine;
        AppDelegateTestAccess::adopt(*m_delegate, std::move(engine), &m_catalog.catalog);
        ModalPresenter::Dependencies presenterDeps;
        presenterDeps.screens = m_engineFixture.screens.get();
        presenterDeps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        AppDelegateTestAccess::adoptShell(
            *m_delegate,
            std::make_unique<DockController>(engineRef, m_catalog.catalog, nullptr, nullptr, m_engineFixture.defaults.get()),
            std::make_unique<ModalPresenter>(presenterDeps));
        // Comes after the engine, dock and presenter have been handed over, since clicks on the
        // item lead to the dock and the login.
        AppDelegateTestAccess::installStatusItem(*m_delegate);

        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        // Registration arrives over the bus, after the event loop has turned; it brings the name
        // that the cases need for their calls.
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.registeredItems().isEmpty(), 20000);
        m_item = m_watcher.registeredItems().last();
    }

    // A host that reads only the icon's name finds a picture under it, as hosts look names up:
    // the item's theme path, then the user's and the system's icon folders, in hicolor's sizes.
    // The pictures stay for hosts that read them.
    void iconIsFoundByName()
    {
        // Asked without blocking: this process answers the call.
        const auto property = [this](const QString& name) {
            QDBusMessage get = QDBusMessage::createMethodCall(m_item, QStringLiteral("/StatusNotifierItem"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierItem") << name;
            QDBusPendingCall pending = m_watcher.connection().asyncCall(get);
            // Runs the event loop until the answer is there. After 20 seconds without one an
            // invalid value is returned, which the callers read as an empty string.
            if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 20000))
                return QVariant();
            return pending.reply().arguments().value(0).value<QDBusVariant>().variant();
        };
        QString iconName;
        QTRY_VERIFY_WITH_TIMEOUT(!(iconName = property(QStringLiteral("IconName")).toString()).isEmpty(), 20000);
        // A slash would mean a file path, which a host looking for a name in a theme cannot use.
        QVERIFY2(!iconName.contains(QLatin1Char('/')), qPrintable(iconName));

        QStringList folders;
        const QString themePath = property(QStringLiteral("IconThemePath")).toString();
        if (!themePath.isEmpty())
            folders << themePath;
        folders << qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share") + "/icons";
        for (const QString& data : qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':'))
            folders << data + "/icons";
        for (int size : {16, 22, 24, 32, 48}) {
            QString found;
            for (const QString& folder : folders) {
                // Both places of %2 take the size: 16 gives hicolor/16x16/apps/ and then the
                // icon's name.
                const QString file = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(folder).arg(size).arg(iconName);
                if (QFileInfo(file).isFile()) {
                    found = file;
                    break;
                }
            }
            QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no %1 px picture named %2").arg(size).arg(iconName)));
            const QImage picture(found);
            QCOMPARE(picture.size(), QSize(size, size));
            // The symbol is drawn on it.
            int drawn = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    drawn += picture.pixelColor(x, y).alpha() > 128 ? 1 : 0;
            }
            // At least two rows' worth of pixels must be more than half opaque: 32 of 256 at 16
            // pixels, 96 of 2304 at 48. A fully transparent picture of the right size fails here.
            QVERIFY2(drawn >= size * 2, qPrintable(QString::number(drawn)));
        }

        const QDBusArgument pixmaps = property(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        int count = 0;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> bytes;
            pixmaps.endStructure();
            // Four bytes for each pixel, so a 22 by 22 picture has 1936.
            QCOMPARE(bytes.size(), width * height * 4);
            ++count;
        }
        pixmaps.endArray();
        QVERIFY(count > 0);
    }

    // Relies on the sign-out in initTestCase and on running before
    // leftClickSignedInTogglesTheDock, which signs in and leaves the account signed in for the
    // cases after it.
    void leftClickSignedOutAsksForASignIn()
    {
        QVERIFY(!m_auth->isSignedIn());
        callItem(QStringLiteral("Activate"));
        QTRY_VERIFY_WITH_TIMEOUT(presenter().loginShown(), 20000);
        QVERIFY(!dock().isShown());
    }

    void leftClickSignedInTogglesTheDock()
    {
        awaitTask(m_auth->signIn(m_email, m_password));
        QVERIFY(m_auth->isSignedIn());
        // The case assumes no state: the first click must flip it and the second bring it back.
        // Restoring it matters later, as exportedMenuCarriesTheSameItems expects the title "Show
        // Dock".
        const bool shownBefore = dock().isShown();
        callItem(QStringLiteral("Activate"));
        QTRY_COMPARE_WITH_TIMEOUT(dock().isShown(), !shownBefore, 20000);
        callItem(QStringLiteral("Activate"));
        QTRY_COMPARE_WITH_TIMEOUT(dock().isShown(), shownBefore, 20000);
    }

    void rightClickOpensTheMenuButNotTheClickThatClosedIt()
    {
        MenuCloser closer;
        callItem(QStringLiteral("ContextMenu"));
        QTRY_COMPARE_WITH_TIMEOUT(closer.opened, 1, 20000);
        QTRY_VERIFY(!m_delegate->currentContextMenu());

        // The same moment as the close: swallowed, and the guard is used up.
        QSignalSpy activations(m_delegate->statusItem(), &QSystemTrayIcon::activated);
        callItem(QStringLiteral("ContextMenu"));
        // The signal shows that the click has reached the application. Without waiting for it, the
        // count below would pass just because the call was still on its way.
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 20000);
        QCOMPARE(closer.opened, 1);

        // The clock has not moved, yet this click opens a menu: the guard swallows one click and
        // no more.
        callItem(QStringLiteral("ContextMenu"));
        QTRY_COMPARE_WITH_TIMEOUT(closer.opened, 2, 20000);
        // Moves past the guard, so that the next case's first click is not taken for the one that
        // closed this menu.
        m_now = m_now.addSecs(5);
    }

    void controlClickOpensTheMenu()
    {
        MenuCloser closer;
        // The bus call carries no modifier keys, so the key is really pressed on the X server,
        // where the modifier state is read.
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl")});
        // The press takes a moment to arrive; a click sent sooner would count as a plain one and
        // toggle the dock.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier), 10000);
        const bool shownBefore = dock().isShown();
        callItem(QStringLiteral("Activate"));
        QTRY_COMPARE_WITH_TIMEOUT(closer.opened, 1, 20000);
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl")});
        QCOMPARE(dock().isShown(), shownBefore);
        m_now = m_now.addSecs(5);
    }

    void explainerClosesTheMenuFirst()
    {
        std::optional<bool> menuOpenWhenAlerted;
        connect(&presenter(), &ModalPresenter::alertChanged, this, [&] {
            // Notes the first alert at the moment it appears; looking later would not tell whether
            // the menu closed before or after it.
            if (presenter().hasAlert() && !menuOpenWhenAlerted)
                menuOpenWhenAlerted = m_delegate->currentContextMenu() && m_delegate->currentContextMenu()->isVisible();
        });
        MenuCloser closer;
        // Does not close the menu itself: the click on the info button has to do it, and that is
        // what the case checks.
        closer.onOpen = [](QMenu& menu) {
            // A picture of the open menu, for people to look at.
            QVERIFY(QTest::qWaitForWindowExposed(&menu, 60000));
            QTest::qWait(300);
            ScreenTools::monitorShot(menu.screen()->geometry().x(), QStringLiteral("status-menu"));
            auto* info = menu.findChild<QToolButton*>(QStringLiteral("performanceInfo"));
            QVERIFY(info);
            info->click();
        };
        callItem(QStringLiteral("ContextMenu"));
        QTRY_VERIFY_WITH_TIMEOUT(menuOpenWhenAlerted.has_value(), 20000);
        // False covers a menu already gone as well as one that still exists but is hidden.
        QCOMPARE(*menuOpenWhenAlerted, false);
        QCOMPARE(presenter().alert()->title, QStringLiteral("About These Numbers"));
        QCOMPARE(presenter().alert()->icon, QStringLiteral("info.circle"));
        QVERIFY(presenter().alert()->detailed);
        QCOMPARE(presenter().alert()->primaryLabel, QStringLiteral("OK"));
        // The second button only where a system monitor can be started.
        QCOMPARE(presenter().alert()->secondaryLabel.has_value(), !SystemMonitorApp::find().isEmpty());
        QVERIFY(presenter().alert()->message.contains(QStringLiteral("This computer has ")));
        m_now = m_now.addSecs(5);
    }

    void menuShowsTheFiguresWhileOpen()
    {
        PerformanceMonitor& monitor = m_delegate->perfMonitor();
        std::optional<bool> sampling;
        QStringList shown;
        MenuCloser closer;
        // The findings are just stored here and compared once the menu has closed, since a failed
        // check would return before menu.close() is reached.
        closer.onOpen = [&](QMenu& menu) {
            // Closed whatever it shows: the test waits inside the menu's event loop.
            QTest::qWaitForWindowExposed(&menu, 60000);
            sampling = monitor.isStarted();
            if (const QLabel* title = menu.findChild<QLabel*>(QStringLiteral("performanceTitle")))
                shown << title->text();
            for (const QLabel* label : menu.findChildren<QLabel*>(QStringLiteral("performanceLabel"))) {
                if (label->isVisible())
                    shown << label->text();
            }
            menu.close();
        };
        callItem(QStringLiteral("ContextMenu"));
        QTRY_COMPARE_WITH_TIMEOUT(closer.opened, 1, 20000);
        QTRY_VERIFY(!m_delegate->currentContextMenu());
        QCOMPARE(sampling, std::optional<bool>(true));
        // Together with the value noted while it was open, this shows that sampling lasts as long
        // as the menu does.
        QVERIFY(!monitor.isStarted());
        QCOMPARE(shown.value(0), QStringLiteral("TAVRO PERFORMANCE"));
        QVERIFY2(shown.contains(QStringLiteral("CPU")) && shown.contains(QStringLiteral("MEMORY")), qPrintable(shown.join(',')));
        m_now = m_now.addSecs(5);
    }

    void exportedMenuCarriesTheSameItems()
    {
        // A host that draws the menu itself reads it from /MenuBar after telling it that it opens.
        QDBusPendingCall shown = callMenu(QStringLiteral("AboutToShow"), {0});
        QTRY_VERIFY_WITH_TIMEOUT(shown.isFinished(), 20000);
        QVERIFY(m_delegate->perfMonitor().isStarted());
        // Asks from the root, item 0, with depth -1 for no limit on the submenu levels, and for
        // the two properties named.
        QDBusPendingCall reply =
            callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList{QStringLiteral("label"), QStringLiteral("visible")}});
        QTRY_VERIFY_WITH_TIMEOUT(reply.isFinished(), 20000);
        QVERIFY2(!reply.isError(), qPrintable(reply.error().message()));

        // What the host draws: the figures are text lines among the items.
        QStringList titles;
        QStringList figures;
        for (const QString& label : DBusMenuLayout::visibleLabels(reply.reply().arguments().at(1).value<QDBusArgument>())) {
            // A figure has a middle dot between two double spaces, such as "CPU  ·  12%"; its
            // first word is the name, here "CPU".
            if (label.contains(QStringLiteral("  \u00b7  ")))
                figures << label.section(QLatin1Char(' '), 0, 0);
            else
                titles << label;
        }
        // The list is exact in order and content, with the submenu's Left to Bottom following Dock
        // Position in one flat list.
        QCOMPARE(titles, (QStringList{"TAVRO", "TAVRO PERFORMANCE", "About these numbers\u2026", "Show Dock",
                                      "Dock Position", "Left", "Right", "Top", "Bottom", "Settings\u2026",
                                      "Check for Updates\u2026", "About TAVRO", "Quit TAVRO"}));
        QCOMPARE(figures.first(), QStringLiteral("CPU"));
        QCOMPARE(figures.last(), QStringLiteral("MEMORY"));

        // The host says the menu closed: sampling stops.
        QDBusPendingCall closed = callMenu(QStringLiteral("Event"),
                                           {0, QStringLiteral("closed"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), 20000);
        // AboutToShow started the sampling, and with no popup of the application itself open, this
        // event is what ends it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->perfMonitor().isStarted(), 20000);
    }

    void settingsWindowIsOneWindow()
    {
        m_delegate->showSettingsWindow();
        // Kept to compare by address: a second opening must show this window, not make another.
        QWindow* first = m_delegate->settingsWindow();
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowExposed(first, 60000));
        QCOMPARE(first->size(), QSize(620, 660));
        ScreenTools::monitorShot(first->screen()->geometry().x(), QStringLiteral("settings-window-from-delegate"));
        m_delegate->showSettingsWindow();
        QCOMPARE(m_delegate->settingsWindow(), first);
        QVERIFY(first->isVisible());

        // A sign-out closes it this way; the next opening shows the same window.
        m_delegate->closeSettingsWindow();
        // Closing hides the window and keeps the object, so the pointer can be compared again
        // after the reopening below.
        QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), 20000);
        m_delegate->showSettingsWindow();
        QCOMPARE(m_delegate->settingsWindow(), first);
        QTRY_VERIFY(first->isVisible());
        m_delegate->closeSettingsWindow();
    }
};

QTEST_MAIN(tst_StatusItem)
#include "tst_StatusItem.moc"
