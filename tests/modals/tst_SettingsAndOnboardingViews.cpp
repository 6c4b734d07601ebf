// The settings view and the onboarding card used as a person would, under Xvfb with openbox and a
// compositing manager: clicks on the real views, the real autostart entry, the real modal panel.
#include "modals/ModalPanel.h"
#include "modals/ModalPresenter.h"
#include "modals/SettingsViewModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/system/XdgAutostartLoginItem.h"
#include "platform/window/DockPanel.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"
#include "theme/Theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

class tst_SettingsAndOnboardingViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static QQuickItem* child(QQuickItem* root, const char* name) { return QuickItems::find(root, name); }
    static void click(QQuickWindow& window, QQuickItem* item) { QuickItems::click(window, item); }
    static void keepShot(QQuickWindow& window, const QString& name) { QuickItems::keepShot(window, name); }

private slots:
    void initTestCase()
    {
        // Checked here because a failure in initTestCase keeps the tests from running at all, with
        // a message saying which setup is needed.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM)");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void launchAtLoginClicksWriteAndRemoveTheEntry()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("settings.ini")));
        // The entry goes into the user's own autostart folder, while the program path lies in the
        // temporary directory and contains a space, so the entry is written for such a path. The
        // tests never create that program.
        XdgAutostartLoginItem loginItem(XdgAutostartLoginItem::userAutostartFolder(),
                                        m_dir.filePath(QStringLiteral("bin dir/tavro")));
        QStringList calls;
        SettingsViewModel::Dependencies deps;
        // The model works through these pointers, so the login item and the store are declared
        // before it; the window comes later still and is destroyed before the model its QML is
        // bound to.
        deps.loginItems = &loginItem;
        deps.defaults = &defaults;
        deps.accountEmail = [] { return QStringLiteral("a@b.c"); };
        deps.close = [&calls] { calls.append(QStringLiteral("close")); };
        deps.version = QStringLiteral("0.1.0");
        SettingsViewModel model(deps);

        QQuickView window;
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setColor(Qt::transparent);
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        Theme::installInto(*window.engine());
        window.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Modals/SettingsView.qml")));
        // Prints each load error first, since the check after it would report only that the list
        // was not empty.
        for (const QQmlError& error : window.errors()) qWarning() << error.toString();
        QVERIFY(window.errors().isEmpty());
        window.resize(620, 660);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        QQuickItem* root = window.rootObject();
        QQuickItem* launch = child(root, "switchLaunchatLogin");
        QVERIFY(launch);
        QVERIFY(!launch->property("checked").toBool());
        QCOMPARE(child(root, "versionLine")->property("text").toString(), QStringLiteral("TAVRO v0.1.0"));

        click(window, launch);
        // The entry on disk is awaited first, then the service and the switch have to agree with
        // it.
        QTRY_VERIFY(QFile::exists(loginItem.entryPath()));
        QCOMPARE(loginItem.status(), LoginItemService::Status::enabled);
        QVERIFY(launch->property("checked").toBool());
        QTest::qWait(200); // the switch's slide, for the picture
        // Each switch is centred on its row's texts.
        for (const char* name : {"switchLaunchatLogin", "switchSavePoweronBattery", "switchHidefromTaskbar"}) {
            QQuickItem* control = child(root, name);
            // The row is two parents up from the switch. The switch's middle is mapped into the
            // row and may be one pixel off the target: for a row 51 high the target is 26, so 25
            // to 27 passes.
            QQuickItem* row = control->parentItem()->parentItem();
            const qreal middle = control->mapToItem(row, QPointF(0, control->height() / 2)).y();
            QVERIFY2(qAbs(middle - (row->height() + 1) / 2) <= 1, name);
        }
        keepShot(window, QStringLiteral("settings-view"));

        // The same switch is clicked again, which now has to delete the entry file rather than
        // write it.
        click(window, launch);
        QTRY_VERIFY(!QFile::exists(loginItem.entryPath()));
        QVERIFY(!launch->property("checked").toBool());

        // A failure shows its line and the switch falls back; reopening shows both again.
        const QString folder = XdgAutostartLoginItem::userAutostartFolder();
        // Puts a plain file where the folder was, so no entry can be created beneath that path and
        // turning the switch on has to fail.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        click(window, launch);
        QQuickItem* errorLine = child(root, "errorLine");
        QTRY_VERIFY(errorLine->isVisible());
        QVERIFY(errorLine->property("text").toString().startsWith(QStringLiteral("Couldn't turn on launch at login")));
        QVERIFY(!launch->property("checked").toBool());
        QTest::qWait(200);
        keepShot(window, QStringLiteral("settings-view-error"));

        // The button only calls the close function given above, which records the call. The window
        // stays open, so the test hides and shows it itself to stand for reopening.
        click(window, child(root, "closeButton"));
        QCOMPARE(calls, QStringList{QStringLiteral("close")});
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        // Hiding keeps the item tree, so the pointers found earlier still hold and show whether
        // the failure outlasts the reopening.
        QVERIFY(errorLine->isVisible());
        QVERIFY(!launch->property("checked").toBool());
        // The path is now a plain file, so it is removed as one, which frees the name for a folder
        // again.
        QVERIFY(QFile::remove(folder));

        // The sheet is part of the same item tree, so it is found whether or not it shows;
        // visibility tells whether the link opened it and Cancel put it away.
        click(window, child(root, "feedbackLink"));
        QTRY_VERIFY(child(root, "feedbackSheet")->isVisible());
        keepShot(window, QStringLiteral("settings-feedback-sheet"));
        click(window, child(root, "feedbackCancel"));
        QTRY_VERIFY(!child(root, "feedbackSheet")->isVisible());
    }

    void onboardingInTheModalPanel()
    {
        // The compositing manager is a separate process that may still be starting, so it gets up
        // to ten seconds before the test fails with this message.
        QTRY_VERIFY2_WITH_TIMEOUT(DockPanel::compositingActive(), "no compositing manager (xcompmgr) runs", 10000);
        UserDefaults& defaults = UserDefaults::standard();
        // The flag is read from the standard store later on, so one left from before would spoil
        // the check that reaching the last page does not set it.
        defaults.remove(QStringLiteral("hasSeenOnboarding"));
        X11ScreenSource screens;
        // Uses the real panel rather than a fake one. `screens` is passed by reference and is
        // declared first, so it outlives the presenter.
        ModalPresenter presenter(ModalPanel::dependencies(screens, nullptr));
        presenter.setShowOnboarding(true);
        // The panel may not exist yet on the first tries, hence the null test before its
        // visibility is asked for.
        QTRY_VERIFY(presenter.panel() && presenter.panel()->isVisible());
        // The presenter hands out a more general type; the cast gives the actual window, needed
        // for its root item and for sending clicks. It yields null if another kind of panel was
        // made.
        auto* panel = dynamic_cast<DockPanel*>(presenter.panel());
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel, 60000));
        QQuickItem* root = panel->rootObject();
        QQuickItem* primary = nullptr;
        // The button can exist before it is visible, and a click needs both, so each try looks it
        // up and tests it.
        QTRY_VERIFY((primary = child(root, "primaryButton")) && primary->isVisible());
        QVERIFY(!child(root, "backButton")->isVisible());
        QCOMPARE(child(root, "pageTitle")->property("text").toString(), QStringLiteral("Welcome to TAVRO"));
        QTest::qWait(400); // the panel's fade, for the picture
        keepShot(*panel, QStringLiteral("onboarding-page-1"));

        // Escape does nothing to the card.
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(presenter.showOnboarding());

        // `page` is the page each click arrives at: pages 2 and 3 still say "Next", page 4 says
        // "Get Started".
        for (int page = 2; page <= 4; ++page) {
            click(*panel, primary);
            QTRY_COMPARE(child(root, "primaryButton")->property("text").toString(),
                         page < 4 ? QStringLiteral("Next") : QStringLiteral("Get Started"));
        }
        QVERIFY(child(root, "backButton")->isVisible());
        QCOMPARE(primary->width(), 140.0);
        QTest::qWait(300);
        keepShot(*panel, QStringLiteral("onboarding-page-4"));
        // Arriving on the last page must not count as having seen the onboarding; only the next
        // click stores the flag.
        QVERIFY(!defaults.boolValue(QStringLiteral("hasSeenOnboarding")));

        click(*panel, primary);
        QTRY_VERIFY(!presenter.showOnboarding());
        QVERIFY(defaults.boolValue(QStringLiteral("hasSeenOnboarding")));
        // The presenter's state changes first and the panel leaves the screen afterwards. It is
        // hidden rather than destroyed, so the pointer can still be asked.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
    }
};

QTEST_MAIN(tst_SettingsAndOnboardingViews)
#include "tst_SettingsAndOnboardingViews.moc"
