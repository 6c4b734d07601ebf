// The sign-in card's state and actions over a real AuthManager, a loopback stub of the identity
// service, an in-memory keychain and a scripted Google sign-in.
#include "account/AuthManager.h"
#include "account/LoginViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/AwaitTask.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StubHttpServer.h"
#include "platform/backend/TavroAnalytics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroSignal>

namespace {

const QByteArray signedInReply
    = R"({"localId":"uid-1","idToken":"id-1","refreshToken":"r-1","expiresIn":"3600","email":"ann@example.com"})";
const QString linkingText = QStringLiteral(
    "This email is registered with a password. Sign in with your password and Google sign-in will be linked automatically.");

// A body that is not a JSON object gives an empty object, so the comparisons that follow fail on
// empty strings instead of crashing.
QJsonObject bodyOf(const StubHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// A Google sign-in that yields tokens or fails; with a browser timer, only once it fires (the
// browser window stays open until then).
struct ScriptedGoogle
{
    // "cancelled" throws the cancelled error; any other text that is not empty throws the invalid
    // callback error.
    QString failure; // empty: tokens
    // Raised before the first wait. A QCoro task runs at once up to that point, so a test can
    // check the count right after the call, with no event loop in between.
    int calls = 0;
    // Not owned. Null means that the outcome comes without any wait.
    QTimer* browser = nullptr;

    // The closure points back to this object and reads the script when it is called, so fields set
    // after function() still count. The object has to be alive at each call, but not until the
    // sign-in ends.
    LoginViewModel::GoogleSignIn function()
    {
        return [this]() -> QCoro::Task<GoogleSignInHelper::GoogleTokens> {
            ++calls;
            // Copied into the frame before the first wait: the script and this closure may be
            // gone by the time the browser timer fires.
            const QString failure = this->failure;
            // The pointer is a local of the coroutine as well, so nothing after the wait reads
            // through this.
            if (QTimer* browser = this->browser)
                co_await qCoro(browser, &QTimer::timeout);
            // An exception thrown here is kept in the task and rendered to whoever awaits it, so
            // the view model meets it at its own co_await.
            if (failure == "cancelled")
                throw GoogleSignInError::cancelled();
            if (!failure.isEmpty())
                throw GoogleSignInError::invalidCallback();
            // The first token is the one actions() looks for at the start of postBody.
            co_return GoogleSignInHelper::GoogleTokens { "google-id-token", "google-access" };
        };
    }
};

} // namespace

class tst_LoginViewModel : public QObject
{
    Q_OBJECT

    MemorySecretStore m_keychain;
    RecordingAnalyticsClient m_analytics;
    // Shared by the AuthManager objects of all tests. Those are locals of the test functions, so
    // they are gone before this client is.
    HttpClient m_http;

    // Both addresses lead to the same stub and differ by path prefix, so a request's target tells
    // which one was used: creating an account asks for /id/v1/accounts:signUp?key=test-key. Tests
    // declare the server before the AuthManager, so the server is destroyed last.
    std::unique_ptr<AuthManager> makeAuth(const StubHttpServer& server)
    {
        return std::make_unique<AuthManager>(
            IdentityClient::Configuration { server.baseUrl() + "id/", server.baseUrl() + "st/", "test-key", "google.com",
                                            "http://localhost" },
            m_http);
    }

private slots:
    void init()
    {
        // Keychain work runs on a queue that can outlast a test. It has to be empty before the
        // store is wiped, or a late write of the previous test could land among this test's items.
        QVERIFY(KeychainQueue::waitForDone(60000));
        m_keychain.reset();
        KeychainHelper::setStore(&m_keychain);
        TavroAnalytics::setClient(&m_analytics);
    }
    void cleanup()
    {
        // The test's own objects are gone by now, but jobs they queued may still use m_keychain.
        // Waiting first and detaching after keeps such a job from finding the store changed under
        // it.
        QVERIFY(KeychainQueue::waitForDone(60000));
        // The store and the analytics client are process-wide pointers to members of this class,
        // so they are cleared rather than left pointing at a test object about to be destroyed.
        KeychainHelper::setStore(nullptr);
        TavroAnalytics::setClient(nullptr);
    }

