// AuthManager's session rules against a loopback stub of the identity service and an in-memory keychain.
#include "account/AuthManager.h"
#include "account/NewsletterRegistration.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StubHttpServer.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for the newsletter service: it finishes at once without any request and only counts,
// so a test can tell whether a sign-in registered the user.
class CountingNewsletter final : public NewsletterRegistration
{
public:
    QCoro::Task<void> registerMailchimp() override
    {
        ++calls;
        co_return;
    }
    int calls = 0;
};

// Runs the task to its end and hands back the AuthError it threw, or nullopt when it succeeded. An
// exception of another type is not caught here and reaches the test.
template<typename T>
std::optional<AuthError> authErrorOf(QCoro::Task<T>&& task)
{
    try {
        awaitTask(std::move(task));
    } catch (const AuthError& error) {
        return error;
    }
    return std::nullopt;
}

// A sign-in reply as the identity service sends it. The refresh token is derived from the account,
// so uid-bob yields refresh-uid-bob and a test can tell whose token was stored. An empty e-mail is
// left out of the reply rather than sent empty.
QByteArray sessionReply(const QString& uid, const QString& email, const QString& idToken, bool isNewUser = false)
{
    QJsonObject reply { { "localId", uid }, { "idToken", idToken }, { "refreshToken", "refresh-" + uid },
                        { "expiresIn", "3600" }, { "isNewUser", isNewUser } };
    if (!email.isEmpty())
        reply.insert("email", email);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QString expiryIn(double seconds)
{
    // Seconds since the epoch as text, the form the expiry is stored in. Seventeen significant
    // digits let a double survive the trip through text unchanged.
    return QString::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + seconds, 'g', 17);
}

