// The settings' rules over a recording login-item service, a real engine on fake displays, and a
// real update checker with no server behind it.
#include "account/AuthManager.h"
#include "modals/ModalPresenter.h"
#include "modals/SettingsViewModel.h"
#include "modals/UpdateChecker.h"
#include "support/EngineFixture.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeLoginItemService.h"
#include "support/MemorySecretStore.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"

#include <QTcpServer>
#include <QtTest>

namespace {

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    // The port number stays readable until the local server is destroyed on return. That closes
    // the socket, so a connection to the returned port is refused.
    QTcpServer server;
    // With no port given, the system picks a free one, so parallel test runs do not collide on a
    // fixed number.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// Each test builds a local model from dependencies(), drives it through toggle(), press() or a
// direct call, then compares three records: m_calls for the callbacks, m_loginItems.calls for the
// login service, and the fixture's defaults for what was stored. Only theApplicationsServices
// swaps the recording callbacks for real services.
class tst_SettingsViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineFixture> m_fixture;
    // Models get this object's address, so init() resets it by assignment and tests may change its
    // status or failures while a model is alive.
    FakeLoginItemService m_loginItems;
    // Every callback the model made, in order, with what the defaults held at that moment.
    QStringList m_calls;
    // Read through a callback when the model asks, not copied into the dependencies. Empty stands
    // for an account without an address.
    QString m_email;