    // The rows fix two rules. The primary button needs an e-mail and a password, and in create
    // mode also a confirmation equal to the password. A mismatch is reported only in create mode
    // and only once a confirmation has been typed.
    void derivedConditions_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("primaryDisabled");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("sign in, both typed") << false << "a@b.c" << "pw" << "" << false << false;
        QTest::newRow("sign in, no e-mail") << false << "" << "pw" << "" << true << false;
        QTest::newRow("sign in, no password") << false << "a@b.c" << "" << "" << true << false;
        QTest::newRow("sign in ignores the confirmation") << false << "a@b.c" << "pw" << "other" << false << false;
        // An empty confirmation blocks the button but is no mismatch yet, whereas "pw2" in the
        // next row is both.
        QTest::newRow("create, no confirmation") << true << "a@b.c" << "pw" << "" << true << false;
        QTest::newRow("create, confirmation differs") << true << "a@b.c" << "pw" << "pw2" << true << true;
        QTest::newRow("create, confirmation equal") << true << "a@b.c" << "pw" << "pw" << false << false;
        // The comparison does not trim: "pw " differs from "pw".
        QTest::newRow("create, only spaces differ") << true << "a@b.c" << "pw" << "pw " << true << true;
        // Password and confirmation are equal here, both empty, yet the button stays disabled
        // because the fields themselves are required.
        QTest::newRow("create, nothing typed") << true << "" << "" << "" << true << false;
    }
    void derivedConditions()
    {
        QFETCH(bool, registering);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, primaryDisabled);
        QFETCH(bool, mismatch);

