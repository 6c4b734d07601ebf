// The Google button's whole flow with a real browser: headless chromium opened through
// QDesktopServices loads the fake Google consent page (scripts/peers start), follows its redirect
// to the loopback listener, the code is exchanged at the fake token endpoint, and the identity
// token signs in at the auth emulator.
#include "account/AuthManager.h"
#include "account/GoogleSignInHelper.h"
#include "account/LoginViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "support/AwaitTask.h"
#include "support/RecordingAuthPresenter.h"
#include "support/HeadlessBrowser.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"

#include <QDesktopServices>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

namespace {

// Id128 writes the UUID without braces or dashes, so left(12) takes twelve hex digits. A fresh
// address per test keeps accounts left in the emulator by earlier runs from changing the outcome.
QString uniqueEmail(const char* prefix)
{
    return QStringLiteral("%1-%2@example.com").arg(QLatin1String(prefix), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Proves that something accepts TCP connections there, not what it is. The URL needs an explicit
// port: QUrl::port() gives -1 without one, which the cast turns into 65535.
bool reachable(const QUrl& url)
{
    QTcpSocket probe;
    probe.connectToHost(url.host(), quint16(url.port()));
    return probe.waitForConnected(3000);
}

// Compared word for word with the model's errorMessage(), so a change to the wording has to be
// made in both places.
const QString linkingText = QStringLiteral(
    "This email is registered with a password. Sign in with your password and Google sign-in will be linked automatically.");

} // namespace

class tst_GoogleSignInFlow : public QObject
{
    Q_OBJECT

    QString m_authHost = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    // No trailing slash: init() appends paths that begin with one.
    QString m_googleUrl = qEnvironmentVariable("TAVRO_GOOGLE_EMULATOR_URL", QStringLiteral("http://127.0.0.1:9190"));
    MemorySecretStore m_keychain;
    // Handed to both AuthManager and GoogleSignInHelper, and declared before them so that it is
    // destroyed after them.
    HttpClient m_http;
    RecordingAuthPresenter m_presenter;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<GoogleSignInHelper> m_google;
    std::unique_ptr<HeadlessBrowser> m_browser;
    // How the "user" acts on the consent page: which account, and what the test changes.
    QString m_account;
    bool m_verified = true;
    bool m_tamperState = false;
    bool m_deny = false;
    bool m_launch = true;

public slots:
    // The system browser, as QDesktopServices opens http URLs in this test.
    void openBrowser(const QUrl& page)
    {
        QUrl url = page;
        QUrlQuery query(url);
        // The old state is removed first because addQueryItem() appends, which would leave two.
        // The replacement is a well-formed UUID, but not the one this sign-in put in its URL.
        if (m_tamperState) {
            query.removeQueryItem("state");
            query.addQueryItem("state", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        }
        query.addQueryItem("login_hint", m_account);
        if (!m_verified)
            query.addQueryItem("email_verified", "false");
        if (m_deny)
            query.addQueryItem("deny", "1");
        url.setQuery(query);
        // Without a launch the URL is still recorded, so the check for one opened page in
        // runGoogleButton() also holds for the "time limit" row, where no redirect can arrive.
        if (m_launch)
            m_browser->open(url);
        else
            m_browser->opened << url;
    }

private:
    LoginViewModel makeModel()
    {
        // The lambda looks up m_google when the button is pressed, not when the model is built.
        return LoginViewModel(*m_auth, [this] { return m_google->performSignIn(); });
    }

    // Holds the checks shared by success and refusal. A failed check returns from this function
    // but not from the calling test, which carries on with its own checks.
    void runGoogleButton(LoginViewModel& model)
    {
        model.handleGoogleSignIn();
        // Loading has to be set before handleGoogleSignIn() returns, or the wait below would pass
        // before the flow had begun.
        QVERIFY(model.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 120000);
        QVERIFY(m_browser->waitForAll());
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(m_google->activeSession(), nullptr);
        QVERIFY(!m_presenter.suspended);
        // The exact list also rules out repeats: the presenter is suspended once and resumed once,
        // whether the sign-in succeeded or not.
        QCOMPARE(m_presenter.calls, (QStringList { "suspend", "orderOut", "resume", "sync" }));
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so a missing browser
        // or backend is reported once instead of as a row of timeouts.
        if (const QString problem = HeadlessBrowser::problem(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        if (!reachable(QUrl("http://" + m_authHost)) || !reachable(QUrl(m_googleUrl)))
            QFAIL(qPrintable(QStringLiteral("The auth emulator (%1) or the fake Google sign-in (%2) is unreachable: start "
                                            "the local backend with scripts/peers start")
                                 .arg(m_authHost, m_googleUrl)));
        // Installed before init() builds the first AuthManager.
        KeychainHelper::setStore(&m_keychain);
        // Qt invokes the handler by name, so openBrowser has to remain a slot that takes a QUrl.
        QDesktopServices::setUrlHandler("http", this, "openBrowser");
    }

    void cleanupTestCase()
    {
        // Both registrations are global and point into this object, so they are undone before it
        // is destroyed.
        QDesktopServices::unsetUrlHandler("http");
        KeychainHelper::setStore(nullptr);
    }

    void init()
    {
        const QString base = QStringLiteral("http://%1/").arg(m_authHost);
        m_auth = std::make_unique<AuthManager>(
            IdentityClient::Configuration { base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                            AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                            "http://localhost" },
            m_http);
        // Starts from the build's own configuration and replaces just the two endpoints.
        GoogleSignInHelper::Configuration configuration = GoogleSignInHelper::Configuration::fromBuild();
        configuration.authorizationEndpoint = QUrl(m_googleUrl + "/o/oauth2/v2/auth");
        configuration.tokenEndpoint = QUrl(m_googleUrl + "/token");
        m_google = std::make_unique<GoogleSignInHelper>(configuration, m_http);
        m_google->setPresenterLookup([this] { return &m_presenter; });
        m_browser = std::make_unique<HeadlessBrowser>();
        // Assigned in place: the address the lookup returns stays valid while the recorded calls
        // start empty.
        m_presenter = RecordingAuthPresenter();
        m_account = uniqueEmail("google");
        m_verified = true;
        m_tamperState = m_deny = false;
        m_launch = true;
    }

    void cleanup()
    {
        m_browser.reset();
        m_google.reset();
        m_auth.reset();
    }

    void signsInANewGoogleAccount()
    {
        LoginViewModel model = makeModel();
        runGoogleButton(model);
        QCOMPARE(model.errorMessage(), QString());
        QVERIFY(m_auth->isSignedIn());
        QCOMPARE(m_auth->email(), m_account);
        // The consent page got the loopback redirect URI the token request repeated.
        const QUrlQuery sent(m_browser->opened[0]);
        QVERIFY(sent.queryItemValue("redirect_uri").startsWith("http://127.0.0.1:"));
        m_auth->signOut();
    }

    void passwordAccountAsksForThePasswordThenLinks()
    {
        // Registers the same address that openBrowser() passes as login_hint, so the Google
        // sign-in meets an existing password account.
        awaitTask(m_auth->createAccount(m_account, "correct-horse-7"));
        m_auth->signOut();
        m_verified = false;

        LoginViewModel model = makeModel();
        // Registration mode and a different address are set on purpose: the checks below then show
        // that the flow itself switched back to sign-in and filled in the Google account's email.
        model.toggleMode();
        model.setEmail("someone-else@example.com");
        runGoogleButton(model);
        QVERIFY(!m_auth->isSignedIn());
        QVERIFY(!model.isRegistering());
        QCOMPARE(model.email(), m_account);
        QCOMPARE(model.errorMessage(), linkingText);

        LogCapture log;
        model.setPassword("correct-horse-7");
        model.handleEmailAuth();
        QTRY_VERIFY_WITH_TIMEOUT(m_auth->isSignedIn(), 30000);
        // Awaited separately because being signed in does not show that the provider was linked.
        // The capture has to exist before handleEmailAuth() for this line to be caught.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("[AuthManager] linked Google provider to password account"), 30000);
        m_auth->signOut();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        // Refused with 400: the sign-in waits on for its own redirect until the time limit.
        QTest::newRow("another state") << "state" << "Sign-in was cancelled.";
        QTest::newRow("user pressed Cancel") << "deny" << "Invalid OAuth callback received.";
        QTest::newRow("no redirect in time") << "time limit" << "Sign-in was cancelled.";
    }
    void refusals()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        m_tamperState = how == "state";
        m_deny = how == "deny";
        m_launch = how != "time limit";
        // Two rows end by running out of time, so 20 seconds keeps them short and well inside the
        // 120-second wait of runGoogleButton(). The deny row gets two minutes, so a slow browser
        // start does not produce the time limit's message instead.
        m_google->setTimeLimit(how == "deny" ? std::chrono::minutes(2) : std::chrono::seconds(20));

        LoginViewModel model = makeModel();
        runGoogleButton(model);
        QCOMPARE(model.errorMessage(), error);
        QVERIFY(!m_auth->isSignedIn());
    }
};

QTEST_MAIN(tst_GoogleSignInFlow)
#include "tst_GoogleSignInFlow.moc"
