// The account service against the identity service's emulator (scripts/peers start), with the
// session in gnome-keyring on a private session bus.
#include "account/AuthManager.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/AdminRequest.h"
#include "support/AuthEmulatorProbe.h"
#include "support/AwaitTask.h"
#include "support/GnomeKeyring.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrl>
#include <QUuid>

namespace {

QString uniqueEmail(const char* prefix)
{
    return QStringLiteral("%1-%2@example.com").arg(QLatin1String(prefix), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// The emulator's fake Google identity token: URL-encoded JSON claims.
QString fakeGoogleToken(const QString& email, bool emailVerified)
{
    // The "sub" claim is derived from the e-mail, so two tokens for one address name the same
    // Google identity.
    const QJsonObject claims { { "sub", "google-" + email }, { "email", email }, { "email_verified", emailVerified } };
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))));
}

} // namespace

class tst_AuthEmulator : public QObject
{
    Q_OBJECT

    QString m_host = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    QString m_project = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_PROJECT", QStringLiteral("demo-tavro"));
    // Must be started before the first AuthManager is made, because the session is stored there.
    GnomeKeyring m_keyring;
    HttpClient m_http;
    QNetworkAccessManager m_admin;
    // Shared by all tests, so a test clears the events just before the action whose events it
    // checks.
    RecordingAnalyticsClient m_analytics;
    std::unique_ptr<LogCapture> m_log;
    QStringList m_secrets; // passwords and tokens that must never reach a log line
    QString m_email = uniqueEmail("pw");
    // passwordFlows_data repeats this literal as "right"; the rows for the existing account work
    // only while the two are equal.
    const QString m_password = QStringLiteral("correct-horse-7");

    // Each call stands for a fresh start of the application. The caller owns the manager and can
    // destroy it early to play a quit, as refreshRestoreAndSignOut does.
    std::unique_ptr<AuthManager> makeManager()
    {
        const QString base = QStringLiteral("http://%1/").arg(m_host);
        return std::make_unique<AuthManager>(
            IdentityClient::Configuration { base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                            AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                            "http://localhost" },
            m_http);
    }

    // The path must start with a slash, since it is joined directly to host and port. A reply that
    // is not a JSON object gives an empty object, so callers see missing fields and no error.
    QJsonObject emulator(const QByteArray& verb, const QString& path, const QJsonObject& body = {})
    {
        const QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_host, path)));
        return QJsonDocument::fromJson(adminRequest(m_admin, request, verb, body).body).object();
    }

    // The setting belongs to the emulator's project and not to a manager, so it stays in force for
    // later tests until it is changed again.
    void setImprovedEmailPrivacy(bool on)
    {
        emulator("PATCH", QStringLiteral("/emulator/v1/projects/%1/config").arg(m_project),
                 { { "emailPrivacyConfig", QJsonObject { { "enableImprovedEmailPrivacy", on } } } });
    }

    // Asks the server which providers the account behind the token has. Without a matching user,
    // at(0) gives an undefined value and the result is an empty list.
    QStringList providersOf(const QString& idToken)
    {
        const QJsonObject reply = emulator("POST", "/identitytoolkit.googleapis.com/v1/accounts:lookup?key=any",
                                           { { "idToken", idToken } });
        QStringList providers;
        for (const QJsonValue& info : reply.value("users").toArray().at(0).toObject().value("providerUserInfo").toArray())
            providers << info.toObject().value("providerId").toString();
        return providers;
    }

    // Call this after a sign-in and before signOut, which removes the tokens from the keychain.
    void rememberStoredTokens()
    {
        // Keychain writes are queued; reading before the queue is empty could miss the new tokens
        // or return the previous ones.
        KeychainQueue::waitForDone(60000);
        // Empty tokens are left out because every string contains the empty string, which would
        // make the final log check fail on any line.
        for (const QString& key : { KeychainHelper::idTokenKey, KeychainHelper::refreshTokenKey })
            if (const auto token = KeychainHelper::read(key); token && !token->isEmpty())
                m_secrets << *token;
    }