        StubHttpServer server;
        auto auth = makeAuth(server);
        ScriptedGoogle google;
        LoginViewModel model(*auth, google.function());
        QCOMPARE(model.isRegistering(), false);
        QVERIFY(model.primaryDisabled());
        // Attached after the checks of the fresh model, so it counts only what the setters and the
        // mode switch send.
        QSignalSpy derived(&model, &LoginViewModel::derivedChanged);
        model.setEmail(email);
        model.setPassword(password);
        model.setConfirmPassword(confirm);
        if (registering)
            model.toggleMode();
        QCOMPARE(model.isRegistering(), registering);
        QCOMPARE(model.primaryDisabled(), primaryDisabled);
        QCOMPARE(model.mismatch(), mismatch);
        // Each row types something or switches mode, so at least one notification is due. The last
        // row only switches mode, which has to be enough.
        QVERIFY(!derived.isEmpty());
    }

    // One action from a given state, its request and the state it ends in.
    void actions_data()
    {
        QTest::addColumn<QString>("action"); // "email", "google" or "reset"
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("googleFailure"); // "", "cancelled", "invalid"
        QTest::addColumn<int>("status"); // the identity service's answer; 0: no request
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("sentEmail");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("emailAfter");
        QTest::addColumn<bool>("registeringAfter");
        QTest::addColumn<bool>("signedIn");

        QTest::newRow("sign in") << "email" << false << "ann@example.com" << "" << 200 << signedInReply
                                 << "accounts:signInWithPassword" << "ann@example.com" << "" << "" << "ann@example.com"
                                 << false << true;
        // The address goes out exactly as typed, spaces and capitals included, and the field keeps
        // it that way.
        QTest::newRow("sign in, spaces kept") << "email" << false << " Ann@Example.com " << "" << 200 << signedInReply
                                              << "accounts:signInWithPassword" << " Ann@Example.com " << "" << ""
                                              << " Ann@Example.com " << false << true;
        QTest::newRow("sign in refused") << "email" << false << "ann@example.com" << "" << 400
                                         << QByteArray(R"({"error":{"message":"INVALID_PASSWORD"}})")
                                         << "accounts:signInWithPassword" << "ann@example.com"
                                         << "The password is not right for this account." << ""
                                         << "ann@example.com" << false << false;
        // Codes go to the log; the card says what failed in plain words.
        QTest::newRow("unknown server code") << "email" << false << "ann@example.com" << "" << 400
                                             << QByteArray(R"({"error":{"message":"<b>OPERATION_NOT_ALLOWED</b>"}})")
                                             << "accounts:signInWithPassword" << "ann@example.com"
                                             << "Couldn't sign in: the server refused it." << "" << "ann@example.com"
                                             << false << false;
        // The service can add a note after its code, as in "WEAK_PASSWORD : ...". The code must
        // still be recognised in front of it, and the note does not reach the card.
        QTest::newRow("weak password with a note") << "email" << true << "new@example.com" << "" << 400
                                                   << QByteArray(R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})")
                                                   << "accounts:signUp" << "new@example.com"
                                                   << "Choose a password of at least 6 characters." << ""
                                                   << "new@example.com" << true << false;
        // Status 200 alone is no success: the body is valid JSON but an array, not the expected
        // object. The message names the account creation, where the sign-in rows say "Couldn't
        // sign in".
        QTest::newRow("unreadable reply") << "email" << true << "new@example.com" << "" << 200 << QByteArray("[]")
                                          << "accounts:signUp" << "new@example.com"
                                          << "Couldn't create the account: the server's answer could not be read." << ""
                                          << "new@example.com" << true << false;
        // A success leaves the card in create mode; only the account session changes.
        QTest::newRow("create account") << "email" << true << "new@example.com" << "" << 200 << signedInReply
                                        << "accounts:signUp" << "new@example.com" << "" << "" << "new@example.com" << true
                                        << true;
        QTest::newRow("create account refused") << "email" << true << "new@example.com" << "" << 400
                                                << QByteArray(R"({"error":{"message":"EMAIL_EXISTS"}})")
                                                << "accounts:signUp" << "new@example.com"
                                                << "An account with this email address already exists. Sign in instead." << ""
                                                << "new@example.com" << true << false;
        // The body is not JSON and holds no code, so the message falls back to the HTTP status.
        QTest::newRow("server down") << "email" << false << "ann@example.com" << "" << 503 << QByteArray("down")
                                     << "accounts:signInWithPassword" << "ann@example.com"
                                     << "Couldn't sign in: the server answered 503." << ""
                                     << "ann@example.com" << false << false;
        // The typed address starts with a space and is used untrimmed, hence the two spaces after
        // "to" in the expected text.
        QTest::newRow("reset sent") << "reset" << false << " ann@example.com" << "" << 200 << QByteArray("{}")
                                    << "accounts:sendOobCode" << " ann@example.com" << ""
                                    << "A password reset email has been sent to  ann@example.com." << " ann@example.com"
                                    << false << false;
        QTest::newRow("reset refused") << "reset" << false << "nobody@example.com" << "" << 400
                                       << QByteArray(R"({"error":{"message":"EMAIL_NOT_FOUND"}})") << "accounts:sendOobCode"
                                       << "nobody@example.com" << "There is no account with this email address." << ""
                                       << "nobody@example.com" << false
                                       << false;
        // Refused before anything is sent: status 0 means that no reply is queued, no request may
        // arrive and the loading state may not change.
        QTest::newRow("reset without e-mail") << "reset" << false << "" << "" << 0 << QByteArray() << "" << ""
                                              << "Enter your email address above, then select Forgot Password." << ""
                                              << "" << false << false;
        // sentEmail stays empty in the Google rows, because actions() checks postBody for that
        // endpoint and not an address.
        QTest::newRow("google") << "google" << false << "" << "" << 200 << signedInReply << "accounts:signInWithIdp" << ""
                                << "" << "" << "" << false << true;
        QTest::newRow("google from create mode") << "google" << true << "typed@example.com" << "" << 200 << signedInReply
                                                 << "accounts:signInWithIdp" << "" << "" << "" << "typed@example.com"
                                                 << true << true;
        // Here a reply with status 200 does not sign in. The card leaves create mode, takes the
        // address from the reply in place of the typed one and asks for the password.
        QTest::newRow("google, password account")
            << "google" << true << "typed@example.com" << "" << 200
            << QByteArray(R"({"needConfirmation":true,"email":"pw@example.com","localId":"uid-pw"})")
            << "accounts:signInWithIdp" << "" << linkingText << "" << "pw@example.com" << false << false;
        // Without an address in the reply the typed one stays, while the switch to sign-in mode
        // and the text are the same.
        QTest::newRow("google, password account without e-mail")
            << "google" << true << "typed@example.com" << "" << 200 << QByteArray(R"({"needConfirmation":true})")
            << "accounts:signInWithIdp" << "" << linkingText << "" << "typed@example.com" << false << false;
        // The failure comes before the identity service is asked, so no request is expected,
        // though the card was busy for a moment.
        QTest::newRow("google cancelled") << "google" << false << "ann@example.com" << "cancelled" << 0 << QByteArray()
                                          << "" << "" << "Sign-in was cancelled." << "" << "ann@example.com" << false
                                          << false;
        // Unlike the password account rows, this failure leaves create mode on.
        QTest::newRow("google invalid callback") << "google" << true << "" << "invalid" << 0 << QByteArray() << "" << ""
                                                 << "Invalid OAuth callback received." << "" << "" << true << false;
        QTest::newRow("google refused") << "google" << false << "" << "" << 400
                                        << QByteArray(R"({"error":{"message":"INVALID_IDP_RESPONSE"}})")
                                        << "accounts:signInWithIdp" << ""
                                        << "Google's answer could not be used to sign you in. Please try again." << "" << "" << false
                                        << false;
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(bool, registering);
        QFETCH(QString, email);
        QFETCH(QString, googleFailure);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, endpoint);
        QFETCH(QString, sentEmail);
        QFETCH(QString, error);
        QFETCH(QString, info);
        QFETCH(QString, emailAfter);
        QFETCH(bool, registeringAfter);
        QFETCH(bool, signedIn);

        StubHttpServer server;
        if (status)
            server.enqueue(status, reply);
        auto auth = makeAuth(server);
        ScriptedGoogle google;
        google.failure = googleFailure;
        LoginViewModel model(*auth, google.function());
        if (registering)
            model.toggleMode();
        // Typed after the mode switch. The confirmation always equals the password, so no create
        // row is held back by a mismatch.
        model.setEmail(email);
        model.setPassword(QStringLiteral("secret-1"));
        model.setConfirmPassword(QStringLiteral("secret-1"));

        // Created just before the action, so the setup above adds nothing to the count.
        QSignalSpy loading(&model, &LoginViewModel::isLoadingChanged);
        if (action == "email")
            model.handleEmailAuth();
        else if (action == "google")
            model.handleGoogleSignIn();
        else
            model.handleForgotPassword();
        // This relies on the action turning loading on before it returns. If it did so later, the
        // wait would pass at once and the count of 2 below would fail.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        // The condition before the question mark is the whole "or". A cancelled Google sign-in has
        // status 0 but still gives 2; a reset without an e-mail gives 0.
        QCOMPARE(loading.size(), status || !googleFailure.isEmpty() ? 2 : 0); // on, then off
        QCOMPARE(model.errorMessage(), error);
        QCOMPARE(model.infoMessage(), info);
        QCOMPARE(model.email(), emailAfter);
        QCOMPARE(model.isRegistering(), registeringAfter);
        QCOMPARE(auth->isSignedIn(), signedIn);
        // The password stays in its field whatever the outcome, so a refused attempt can be
        // repeated without typing it again.
        QCOMPARE(model.password(), QStringLiteral("secret-1"));

        QCOMPARE(server.requests.size(), status ? 1 : 0);
        if (!status)
            return;
        QCOMPARE(QString::fromLatin1(server.requests[0].target), "/id/v1/" + endpoint + "?key=test-key");
        const QJsonObject body = bodyOf(server.requests[0]);
        if (endpoint == "accounts:signInWithIdp") {
            // postBody is form-encoded text inside the JSON body. The trailing "&" makes sure that
            // the token ends there and is followed by another field.
            QVERIFY(body.value("postBody").toString().startsWith("id_token=google-id-token&"));
        } else {
            QCOMPARE(body.value("email").toString(), sentEmail);
            // A reset request is about the address alone, so no password is looked for in it.
            if (endpoint != "accounts:sendOobCode")
                QCOMPARE(body.value("password").toString(), QStringLiteral("secret-1"));
        }
    }

    void busyStateKeepsGoogleActive()
    {
        StubHttpServer server;
        // Held replies keep the first request open for as long as the test needs it. The two
        // queued answers are meant for the password request first and the Google request second.
        server.hold();
        server.enqueue(400, R"({"error":{"message":"INVALID_PASSWORD"}})");
        server.enqueue(200, signedInReply);
        auto auth = makeAuth(server);
        ScriptedGoogle google;
        LoginViewModel model(*auth, google.function());
        model.setEmail("ann@example.com");
        model.setPassword("pw");
        model.handleEmailAuth();
        QVERIFY(model.isLoading());
        // Both fields are filled, so only the running request can be what disables the button.
        QVERIFY(model.primaryDisabled());
        // The password request has to arrive before Google sign-in starts, or the two could swap
        // their queued replies.
        QTRY_COMPARE(server.requests.size(), 1);

        // The Google button still works while the password request waits.
        model.handleGoogleSignIn();
        QCOMPARE(google.calls, 1);
        QTRY_COMPARE(server.requests.size(), 2);
        // Two actions are now under way and the card counts as busy.
        QVERIFY(model.isLoading());
        server.release();
        QTRY_VERIFY(!model.isLoading());
        QTRY_VERIFY(auth->isSignedIn());
        // With nothing running, the filled fields enable the button again, even though the
        // password attempt was refused.
        QVERIFY(!model.primaryDisabled());
    }

    void switchingModeClearsMessagesAndKeepsFields()
    {
        StubHttpServer server;
        auto auth = makeAuth(server);
        ScriptedGoogle google;
        LoginViewModel model(*auth, google.function());
        model.setEmail("ann@example.com");
        model.setPassword("pw");
        model.toggleMode();
        // Differs from the password on purpose, to follow the mismatch through the mode switches
        // below.
        model.setConfirmPassword("pw-other");
        QVERIFY(model.mismatch());
        model.handleForgotPassword(); // nothing queued: the stub answers 500
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(!model.errorMessage().isEmpty());

        model.toggleMode();
        QVERIFY(!model.isRegistering());
        QVERIFY(model.errorMessage().isEmpty());
        QVERIFY(model.infoMessage().isEmpty());
        // The differing confirmation is still stored, as checked below; the mismatch is off only
        // because sign-in mode ignores it.
        QVERIFY(!model.mismatch());
        QCOMPARE(model.email(), QStringLiteral("ann@example.com"));
        QCOMPARE(model.password(), QStringLiteral("pw"));
        QCOMPARE(model.confirmPassword(), QStringLiteral("pw-other"));
        model.toggleMode();
        // Back in create mode the mismatch returns with nothing typed again, so it is worked out
        // from the kept fields and the mode.
        QVERIFY(model.mismatch());
    }

    void resetWithoutEmailKeepsTheInformationLine()
    {
        StubHttpServer server;
        server.enqueue(200, "{}");
        auto auth = makeAuth(server);
        ScriptedGoogle google;
        LoginViewModel model(*auth, google.function());
        model.setEmail("ann@example.com");
        model.handleForgotPassword();
        // The first reset has to succeed, so that there is an information line for the second one
        // to leave alone.
        QTRY_VERIFY(!model.infoMessage().isEmpty());
        model.setEmail({});
        model.handleForgotPassword();
        // Checked without waiting: the refusal for an empty address happens inside the call. It
        // sets the error line, leaves the older information line and sends nothing, so the server
        // still counts one request.
        QCOMPARE(model.errorMessage(), QStringLiteral("Enter your email address above, then select Forgot Password."));
        QCOMPARE(model.infoMessage(), QStringLiteral("A password reset email has been sent to ann@example.com."));
        QVERIFY(!model.isLoading());
        QCOMPARE(server.requests.size(), 1);
    }

    void accountSessionGivenAsProperty()
    {
        StubHttpServer server;
        server.enqueue(200, signedInReply);
        auto auth = makeAuth(server);
        // This constructor gets neither a session nor a Google sign-in. The session arrives
        // through setAuth(), which has to happen before the action that uses it.
        LoginViewModel model;
        QSignalSpy changed(&model, &LoginViewModel::authChanged);
        model.setAuth(auth.get());
        QCOMPARE(model.auth(), auth.get());
        QCOMPARE(changed.size(), 1);
        model.setEmail("ann@example.com");
        model.setPassword("pw");
        model.handleEmailAuth();
        QTRY_VERIFY(auth->isSignedIn());
        QCOMPARE(server.requests.size(), 1);
    }

    // The card is closed (its view model freed) while a request runs: the request still
    // completes and nothing touches the freed object (the AddressSanitizer build checks that).
    void resultsOfAClosedCardAreDropped_data()
    {
        // The rows free the view model at two different waits: one while the identity service
        // holds its reply, the other while the Google step has not yet produced tokens.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("e-mail, identity service answering") << "email" << "accounts:signInWithPassword";
        QTest::newRow("google, browser still open") << "google" << "accounts:signInWithIdp";
    }
    void resultsOfAClosedCardAreDropped()
    {
        QFETCH(QString, action);
        QFETCH(QString, endpoint);
        StubHttpServer server;
        // Without the hold the reply could arrive before the model is freed, and the test would
        // not cover the case it is for.
        server.hold();
        server.enqueue(200, signedInReply);
        auto auth = makeAuth(server);
        QTimer browser;
        // The timer is not started here, so the Google sign-in stays suspended until the test
        // starts it.
        browser.setSingleShot(true);
        ScriptedGoogle google;
        google.browser = &browser;
        auto model = std::make_unique<LoginViewModel>(*auth, google.function());
        model->setEmail("ann@example.com");
        model->setPassword("pw");
        if (action == "email") {
            model->handleEmailAuth();
            // The request must be on its way before the model goes, so that there is something
            // left to complete.
            QTRY_COMPARE(server.requests.size(), 1);
            model.reset();
        } else {
            model->handleGoogleSignIn();
            QCOMPARE(google.calls, 1);
            model.reset();
            // Started only after the model is gone. It fires once the event loop runs, so the
            // tokens arrive with no view model left and the request to the identity service is
            // made after that.
            browser.start(0);
        }
        server.release();
        // Success is read from the AuthManager, which outlives the model and carries the request
        // to its end.
        QTRY_VERIFY_WITH_TIMEOUT(auth->isSignedIn(), 60000); // the request still completes
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests[0].target.contains(endpoint.toUtf8()));
    }

    // A stored sign-in the keyring did not hand over in time: the card says why it is up.
    void cardSaysTheKeyringCouldNotBeReached()
    {
        StubHttpServer server;
        // Entries are put straight into the store under every key of a stored sign-in, so there is
        // something to restore.
        for (const QString& key : KeychainHelper::authKeys())
            m_keychain.items.insert({ KeychainHelper::service, key }, "stored");
        // Held before the AuthManager exists, so its restore cannot get an answer first. The 200
        // ms limit then ends the restore while the read is still waiting.
        m_keychain.hold();
        auto auth = makeAuth(server);
        auth->setRestoreTimeLimit(std::chrono::milliseconds(200));
        QTRY_VERIFY_WITH_TIMEOUT(!auth->isRestoring(), 60000);
        ScriptedGoogle google;
        LoginViewModel model(*auth, google.function());
        // The text is there as soon as the model is built, before any action.
        QCOMPARE(model.errorMessage(), AuthManager::keyringUnreachableText);
        QVERIFY(!auth->isSignedIn());
        m_keychain.release();
        // Lets the held read finish, and the event pass after it delivers results posted to this
        // thread. Without both, the check below could pass merely because the late answer had not
        // arrived.
        QVERIFY(KeychainQueue::waitForDone(60000));
        QCoreApplication::processEvents();
        QVERIFY(!auth->isSignedIn()); // a late answer changes nothing
        // Switching mode clears this text like any other error, so it does not come back while the
        // same card is up.
        model.toggleMode();
        QCOMPARE(model.errorMessage(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_LoginViewModel)
#include "tst_LoginViewModel.moc"