    // The result points into this object and into the current fixture. init() replaces the
    // fixture, so a model built from it must not outlive its test function; all models here are
    // locals.
    SettingsViewModel::Dependencies dependencies()
    {
        SettingsViewModel::Dependencies deps;
        deps.loginItems = &m_loginItems;
        deps.defaults = m_fixture->defaults.get();
        deps.accountEmail = [this] { return m_email; };
        deps.signOut = [this] { m_calls.append(QStringLiteral("signOut")); };
        // Recording the stored value next to the argument proves order: "setPauseOnBattery 1
        // stored 1" can only appear if the default was written before the callback ran. Written
        // afterwards, it would read "stored 0".
        deps.setPauseOnBattery = [this](bool on) {
            m_calls.append(QStringLiteral("setPauseOnBattery %1 stored %2")
                               .arg(on)
                               .arg(m_fixture->defaults->boolValue(QStringLiteral("pauseOnBattery"))));
        };
        deps.setFrameRateCap = [this](bool on) { m_calls.append(QStringLiteral("setFrameRateCap %1").arg(on)); };
        // The callback receives no argument, so the new choice can reach it only through the
        // defaults. The record therefore shows what they held at the call.
        deps.applyDockIconPreference = [this] {
            m_calls.append(QStringLiteral("applyDockIconPreference stored %1")
                               .arg(m_fixture->defaults->boolValue(QStringLiteral("hideDockIcon"))));
        };
        deps.activateWindow = [this] { m_calls.append(QStringLiteral("activateWindow")); };
        deps.checkForUpdates = [this] { m_calls.append(QStringLiteral("checkForUpdates")); };
        deps.openUrl = [this](const QUrl& url) { m_calls.append(QStringLiteral("open ") + url.toString()); };
        deps.close = [this] { m_calls.append(QStringLiteral("close")); };
        deps.webServer = QUrl(QStringLiteral("https://web.example.test"));
        deps.version = QStringLiteral("2.3.4");
        return deps;
    }

private slots:
    // Runs before every test function and also before every data row, so no row sees the calls,
    // failures or e-mail left by the row before it.
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_loginItems = FakeLoginItemService();
        m_calls.clear();
        m_email.clear();
    }

    void loginItemToggle_data()
    {
        QTest::addColumn<bool>("startsEnabled");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("registerFailure");
        QTest::addColumn<QString>("unregisterFailure");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("error");
        QTest::newRow("on, success") << false << true << QString() << QString() << QStringList{"register"} << true
                                     << QString();
        QTest::newRow("off, success") << true << false << QString() << QString() << QStringList{"unregister"} << false
                                      << QString();
        // The switch falls back to the real status without asking the service to unregister.
        QTest::newRow("on, failure") << false << true << QStringLiteral("E1") << QStringLiteral("E2")
                                     << QStringList{"register"} << false << QStringLiteral("E1");
        // A refused unregister leaves the service enabled, so the switch has to return to on
        // although the user moved it to off.
        QTest::newRow("off, failure, still enabled") << true << false << QString() << QStringLiteral("E3")
                                                     << QStringList{"unregister"} << true << QStringLiteral("E3");
    }

    // The status is set first and read by appear(), then the failures are armed, then the switch
    // is moved. The three checks after that cover what the service was asked, where the switch
    // ended up and which message is shown.
    void loginItemToggle()
    {
        QFETCH(bool, startsEnabled);
        QFETCH(bool, on);
        QFETCH(QString, registerFailure);
        QFETCH(QString, unregisterFailure);
        QFETCH(QStringList, calls);
        QFETCH(bool, shown);
        QFETCH(QString, error);
        m_loginItems.currentStatus = startsEnabled ? LoginItemService::Status::enabled
                                                   : LoginItemService::Status::notRegistered;
        SettingsViewModel model(dependencies());
        model.appear();
        QCOMPARE(model.launchAtLogin(), startsEnabled);
        m_loginItems.registerFailure = registerFailure;
        m_loginItems.unregisterFailure = unregisterFailure;

        // Goes through the row dispatch that the window's switches share, whereas
        // anErrorLineStaysUntilTheNextFailure calls the handler directly.
        model.toggle(SettingsViewModel::Row::launchAtLogin, on);
        // In the "on, failure" row a switch set back through the same handler would add
        // "unregister" here, and its E2 would replace E1 in the error line.
        QCOMPARE(m_loginItems.calls, calls);
        QCOMPARE(model.launchAtLogin(), shown);
        QCOMPARE(model.errorMessage(), error);
    }

    void appearShowsTheStatusWithoutRegistering_data()
    {
        QTest::addColumn<LoginItemService::Status>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("enabled") << LoginItemService::Status::enabled << true;
        QTest::newRow("not registered") << LoginItemService::Status::notRegistered << false;
    }

    void appearShowsTheStatusWithoutRegistering()
    {
        QFETCH(LoginItemService::Status, status);
        QFETCH(bool, shown);
        m_loginItems.currentStatus = status;
        SettingsViewModel model(dependencies());
        // The constructor does not read the service: even in the enabled row the switch is off
        // until appear().
        QVERIFY(!model.launchAtLogin());
        QSignalSpy changed(&model, &SettingsViewModel::launchAtLoginChanged);
        model.appear();
        QCOMPARE(model.launchAtLogin(), shown);
        // The signal follows a change, not a read. Enabled moves the switch from off to on and
        // gives one signal; not registered leaves it off and gives none.
        QCOMPARE(changed.size(), shown ? 1 : 0);
        QVERIFY(m_loginItems.calls.isEmpty());
    }

    void anErrorLineStaysUntilTheNextFailure()
    {
        SettingsViewModel model(dependencies());
        m_loginItems.registerFailure = QStringLiteral("E1");
        model.handleLoginItemToggle(true);
        m_loginItems.registerFailure.clear();
        // This attempt succeeds and turns the switch on, yet E1 stays: success does not clear the
        // line, only a later failure replaces it.
        model.handleLoginItemToggle(true);
        QVERIFY(model.launchAtLogin());
        // Reopening the window shows the same switches and line.
        model.appear();
        QVERIFY(model.launchAtLogin());
        QCOMPARE(model.errorMessage(), QStringLiteral("E1"));
        m_loginItems.unregisterFailure = QStringLiteral("E2");
        model.handleLoginItemToggle(false);
        QCOMPARE(model.errorMessage(), QStringLiteral("E2"));
        // The failed unregister left the service enabled, so the switch still shows on.
        QVERIFY(model.launchAtLogin());
    }

    void switchesActInOrder_data()
    {
        QTest::addColumn<SettingsViewModel::Row>("row");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("property");
        QTest::newRow("save power") << SettingsViewModel::Row::savePowerOnBattery
                                    << QStringList{"setPauseOnBattery 1 stored 1"} << QStringLiteral("savePowerOnBattery");
        QTest::newRow("frame rate") << SettingsViewModel::Row::reduceFrameRate << QStringList{"setFrameRateCap 1"}
                                    << QStringLiteral("frameRateCap");
        // Two calls in a fixed order: the preference is stored and applied first, and the window
        // is activated after that.
        QTest::newRow("dock icon") << SettingsViewModel::Row::hideDockIcon
                                   << QStringList{"applyDockIconPreference stored 1", "activateWindow"}
                                   << QStringLiteral("hideDockIcon");
    }

    void switchesActInOrder()
    {
        QFETCH(SettingsViewModel::Row, row);
        QFETCH(QStringList, calls);
        QFETCH(QString, property);
        SettingsViewModel model(dependencies());
        // An unknown property name also reads as false, so this check alone would pass on a
        // misspelled name. The check for true after the toggle catches that.
        QCOMPARE(model.property(qPrintable(property)).toBool(), false);
        model.toggle(row, true);
        QCOMPARE(m_calls, calls);
        QCOMPARE(model.property(qPrintable(property)).toBool(), true);
        // Only the launch-at-login row may reach the login service.
        QVERIFY(m_loginItems.calls.isEmpty());
    }

    void persistedSwitchesAreReadOnce()
    {
        m_fixture->defaults->setValue(QStringLiteral("pauseOnBattery"), true);
        m_fixture->defaults->setValue(QStringLiteral("frameRateCap30"), true);
        SettingsViewModel model(dependencies());
        QVERIFY(model.savePowerOnBattery());
        QVERIFY(model.frameRateCap());
        QVERIFY(!model.hideDockIcon());
        // Changed behind the model's back after construction. The model keeps its own copy, so the
        // switch must not move.
        m_fixture->defaults->setValue(QStringLiteral("hideDockIcon"), true);
        QVERIFY(!model.hideDockIcon());
        // Loading stored switches is silent; the callbacks run for user actions only.
        QVERIFY(m_calls.isEmpty());
    }

    void buttonsAndLinks()
    {
        SettingsViewModel model(dependencies());
        model.press(SettingsViewModel::Row::softwareUpdates);
        model.press(SettingsViewModel::Row::account);
        model.openPrivacyPolicy();
        model.close();
        // The extra parentheses keep the commas inside the braces from being taken as further
        // macro arguments.
        QCOMPARE(m_calls, (QStringList{"checkForUpdates", "signOut", "open https://web.example.test/privacy.html", "close"}));
        QSignalSpy feedback(&model, &SettingsViewModel::showFeedbackChanged);
        model.openFeedback();
        QVERIFY(model.showFeedback());
        model.closeFeedback();
        QVERIFY(!model.showFeedback());
        // One signal for opening and one for closing.
        QCOMPARE(feedback.size(), 2);
    }

    void accountSubtitle_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("e-mail") << QStringLiteral("a@b.c") << QStringLiteral("a@b.c");
        QTest::newRow("none") << QString() << QStringLiteral("Signed in");
    }

    void accountSubtitle()
    {
        QFETCH(QString, email);
        QFETCH(QString, subtitle);
        m_email = email;
        SettingsViewModel model(dependencies());
        QCOMPARE(model.accountSubtitle(), subtitle);
        // The account row is the second entry of updateRows(), so reordering the rows breaks this
        // index.
        QCOMPARE(model.updateRows().at(1).toMap().value(QStringLiteral("subtitle")).toString(), subtitle);
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("build version") << QStringLiteral("2.3.4") << QStringLiteral("TAVRO v2.3.4");
        // An empty version falls back to 0.1.0 instead of leaving a bare "v".
        QTest::newRow("empty") << QString() << QStringLiteral("TAVRO v0.1.0");
    }

    void versionLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, line);
        SettingsViewModel::Dependencies deps = dependencies();
        deps.version = version;
        SettingsViewModel model(deps);
        QCOMPARE(model.versionLine(), line);
    }

    void theApplicationsServices()
    {
        // The real engine stores the cap and announces it; the real checker reports its failure.
        auto engine = std::make_unique<WallpaperEngine>(m_fixture->dependencies());
        FakeScreenSource screens;
        ModalPresenter::Dependencies presenterDeps;
        presenterDeps.screens = &screens;
        presenterDeps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        // It is not passed to the checker, yet the checker's alert is read from it below, so it
        // has to exist before the check starts.
        ModalPresenter presenter(presenterDeps);
        UpdateChecker updates(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())), {}, QStringLiteral("1.0"));
        // Nobody signed in; the identity service is never reached.
        MemorySecretStore keychain;
        // The store is a local object behind a global setting, so it has to be unset before this
        // function ends.
        KeychainHelper::setStore(&keychain);
        HttpClient http;
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        AuthManager auth(IdentityClient::Configuration{nowhere, nowhere, QStringLiteral("test-key"),
                                                       QStringLiteral("google.com"), QStringLiteral("http://localhost")},
                         http);
        SettingsViewModel::Dependencies deps = SettingsViewModel::applicationDependencies(auth, engine.get(), updates);
        // The application's own defaults and login service are replaced, so the test reads and
        // writes the fixture's values and does not touch the real login items.
        deps.defaults = m_fixture->defaults.get();
        deps.loginItems = &m_loginItems;
        SettingsViewModel model(deps);

        QSignalSpy capChanged(engine.get(), &WallpaperEngine::wallpaperFrameRateCapChanged);
        model.toggle(SettingsViewModel::Row::reduceFrameRate, true);
        QCOMPARE(capChanged.size(), 1);
        QVERIFY(m_fixture->defaults->boolValue(QStringLiteral("frameRateCap30")));

        model.toggle(SettingsViewModel::Row::savePowerOnBattery, true);
        QVERIFY(m_fixture->defaults->boolValue(QStringLiteral("pauseOnBattery")));

        model.press(SettingsViewModel::Row::softwareUpdates);
        // The check runs in the background, so the alert is polled for. The wait ends as soon as
        // it appears.
        QTRY_VERIFY_WITH_TIMEOUT(presenter.alert().has_value(), 20000);
        QCOMPARE(presenter.alert()->icon, QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(model.privacyPolicyUrl().path(), QStringLiteral("/privacy.html"));
        QCOMPARE(model.accountSubtitle(), QStringLiteral("Signed in"));
        // Signing out with nobody signed in must be harmless and leave the state as it was.
        model.press(SettingsViewModel::Row::account);
        QVERIFY(!auth.isSignedIn());
        // Queued keychain work may still use the local store, so the queue is drained before the
        // store is unset.
        QVERIFY(KeychainQueue::waitForDone(60000));
        KeychainHelper::setStore(nullptr);
    }
};

QTEST_MAIN(tst_SettingsViewModel)
#include "tst_SettingsViewModel.moc"