private slots:
    void initTestCase()
    {
        // The probe returns an empty text when the emulator answers. A failure in initTestCase
        // skips the tests, so a missing emulator gives one clear message.
        const QString unreachable = authEmulatorUnreachable(m_host);
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable));
        const QString problem = m_keyring.start();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        // Capture starts before the first sign-up, so that its log lines are part of the final
        // check too.
        m_log = std::make_unique<LogCapture>();
        TavroAnalytics::setClient(&m_analytics);
        m_secrets << m_password;
        setImprovedEmailPrivacy(false);

        auto manager = makeManager();
        awaitTask(manager->createAccount(m_email, m_password));
        rememberStoredTokens();
        // Without this the next manager would find a stored session and restore it.
        manager->signOut();
    }

    void cleanupTestCase()
    {
        setImprovedEmailPrivacy(false);
        // The client is registered by address and m_analytics goes away with this object, so the
        // registration is taken back first.
        TavroAnalytics::setClient(nullptr);
    }

    // The e-mail column holds a keyword: "existing" becomes m_email, while the other words become
    // the prefix of a new address. The error column is compared with the server's message word for
    // word.
    void passwordFlows_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("email"); // "existing", "new" or "unknown"
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("improvedPrivacy");
        QTest::addColumn<QString>("error"); // empty: success
        const QString right = QStringLiteral("correct-horse-7");
        QTest::newRow("sign up") << true << "new" << "another-pass-1" << false << "";
        QTest::newRow("sign up, existing e-mail") << true << "existing" << right << false << "EMAIL_EXISTS";
        QTest::newRow("sign up, weak password") << true << "new" << "123" << false
                                                << "WEAK_PASSWORD : Password should be at least 6 characters";
        QTest::newRow("sign in") << false << "existing" << right << false << "";
        QTest::newRow("wrong password") << false << "existing" << "wrong-pass-1" << false << "INVALID_PASSWORD";
        QTest::newRow("unknown e-mail") << false << "unknown" << right << false << "EMAIL_NOT_FOUND";
        // With improved privacy on, a wrong password and an unknown address give the same error,
        // so the reply does not reveal whether an account exists.
        QTest::newRow("wrong password, private") << false << "existing" << "wrong-pass-1" << true << "INVALID_LOGIN_CREDENTIALS";
        QTest::newRow("unknown e-mail, private") << false << "unknown" << right << true << "INVALID_LOGIN_CREDENTIALS";
    }
    void passwordFlows()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, improvedPrivacy);
        QFETCH(QString, error);
        m_secrets << password;
        setImprovedEmailPrivacy(improvedPrivacy);
        const QString address = email == "existing" ? m_email : uniqueEmail(email.toLatin1().constData());
        auto manager = makeManager();
        m_analytics.events.clear();

        QString thrown;
        try {
            awaitTask(signUp ? manager->createAccount(address, password) : manager->signIn(address, password));
        } catch (const AuthError& authError) {
            QCOMPARE(authError.kind(), AuthError::Kind::ServerError);
            thrown = authError.message();
        }
        // Switched back before the checks below, because a failing QCOMPARE returns at once and
        // would leave the setting on for later tests.
        setImprovedEmailPrivacy(false);
        // On success "thrown" is still a null string, which QString treats as equal to the empty
        // one in the error column, so one comparison covers both outcomes.
        QCOMPARE(thrown, error);
        QCOMPARE(manager->isSignedIn(), error.isEmpty());
        if (error.isEmpty()) {
            rememberStoredTokens();
            QCOMPARE(manager->email(), address);
            // Exactly one event: a sign-up must not report a sign-in as well.
            QCOMPARE(m_analytics.events.size(), 1);
            QCOMPARE(m_analytics.events[0].name, signUp ? QStringLiteral("tavro_signup") : QStringLiteral("tavro_signin"));
            QCOMPARE(m_analytics.events[0].parameters.value("method"), QVariant("password"));
            manager->signOut();
        } else {
            QVERIFY(m_analytics.events.isEmpty());
            // Waiting first makes sure that a write still in the queue would be seen; a failed
            // attempt must not leave a user id behind.
            QVERIFY(KeychainQueue::waitForDone(60000));
            QCOMPARE(KeychainHelper::read(KeychainHelper::uidKey), std::nullopt);
        }
    }

    void passwordResetMail()
    {
        auto manager = makeManager();
        awaitTask(manager->sendPasswordReset(m_email));
        QVERIFY(!manager->isSignedIn());
        // The emulator sends no mail but lists the codes it would have sent. The list covers the
        // whole project, so the loop below searches it for this address and request type.
        const QJsonArray codes = emulator("GET", QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(m_project))
                                     .value("oobCodes")
                                     .toArray();
        bool found = false;
        for (const QJsonValue& code : codes)
            found |= code.toObject().value("email").toString() == m_email
                && code.toObject().value("requestType").toString() == "PASSWORD_RESET"
                && !code.toObject().value("oobCode").toString().isEmpty();
        QVERIFY2(found, "no reset code for the account");
    }

    void googleSignInOfANewUser()
    {
        const QString token = fakeGoogleToken(uniqueEmail("google"), true);
        m_secrets << token;
        auto manager = makeManager();
        m_analytics.events.clear();
        awaitTask(manager->signInWithGoogle(token, "access-token"));
        rememberStoredTokens();
        QVERIFY(manager->isSignedIn());
        QCOMPARE(m_analytics.events.size(), 1);
        // The address has no account yet, so the Google sign-in creates one and counts as a
        // sign-up.
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_signup"));
        QCOMPARE(m_analytics.events[0].parameters.value("method"), QVariant("google"));
        manager->signOut();
    }

    // Google sign-in is first refused because the address has a password account. The next
    // password sign-in on the same manager then links the Google identity, after which Google
    // leads to the same uid.
    void googleSignInLinksToThePasswordAccount()
    {
        const QString email = uniqueEmail("link");
        auto manager = makeManager();
        awaitTask(manager->createAccount(email, m_password));
        manager->signOut();

        const QString token = fakeGoogleToken(email, false);
        m_secrets << token;
        try {
            awaitTask(manager->signInWithGoogle(token, "access-token"));
            QFAIL("expected accountExistsWithPassword");
        } catch (const AuthError& error) {
            QCOMPARE(error.kind(), AuthError::Kind::AccountExistsWithPassword);
            QCOMPARE(error.email(), email);
        }
        QVERIFY(!manager->isSignedIn());

        // The upper-case address checks that the pending link is found whatever the case of the
        // letters.
        awaitTask(manager->signIn(email.toUpper(), m_password));
        const QString passwordUid = manager->uid();
        // Linking can finish after signIn has returned, so the test polls for the log line before
        // it reads the stored tokens.
        QTRY_VERIFY(m_log->contains("[AuthManager] linked Google provider to password account"));
        rememberStoredTokens();
        QVERIFY(providersOf(*KeychainHelper::read(KeychainHelper::idTokenKey)).contains("google.com"));
        manager->signOut();

        // The linked Google identity now signs in to the same account.
        m_analytics.events.clear();
        awaitTask(manager->signInWithGoogle(token, "access-token"));
        rememberStoredTokens();
        QCOMPARE(manager->uid(), passwordUid);
        // Reported as a sign-in, because this time the account already exists.
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_signin"));
        manager->signOut();
    }

    void refreshRestoreAndSignOut()
    {
        auto manager = makeManager();
        awaitTask(manager->signIn(m_email, m_password));
        rememberStoredTokens();
        const QString uid = manager->uid();

        // No signOut here: the session has to stay in the keychain for the next manager to
        // restore.
        manager.reset(); // the application quits
        // Earlier tests may have logged refreshes too, so the count is taken before the restart.
        // With 2 lines here, exactly 3 are expected below.
        const qsizetype refreshesBefore = m_log->lines().filter("[AuthManager] token refreshed").size();
        auto restarted = makeManager();
        QTRY_VERIFY_WITH_TIMEOUT(!restarted->isRestoring(), 60000);
        QVERIFY(restarted->isSignedIn());
        QCOMPARE(restarted->uid(), uid);
        QCOMPARE(restarted->email(), m_email);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->lines().filter("[AuthManager] token refreshed").size(), refreshesBefore + 1, 60000);
        const QString refreshed = awaitTask(restarted->getIDToken());
        rememberStoredTokens();
        QCOMPARE(KeychainHelper::read(KeychainHelper::idTokenKey), refreshed);
        const double expiry = KeychainHelper::read(KeychainHelper::tokenExpiryKey)->toDouble();
        // The expiry is stored as text in seconds since the epoch. If the clock shows 1000000, it
        // must be above 1003000, which means more than 50 minutes left.
        QVERIFY(expiry > double(QDateTime::currentSecsSinceEpoch()) + 3000);

        restarted->signOut();
        QVERIFY(KeychainQueue::waitForDone(60000));
        // Sign-out has to remove the entries entirely: a missing key reads as nullopt, while an
        // emptied one would read as an empty string.
        for (const QString& key : KeychainHelper::authKeys())
            QCOMPARE(KeychainHelper::read(key), std::nullopt);
    }

    // Runs last: every line logged above, against every secret used above.
    void noSecretInAnyLogLine()
    {
        // Guards against a check that passes for lack of secrets. Run alone, this test fails here,
        // since initTestCase adds at most three: the password and two tokens.
        QVERIFY(m_secrets.size() > 8);
        // Shows that the capture really received the manager's lines; an empty log would pass the
        // loops below.
        QVERIFY(m_log->contains("[AuthManager] signed in as"));
        for (const QString& line : m_log->lines())
            for (const QString& secret : m_secrets)
                QVERIFY2(!line.contains(secret), qPrintable("a secret in: " + line.left(40)));
    }
};

QTEST_GUILESS_MAIN(tst_AuthEmulator)
#include "tst_AuthEmulator.moc"