QJsonObject bodyOf(const StubHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Each test builds its own stub server and manager, while the keychain, analytics and newsletter
// doubles are shared members that init resets. Keychain work runs through a queue, so a test
// drains it, mostly through stored or keychainEmpty, before judging what was saved. Replies are
// queued on the server before the call that needs them, and hold and release fix the moment at
// which they arrive.
class tst_AuthManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthManager> makeManager(const QString& baseUrl)
    {
        // Both services live on one stub and differ by path prefix, which is why the requests
        // checked below start with /id/.
        return std::make_unique<AuthManager>(
            IdentityClient::Configuration { baseUrl + "id/", baseUrl + "st/", "test-key", "google.com", "http://localhost" },
            m_http, &m_newsletter);
    }

    // Writes a complete session for Ann. Call it before makeManager, as the manager reads the
    // items when it restores.
    void storeSession(const QString& expiry, const QString& email = QStringLiteral("ann@example.com"))
    {
        KeychainHelper::write(KeychainHelper::idTokenKey, "stored-id");
        KeychainHelper::write(KeychainHelper::refreshTokenKey, "stored-refresh");
        KeychainHelper::write(KeychainHelper::uidKey, "uid-ann");
        KeychainHelper::write(KeychainHelper::emailKey, email);
        KeychainHelper::write(KeychainHelper::tokenExpiryKey, expiry);
    }

    // The keychain's item once every queued keychain call has run.
    static std::optional<QString> stored(const QString& key)
    {
        KeychainQueue::waitForDone(60000);
        return KeychainHelper::read(key);
    }

    // A session restored from the keychain whose start-up refresh the server turned down with a
    // 500: the stored tokens and expiry stay in force. An empty expiry is stored as none.
    std::unique_ptr<AuthManager> restoredManager(StubHttpServer& server, const QString& expiry)
    {
        storeSession(expiry);
        if (expiry.isEmpty())
            KeychainHelper::remove(KeychainHelper::tokenExpiryKey);
        // The restore sends a refresh by itself, so its reply has to be queued before the manager
        // exists. This uses up one request: in tests built on this helper, the first request they
        // cause themselves is number two.
        server.enqueue(500, "{}");
        auto manager = makeManager(server.baseUrl());
        QSignalSpy settled(manager.get(), &AuthManager::refreshSettled);
        // Gives null when the refresh does not settle in time or the session has ended, so callers
        // check the pointer before using it.
        if (!QTest::qWaitFor([&] { return settled.size() == 1; }, 60000) || !manager->isSignedIn())
            return nullptr;
        return manager;
    }

    // Looks at the stored items directly instead of through KeychainHelper::read, so the answer
    // also holds while the store is set to fail lookups. The queue is drained first so that
    // pending writes and removals count.
    bool keychainEmpty() const
    {
        KeychainQueue::waitForDone(60000);
        for (const QString& key : KeychainHelper::authKeys())
            if (m_keychain.items.contains({ KeychainHelper::service, key }))
                return false;
        return true;
    }

private slots:
    void init()
    {
        // Calls left over from the previous test must finish before the reset, or they would write
        // into the new test's keychain.
        QVERIFY(KeychainQueue::waitForDone(60000));
        m_keychain.reset();
        KeychainHelper::setStore(&m_keychain);
        m_analytics = RecordingAnalyticsClient();
        TavroAnalytics::setClient(&m_analytics);
        m_newsletter.calls = 0;
    }

    void cleanup()
    {
        // The queue is drained while the store is still installed, so no waiting call runs after
        // it has been taken away.
        QVERIFY(KeychainQueue::waitForDone(60000));
        KeychainHelper::setStore(nullptr);
        TavroAnalytics::setClient(nullptr);
    }

    // A restored session refreshes once at start; only a refusal of the refresh token ends it.
    void refreshOutcomes_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("error"); // message of the AuthError, or "network"
        QTest::newRow("500") << 500 << QByteArray(R"({"error":{"message":"INTERNAL"}})") << false << "HTTP 500";
        QTest::newRow("503 not json") << 503 << QByteArray("down") << false << "HTTP 503";
        QTest::newRow("429") << 429 << QByteArray(R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})") << false << "HTTP 429";
        // Only 400, 401 and 403 end the session in this table. Server errors, throttling,
        // malformed replies and a dead connection leave it in place, so a passing fault does not
        // cost the user the sign-in.
        QTest::newRow("400 refused") << 400 << QByteArray(R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})") << true
                                     << "Session expired. Please sign in again.";
        QTest::newRow("401") << 401 << QByteArray() << true << "Session expired. Please sign in again.";
        QTest::newRow("403") << 403 << QByteArray() << true << "Session expired. Please sign in again.";
        // The message is the one a refusal gives, yet the session stays, which is why the text and
        // the sign-out are separate columns.
        QTest::newRow("2xx array") << 200 << QByteArray("[]") << false << "Session expired. Please sign in again.";
        QTest::newRow("2xx without id_token") << 200 << QByteArray(R"({"refresh_token":"other","expires_in":"60"})")
                                              << false << "The token refresh reply was incomplete. Please try again.";
        QTest::newRow("connection refused") << 0 << QByteArray() << false << "network";
    }
    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedOut);
        QFETCH(QString, error);

        StubHttpServer server;
        QString base = server.baseUrl();
        if (status == 0) {
            // Listening on port 0 gets a free port from the system. The server is destroyed at the
            // end of this block, so nobody answers on that port and the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        }
        server.enqueue(status, body);
        // Stored as expired so the caller below joins the restore's refresh instead of sending its own.
        storeSession("0");
        // Holding the replies keeps the start-up refresh in flight, so the checks below see the
        // state from before any answer.
        server.hold();
        auto manager = makeManager(base);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QVERIFY(manager->isSignedIn()); // published before any reply
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        // The refresh must have reached the server before getIDToken is called, so that the call
        // finds one running.
        if (status != 0)
            QTRY_COMPARE(server.requests.size(), 1);

        auto joined = manager->getIDToken();
        server.release();
        QString thrown;
        try {
            awaitTask(std::move(joined));
        } catch (const AuthError& authError) {
            thrown = authError.message();
        } catch (const NetworkError&) {
            thrown = QStringLiteral("network");
        }
        QCOMPARE(thrown, error);
        // One request for both the restore and the caller shows that the caller joined the running
        // refresh.
        QCOMPARE(server.requests.size(), status == 0 ? 0 : 1);
        QCOMPARE(manager->isSignedIn(), !signedOut);
        QCOMPARE(keychainEmpty(), signedOut);
        // A failure that keeps the session must also leave the stored tokens and expiry exactly as
        // they were.
        if (!signedOut) {
            QCOMPARE(stored(KeychainHelper::idTokenKey), QStringLiteral("stored-id"));
            QCOMPARE(stored(KeychainHelper::refreshTokenKey), QStringLiteral("stored-refresh"));
            QCOMPARE(stored(KeychainHelper::tokenExpiryKey), QStringLiteral("0"));
        }
    }

    void successfulRefreshKeepsAnOmittedRefreshToken()
    {
        StubHttpServer server;
        auto manager = restoredManager(server, "0");
        QVERIFY(manager);
        // The reply carries no refresh_token, so the one already stored has to survive, while the
        // id token and the expiry are replaced.
        server.enqueue(200, R"({"id_token":"fresh-id","expires_in":"120"})");
        LogCapture log;
        QCOMPARE(awaitTask(manager->getIDToken()), QStringLiteral("fresh-id"));
        QCOMPARE(stored(KeychainHelper::idTokenKey), QStringLiteral("fresh-id"));
        QCOMPARE(stored(KeychainHelper::refreshTokenKey), QStringLiteral("stored-refresh"));
        const double expiry = stored(KeychainHelper::tokenExpiryKey)->toDouble();
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // The reply grants 120 seconds; ten seconds either way allow for the time between the
        // reply and this check.
        QVERIFY(expiry > now + 110 && expiry < now + 130);
        QVERIFY(log.contains("[AuthManager] token refreshed"));
    }

    void refreshThreshold_data()
    {
        QTest::addColumn<QString>("expiry"); // "+N": N seconds from now
        QTest::addColumn<bool>("refreshes");
        // The limit lies between these two rows: with 61 seconds left the stored token is still
        // handed out, with 59 it is renewed first. An expiry that is zero, unreadable or absent
        // counts as already passed.
        QTest::newRow("61 s left") << "+61" << false;
        QTest::newRow("59 s left") << "+59" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("unparsable") << "soon" << true;
        QTest::newRow("absent") << "" << true;
    }
    void refreshThreshold()
    {
        QFETCH(QString, expiry);
        QFETCH(bool, refreshes);
        StubHttpServer server;
        // The offset becomes a time only here. QTest builds all rows before it runs the first one,
        // so a time worked out in the data function would have aged by the time its row ran.
        auto manager = restoredManager(server, expiry.startsWith('+') ? expiryIn(expiry.mid(1).toDouble()) : expiry);
        QVERIFY(manager);
        // Read once at the restore: the keychain is not asked again.
        m_keychain.failLookups = true;
        server.enqueue(200, R"({"id_token":"fresh-id"})");
        const QString token = awaitTask(manager->getIDToken());
        QCOMPARE(token, refreshes ? QStringLiteral("fresh-id") : QStringLiteral("stored-id"));
        // The restore's own refresh is one request, so a second one means that getIDToken
        // refreshed.
        QCOMPARE(server.requests.size(), refreshes ? 2 : 1);
    }

    void parallelCallersShareOneRefresh()
    {
        StubHttpServer server;
        auto manager = restoredManager(server, "0");
        QVERIFY(manager);
        server.enqueue(200, R"({"id_token":"fresh-id","refresh_token":"fresh-refresh"})");
        // The reply is held back so that all three calls are made while the refresh is still
        // waiting.
        server.hold();
        auto first = manager->getIDToken();
        auto second = manager->getIDToken();
        auto third = manager->getIDToken();
        QTRY_COMPARE(server.requests.size(), 2);
        server.release();
        QCOMPARE(awaitTask(std::move(first)), QStringLiteral("fresh-id"));
        QCOMPARE(awaitTask(std::move(second)), QStringLiteral("fresh-id"));
        QCOMPARE(awaitTask(std::move(third)), QStringLiteral("fresh-id"));
        // Still two: the restore's refresh and a single one for the three callers. Separate
        // refreshes would have raised the count.
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(stored(KeychainHelper::refreshTokenKey), QStringLiteral("fresh-refresh"));
    }

    void refreshFinishingAfterSignOutWritesNothing()
    {
        StubHttpServer server;
        auto manager = restoredManager(server, "0");
        QVERIFY(manager);
        // A good reply, so that only the sign-out can be the reason why nothing is written.
        server.enqueue(200, R"({"id_token":"late-id","refresh_token":"late-refresh"})");
        server.hold();
        auto pending = manager->getIDToken();
        // The refresh has to be on its way before the sign-out, or the test would only show a call
        // made while signed out.
        QTRY_COMPARE(server.requests.size(), 2);
        manager->signOut();
        server.release();
        const std::optional<AuthError> error = authErrorOf(std::move(pending));
        QVERIFY(error);
        QCOMPARE(error->kind(), AuthError::Kind::NotAuthenticated);
        // Neither late token may be stored: with them in the keychain, part of a session would be
        // back after the user had left it.
        QVERIFY(keychainEmpty());
        QVERIFY(!manager->isSignedIn());
    }

    // The caller asked under the old account: it gets no token at all, least of all the new account's.
    void refreshFinishingAfterAnotherSignInWritesNothing()
    {
        StubHttpServer server;
        auto manager = restoredManager(server, "0");
        QVERIFY(manager);
        // The replies are queued in the order they are released, not in the order of the requests:
        // Bob's sign-in is request three but is answered first, then Ann's refresh gets the late
        // tokens.
        server.enqueue(200, sessionReply("uid-bob", "bob@example.com", "bob-id"));
        server.enqueue(200, R"({"id_token":"late-ann-id","refresh_token":"late-ann-refresh"})");
        server.hold();
        auto refresh = manager->getIDToken();
        QTRY_COMPARE(server.requests.size(), 2);
        auto signIn = manager->signIn("bob@example.com", "bob-password");
        QTRY_COMPARE(server.requests.size(), 3);
        server.releaseLast(); // the sign-in is answered first
        awaitTask(std::move(signIn));
        server.release();
        const std::optional<AuthError> error = authErrorOf(std::move(refresh));
        QVERIFY(error);
        QCOMPARE(error->kind(), AuthError::Kind::NotAuthenticated);
        // Ann's late tokens must not replace Bob's, or his account id would be stored beside her
        // credentials.
        QCOMPARE(stored(KeychainHelper::idTokenKey), QStringLiteral("bob-id"));
        QCOMPARE(stored(KeychainHelper::refreshTokenKey), QStringLiteral("refresh-uid-bob"));
        QCOMPARE(manager->uid(), QStringLiteral("uid-bob"));
    }

    void restoreNeedsUidAndIdToken()
    {
        StubHttpServer server;
        // The id token is left out on purpose: a uid and a refresh token alone do not make a
        // session.
        KeychainHelper::write(KeychainHelper::uidKey, "uid-ann");
        KeychainHelper::write(KeychainHelper::refreshTokenKey, "stored-refresh");
        auto manager = makeManager(server.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QVERIFY(!manager->isSignedIn());
        QCOMPARE(manager->uid(), QString());
        // An incomplete session is no keyring failure, so there is nothing to tell the user, and
        // the items found are left where they are.
        QCOMPARE(manager->restoreProblem(), QString());
        QCOMPARE(stored(KeychainHelper::uidKey), QStringLiteral("uid-ann"));
        // A refresh would have left before this request: it is the first and only one.
        server.enqueue(200, "{}");
        awaitTask(manager->sendPasswordReset("ann@example.com"));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests[0].target.startsWith("/id/v1/accounts:sendOobCode"));
    }

    void restoreWithEmptyEmailShowsTheAccountId()
    {
        StubHttpServer server;
        server.enqueue(200, R"({"id_token":"fresh-id"})");
        // The token has an hour left, yet the start-up refresh still goes out, hence the reply
        // queued above.
        storeSession(expiryIn(3600), QString());
        LogCapture log;
        auto manager = makeManager(server.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QVERIFY(manager->isSignedIn());
        QCOMPARE(manager->email(), QString());
        QVERIFY(log.contains("[AuthManager] restored session for uid-ann"));
        QTRY_VERIFY(log.contains("[AuthManager] token refreshed"));
        // A restore is not a sign-in: it neither registers for the newsletter nor sends an
        // analytics event.
        QCOMPARE(m_newsletter.calls, 0);
        QVERIFY(m_analytics.events.isEmpty());
    }

    // The log names the restored account by its id, never by its e-mail address.
    void restoreLogsTheAccountIdNotTheEmail()
    {
        StubHttpServer server;
        server.enqueue(200, R"({"id_token":"fresh-id"})");
        storeSession(expiryIn(3600));
        LogCapture log;
        auto manager = makeManager(server.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QVERIFY(manager->isSignedIn());
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        // Waiting for the last message of the start-up makes the search below cover the restore
        // and the refresh together.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("[AuthManager] token refreshed"), 60000);
        QVERIFY(log.contains("[AuthManager] restored session for uid-ann"));
        QVERIFY2(!log.lines().join('\n').contains("ann@example.com"), qPrintable(log.lines().join('\n')));
    }

    // A keyring that does not answer in time, or refuses: the run starts signed out, says so
    // once in the log, and a late answer changes nothing.
    void keyringFailingAtRestore_data()
    {
        QTest::addColumn<bool>("silent"); // else it refuses the lookups
        QTest::newRow("no answer in time") << true;
        QTest::newRow("refusal") << false;
    }
    void keyringFailingAtRestore()
    {
        QFETCH(bool, silent);
        StubHttpServer server;
        storeSession(expiryIn(3600));
        if (silent)
            m_keychain.hold();
        else
            m_keychain.failLookups = true;
        LogCapture log;
        auto manager = makeManager(server.baseUrl());
        // Shortens the wait for the silent row. It is set after construction and must still count
        // for the restore already under way.
        manager->setRestoreTimeLimit(std::chrono::milliseconds(300));
        QSignalSpy finished(manager.get(), &AuthManager::restoreFinished);
        QVERIFY(manager->isRestoring());
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QVERIFY(!manager->isSignedIn());
        QCOMPARE(manager->restoreProblem(), AuthManager::keyringUnreachableText);
        QCOMPARE(log.count("[AuthManager] stored sign-in not restored"), 1);
        // Lets the held lookups answer after the restore has given up. The queue is drained and
        // the events are processed so that a late result would have reached the manager before the
        // checks below.
        m_keychain.release();
        QVERIFY(KeychainQueue::waitForDone(60000));
        QCoreApplication::processEvents();
        // A second signal would mean that the late answer had been taken as another restore.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!manager->isSignedIn());
        QCOMPARE(server.requests.size(), 0);
        QVERIFY(!keychainEmpty()); // nothing removed on a guess
    }

    // The keyring refuses the new items: the session holds for this run, the user hears it once,
    // and the next launch starts signed out.
    void sessionTheKeyringRefusesHoldsForTheRun()
    {
        StubHttpServer server;
        storeSession(expiryIn(3600)); // an earlier account's items
        server.enqueue(500, "{}");
        auto manager = makeManager(server.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(manager->isSignedIn(), 60000);
        // Switched on only after Ann's session was restored, so just the saving of Bob's session
        // fails.
        m_keychain.failStores = true;
        QSignalSpy notSaved(manager.get(), &AuthManager::sessionNotSaved);
        server.enqueue(200, sessionReply("uid-bob", "bob@example.com", "bob-id"));
        awaitTask(manager->signIn("bob@example.com", "pw1234"));
        QTRY_COMPARE_WITH_TIMEOUT(notSaved.size(), 1, 60000);
        QVERIFY(manager->isSignedIn());
        QCOMPARE(manager->uid(), QStringLiteral("uid-bob"));
        // The token comes from memory, as the keychain holds nothing by now.
        QCOMPARE(awaitTask(manager->getIDToken()), QStringLiteral("bob-id"));
        QVERIFY(keychainEmpty()); // neither half of Bob's session nor Ann's is left to restore

        // Stores work again, so the next manager starts signed out because the items are gone and
        // not because the store still fails.
        m_keychain.failStores = false;
        auto nextLaunch = makeManager(server.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(!nextLaunch->isRestoring(), 60000);
        QVERIFY(!nextLaunch->isSignedIn());
        // The spy watches the first manager: a second signal would tell the user of the same
        // failure again.
        QCOMPARE(notSaved.size(), 1);
    }

    void signInAppliesAndReports()
    {
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        server.enqueue(200, sessionReply("uid-ann", "ann@example.com", "ann-id"));
        QString uidWhenSignedIn;
        // Records the uid at the moment of the signal: a listener that reads the account from its
        // handler must already find the new one.
        connect(manager.get(), &AuthManager::isSignedInChanged, this, [&] { uidWhenSignedIn = manager->uid(); });
        LogCapture log;
        // The leading space, the capital letter and the space in the password show that the input
        // is sent as typed. The address the manager shows afterwards is the one from the reply.
        awaitTask(manager->signIn(" Ann@Example.com", "pass word"));

        const QJsonObject sent = bodyOf(server.requests[0]);
        QCOMPARE(sent.value("email").toString(), QStringLiteral(" Ann@Example.com"));
        QCOMPARE(sent.value("password").toString(), QStringLiteral("pass word"));
        QCOMPARE(sent.value("returnSecureToken").toBool(), true);
        QCOMPARE(uidWhenSignedIn, QStringLiteral("uid-ann"));
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(stored(KeychainHelper::refreshTokenKey), QStringLiteral("refresh-uid-ann"));
        QCOMPARE(m_analytics.events.size(), 1);
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_signin"));
        QCOMPARE(m_analytics.events[0].parameters,
                 (QVariantMap { { "method", "password" }, { "platform", "linux" }, { "app_version", TavroAnalytics::appVersion() } }));
        // The registration may run after signIn has returned, so the count is awaited.
        QTRY_COMPARE(m_newsletter.calls, 1);
        // The account id, never the e-mail address.
        QVERIFY(log.contains("[AuthManager] signed in as uid-ann"));
        QVERIFY(!log.contains("ann@example.com"));
    }

    void incompleteSignInReplyIsRefused_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value"); // undefined: left out
        // An undefined value tells the test to remove the member, which is a different case from
        // the rows that keep localId but give it an unacceptable value.
        QTest::newRow("no idToken") << "idToken" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no refreshToken") << "refreshToken" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no localId") << "localId" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("localId empty") << "localId" << QJsonValue("");
        QTest::newRow("localId with /") << "localId" << QJsonValue("uid/../other");
        QTest::newRow("localId ..") << "localId" << QJsonValue("..");
        QTest::newRow("localId 129 characters") << "localId" << QJsonValue(QString(129, 'a'));
    }
    void incompleteSignInReplyIsRefused()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        const QString missing = value.isUndefined() ? member : QString();
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        QJsonObject reply = QJsonDocument::fromJson(sessionReply("uid-ann", "ann@example.com", "ann-id")).object();
        if (value.isUndefined())
            reply.remove(member);
        else
            reply.insert(member, value);
        // One reply for each of the three ways to sign in, which must all refuse the same reply.
        for (int i = 0; i < 3; ++i)
            server.enqueue(200, QJsonDocument(reply).toJson());

        // The plus sign turns each captureless lambda into a plain function pointer, which gives
        // the braced list a single element type.
        for (auto* attempt : { +[](AuthManager& m) { return m.signIn("ann@example.com", "pw1234"); },
                               +[](AuthManager& m) { return m.createAccount("ann@example.com", "pw1234"); },
                               +[](AuthManager& m) { return m.signInWithGoogle("google-token", "access"); } }) {
            // Two requests have gone out once the password sign-in and the sign-up are done, so
            // the next attempt is the Google one.
            if (missing == "idToken" && server.requests.size() == 2)
                break; // a Google reply without an identity token asks for the password instead
            const std::optional<AuthError> error = authErrorOf(attempt(*manager));
            QVERIFY(error);
            QCOMPARE(error->message(), QStringLiteral("The sign-in reply was incomplete. Please try again."));
        }
        // A refused reply must leave no trace: no event, no stored item, no session, no newsletter
        // call.
        QVERIFY(m_analytics.events.isEmpty());
        QVERIFY(keychainEmpty());
        QVERIFY(!manager->isSignedIn());
        QCOMPARE(m_newsletter.calls, 0);
    }

    // A sign-out, another account's sign-in, or the manager's end, while a sign-in waits for its
    // reply: the reply applies nothing and the caller hears it.
    void interruptedSignInAppliesNothing_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("interruption");
        // Three flows by three interruptions make nine rows.
        for (const char* flow : { "password", "sign-up", "google" })
            for (const char* interruption : { "sign-out", "other account", "manager gone" })
                QTest::addRow("%s, %s", flow, interruption) << flow << interruption;
    }
    void interruptedSignInAppliesNothing()
    {
        QFETCH(QString, flow);
        QFETCH(QString, interruption);
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        // Bob's reply comes first because his request is released first in the row with another
        // account. In the other rows it goes to Ann's request, which makes no difference, as
        // nothing of it may be applied.
        server.enqueue(200, sessionReply("uid-bob", "bob@example.com", "bob-id"));
        server.enqueue(200, sessionReply("uid-ann", "ann@example.com", "ann-id"));
        server.hold();
        auto pending = flow == "password" ? manager->signIn("ann@example.com", "pw1234")
            : flow == "sign-up"           ? manager->createAccount("ann@example.com", "pw1234")
                                          : manager->signInWithGoogle("google-token", "access");
        // The sign-in must be waiting at the server before it is interrupted.
        QTRY_COMPARE(server.requests.size(), 1);
        if (interruption == "sign-out") {
            manager->signOut();
        } else if (interruption == "other account") {
            auto other = manager->signIn("bob@example.com", "bob-password");
            QTRY_COMPARE(server.requests.size(), 2);
            server.releaseLast();
            awaitTask(std::move(other));
        } else {
            // The task outlives its manager here and must end with an error without using it.
            manager.reset();
        }
        server.release();
        const std::optional<AuthError> error = authErrorOf(std::move(pending));
        QVERIFY(error);
        QCOMPARE(error->kind(), AuthError::Kind::NotAuthenticated);
        if (interruption == "other account") {
            QCOMPARE(manager->uid(), QStringLiteral("uid-bob"));
            QCOMPARE(stored(KeychainHelper::idTokenKey), QStringLiteral("bob-id"));
            // The one event belongs to Bob's sign-in; the interrupted one reports nothing.
            QCOMPARE(m_analytics.events.size(), 1);
        } else {
            // The manager is null in the row that destroys it.
            if (manager)
                QVERIFY(!manager->isSignedIn());
            QVERIFY(keychainEmpty());
            QVERIFY(m_analytics.events.isEmpty());
        }
    }

    void googleSignInLinksAfterPasswordSignIn_data()
    {
        QTest::addColumn<QString>("passwordEmail");
        QTest::addColumn<bool>("links");
        // Addresses are matched without regard to case, so ANN and ann are one account; with
        // another address the Google credential must not be linked.
        QTest::newRow("same e-mail, other case") << "ANN@example.com" << true;
        QTest::newRow("other e-mail") << "bob@example.com" << false;
    }
    void googleSignInLinksAfterPasswordSignIn()
    {
        QFETCH(QString, passwordEmail);
        QFETCH(bool, links);
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        // The service answers with success but no tokens: the address already belongs to a
        // password account. The manager reports that and keeps the Google credential for the
        // password sign-in that follows.
        server.enqueue(200, R"({"needConfirmation":true,"email":"ann@example.com"})");
        const std::optional<AuthError> error = authErrorOf(manager->signInWithGoogle("google-token", "access-token"));
        QVERIFY(error);
        QCOMPARE(error->kind(), AuthError::Kind::AccountExistsWithPassword);
        QCOMPARE(error->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(manager->pendingGoogleCredential()->idToken, QStringLiteral("google-token"));
        QVERIFY(!manager->isSignedIn());
        const QJsonObject googleBody = bodyOf(server.requests[0]);
        QCOMPARE(googleBody.value("postBody").toString(), QStringLiteral("id_token=google-token&providerId=google.com"));
        QCOMPARE(googleBody.value("requestUri").toString(), QStringLiteral("http://localhost"));

        server.enqueue(200, sessionReply("uid-ann", passwordEmail, "ann-id"));
        server.enqueue(200, R"({"localId":"uid-ann"})");
        LogCapture log;
        awaitTask(manager->signIn(passwordEmail, "pw1234"));
        // The credential is used up by the password sign-in in both rows, also where the addresses
        // differ and nothing is linked.
        QVERIFY(!manager->pendingGoogleCredential());
        if (links) {
            QTRY_VERIFY(log.contains("[AuthManager] linked Google provider to password account"));
            // Request 0 was the Google attempt and 1 the password sign-in, so 2 is the link. It
            // carries the id token of the new session together with the kept Google token.
            const QJsonObject linkBody = bodyOf(server.requests[2]);
            QCOMPARE(linkBody.value("idToken").toString(), QStringLiteral("ann-id"));
            QCOMPARE(linkBody.value("postBody").toString(), QStringLiteral("id_token=google-token&providerId=google.com"));
            // The link reply holds no tokens, and the stored ones must stay those of the password
            // sign-in.
            QCOMPARE(stored(KeychainHelper::idTokenKey), QStringLiteral("ann-id"));
        } else {
            // A link would have left before this request.
            server.enqueue(200, "{}");
            awaitTask(manager->sendPasswordReset("ann@example.com"));
            QCOMPARE(server.requests.size(), 3);
            QVERIFY(server.requests[2].target.startsWith("/id/v1/accounts:sendOobCode"));
        }
    }

    void googleSignInOfANewUserIsASignUp()
    {
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        // The last argument sets isNewUser, which alone turns the Google event from a sign-in into
        // a sign-up.
        server.enqueue(200, sessionReply("uid-new", "new@example.com", "new-id", true));
        awaitTask(manager->signInWithGoogle("google-token", "access-token"));
        QVERIFY(manager->isSignedIn());
        QCOMPARE(m_analytics.events.size(), 1);
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_signup"));
        QCOMPARE(m_analytics.events[0].parameters.value("method"), QVariant("google"));
    }

    void signOutClearsEverythingButThePendingCredential()
    {
        StubHttpServer server;
        auto manager = makeManager(server.baseUrl());
        server.enqueue(200, R"({"needConfirmation":true,"email":"ann@example.com"})");
        // The error is expected and dropped; the call is made to leave a pending credential
        // behind.
        authErrorOf(manager->signInWithGoogle("google-token", "access-token"));
        server.enqueue(200, sessionReply("uid-ann", "ann@example.com", "ann-id"));
        // An account is created here because a password sign-in would use up the pending
        // credential.
        awaitTask(manager->createAccount("ann@example.com", "pw1234"));
        QVERIFY(!keychainEmpty());
        LogCapture log;
        QSignalSpy signedIn(manager.get(), &AuthManager::isSignedInChanged);
        manager->signOut();
        // One sign-out gives one signal, though several fields are cleared.
        QCOMPARE(signedIn.size(), 1);
        QVERIFY(keychainEmpty());
        QCOMPARE(manager->uid(), QString());
        QCOMPARE(manager->email(), QString());
        QVERIFY(log.contains("[AuthManager] signed out"));
        QVERIFY(manager->pendingGoogleCredential());
        const std::optional<AuthError> error = authErrorOf(manager->getIDToken());
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Not signed in"));
    }

    void missingRefreshTokenSignsOut()
    {
        StubHttpServer server;
        storeSession("0");
        // The uid and the id token remain, so the restore first takes the session as valid.
        KeychainHelper::remove(KeychainHelper::refreshTokenKey);
        auto manager = makeManager(server.baseUrl());
        // The restore's own refresh finds no refresh token and ends the session.
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isRestoring(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isSignedIn(), 60000);
        const std::optional<AuthError> error = authErrorOf(manager->getIDToken());
        QVERIFY(error);
        QCOMPARE(error->kind(), AuthError::Kind::NotAuthenticated);
        QVERIFY(keychainEmpty());
        // Without a refresh token there is nothing to send, so the session ends without asking the
        // server.
        QCOMPARE(server.requests.size(), 0);
    }

    void loadAPIKey_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<QString>("key"); // empty: a ConfigurationError
        QTest::newRow("key") << QByteArray(R"({"API_KEY":"abc"})") << "abc";
        QTest::newRow("no file") << QByteArray("-") << "";
        QTest::newRow("not json") << QByteArray("API_KEY=abc") << "";
        QTest::newRow("no entry") << QByteArray(R"({"PROJECT_ID":"p"})") << "";
        // The entry must be a string; a number is refused like a missing entry and not converted.
        QTest::newRow("number") << QByteArray(R"({"API_KEY":5})") << "";
    }
    void loadAPIKey()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath("options.json");
        if (content != "-") {
            // The file is closed at the end of this block, so its content is written out before
            // loadAPIKey reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        try {
            QCOMPARE(AuthManager::loadAPIKey(path), key);
            // Fails a row that expects an error but gets an empty key back: the comparison above
            // would accept that.
            QVERIFY(!key.isEmpty());
        } catch (const ConfigurationError& error) {
            QVERIFY(key.isEmpty());
            QVERIFY(error.message().contains("\"API_KEY\""));
            QVERIFY(error.message().contains(path));
        }
    }

    void missingAPIKeyEndsTheProcessWithAMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("options.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"PROJECT_ID":"p"})");
        // Closed before the child starts, so that the child finds the content on disk.
        file.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same test binary; the variable makes its main load the file instead of
        // running the tests. A separate process is needed because the call under test ends the one
        // it runs in.
        environment.insert("TAVRO_LOAD_API_KEY_OR_EXIT", path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath());
        QVERIFY(child.waitForFinished(120000)); // a busy machine can take long to start a process
        QCOMPARE(child.exitStatus(), QProcess::NormalExit); // not an abort
        QCOMPARE(child.exitCode(), 1);
        const QString message = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(message.contains("\"API_KEY\"") && message.contains(path), qPrintable(message));
    }

    void builtInOptionsFileHasAKey()
    {
        // Checks the options file the program itself names, so a build with a file that lacks the
        // key fails here and not at start-up.
        QVERIFY(!AuthManager::loadAPIKey(AuthManager::optionsFile).isEmpty());
    }

private:
    // These outlive the managers, which are locals of the test functions and are given the HTTP
    // client and a pointer to the newsletter double.
    HttpClient m_http;
    MemorySecretStore m_keychain;
    RecordingAnalyticsClient m_analytics;
    CountingNewsletter m_newsletter;
};

// With TAVRO_LOAD_API_KEY_OR_EXIT set, the binary only loads that options file (see
// missingAPIKeyEndsTheProcessWithAMessage).
int main(int argc, char* argv[])
{
    // Created before the branch, so the application object exists both for the tests, which need
    // its event loop, and for the child run.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TAVRO_LOAD_API_KEY_OR_EXIT")) {
        AuthManager::loadAPIKeyOrExit(qEnvironmentVariable("TAVRO_LOAD_API_KEY_OR_EXIT"));
        // Reached only when the key was loaded; otherwise the call above has already ended the
        // process with code 1.
        return 0;
    }
    tst_AuthManager test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AuthManager.moc"
