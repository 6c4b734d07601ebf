// The identity service's replies as IdentityClient reads them (against a loopback stub).
#include "account/AuthError.h"
#include "account/IdentityClient.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/StubHttpServer.h"

#include <QJsonDocument>
#include <QTest>

// Checks how replies of the identity service become values or errors. The parsing functions are
// given text or JSON directly. The request tests each start their own stub server, queue one
// reply, await a call on a client aimed at that stub, and then compare the outcome and, in most of
// them, the request the stub recorded. The reply must be queued before the call is awaited.
class tst_IdentityClient : public QObject
{
    Q_OBJECT

    IdentityClient clientFor(const StubHttpServer& server)
    {
        // The prefixes "id/" and "st/" put both services on one stub and still let the recorded
        // target tell which was called: /id/v1/... for account requests, /st/v1/token for a
        // refresh.
        return IdentityClient({ server.baseUrl() + QStringLiteral("id/"), server.baseUrl() + QStringLiteral("st/"),
                                QStringLiteral("test-key"), QStringLiteral("google.com"),
                                QStringLiteral("http://localhost") },
                              m_http);
    }

private slots:
    // The whole text must be an optional sign and digits that fit a qint64; anything else gives
    // 3600. Nothing is trimmed, so " 60" yields 3600 and not 60. A negative number is passed on,
    // so callers can receive one.
    void lifetimeSeconds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("plain") << "3600" << qint64(3600);
        QTest::newRow("plus") << "+120" << qint64(120);
        QTest::newRow("minus") << "-5" << qint64(-5);
        QTest::newRow("empty") << "" << qint64(3600);
        QTest::newRow("space") << " 60" << qint64(3600);
        QTest::newRow("new line") << "60\n" << qint64(3600);
        QTest::newRow("fraction") << "60.5" << qint64(3600);
        // One more than the largest qint64, 2^63 - 1, so it falls back instead of wrapping round;
        // the row after it is the limit itself and is kept.
        QTest::newRow("overflow") << "9223372036854775808" << qint64(3600);
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    }
    void lifetimeSeconds()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(IdentityClient::lifetimeSeconds(text), seconds);
    }

    // An id is plain with 1 to 128 characters and nothing that could change a URL or path built
    // from it, such as a slash, dots, a question mark or a percent sign.
    void plainAccountIds_data()
    {
        QTest::addColumn<QString>("localId");
        QTest::addColumn<bool>("plain");
        QTest::newRow("emulator id") << "Xb3-kZ_09aQ" << true;
        QTest::newRow("128 characters") << QString(128, 'a') << true;
        QTest::newRow("129 characters") << QString(129, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("query") << "a?b" << false;
        // The percent sign is refused as it stands; the text is not decoded first.
        QTest::newRow("percent") << "a%2Fb" << false;
        QTest::newRow("not ascii") << QStringLiteral("\u00e4bc") << false;
        // In a regular expression '$' also matches before a final line break, so this row calls
        // for a match of the whole string.
        QTest::newRow("new line") << "abc\n" << false;
    }
    void plainAccountIds()
    {
        QFETCH(QString, localId);
        QFETCH(bool, plain);
        QCOMPARE(AuthResult::isPlainAccountId(localId), plain);
    }

    void replyMembersOfTheWrongTypeCountAsMissing()
    {
        const AuthResult result = AuthResult::fromJson(QJsonDocument::fromJson(
            R"({"idToken":1,"refreshToken":"r","localId":"u","email":null,"expiresIn":3600,"isNewUser":"true","needConfirmation":true})")
                                                           .object());
        QCOMPARE(result.idToken, QString());
        QCOMPARE(result.refreshToken, QStringLiteral("r"));
        // A null email becomes an absent value, while a missing idToken becomes an empty string.
        QCOMPARE(result.email, std::nullopt);
        QCOMPARE(result.expiresIn, QStringLiteral("3600"));
        // The text "true" does not count as the boolean; needConfirmation, a real boolean, does.
        QVERIFY(!result.isNewUser);
        QVERIFY(result.needConfirmation);
        // A refresh token and an account id are present, yet without a usable idToken there is no
        // session.
        QVERIFY(!result.holdsSession());
    }

    // The server's own message is used whole, including any detail after the code. If it is
    // missing or not text, the status stands in, as in "HTTP 503". A 2xx reply that is not a JSON
    // object is an error too.
    void accountRequestErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("server code") << 400 << QByteArray(R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"}})")
                                     << "EMAIL_NOT_FOUND";
        QTest::newRow("code with detail") << 400
                                          << QByteArray(R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})")
                                          << "WEAK_PASSWORD : Password should be at least 6 characters";
        QTest::newRow("not json") << 503 << QByteArray("Service Unavailable") << "HTTP 503";
        QTest::newRow("message not text") << 400 << QByteArray(R"({"error":{"message":7}})") << "HTTP 400";
        QTest::newRow("2xx array") << 200 << QByteArray("[1,2]") << "Invalid JSON response";
    }
    void accountRequestErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        StubHttpServer server;
        server.enqueue(status, body);
        IdentityClient client = clientFor(server);
        try {
            awaitTask(client.authRequest(QStringLiteral("accounts:signUp"), { { "email", "a@b.c" } }));
            QFAIL("expected an AuthError");
        } catch (const AuthError& error) {
            QCOMPARE(error.kind(), AuthError::Kind::ServerError);
            QCOMPARE(error.message(), message);
        }
        // The target is made of the base, "v1/", the method name and the key, and is the same
        // whatever the reply.
        QCOMPARE(server.requests[0].target, QByteArray("/id/v1/accounts:signUp?key=test-key"));
    }

    // This reply carries only an email, so authRequest() must not insist on tokens. The missing
    // lifetime is filled in as "3600".
    void passwordResetReplyWithoutTokensIsAResult()
    {
        StubHttpServer server;
        server.enqueue(200, R"({"email":"a@b.c"})");
        IdentityClient client = clientFor(server);
        const AuthResult result = awaitTask(client.authRequest(QStringLiteral("accounts:sendOobCode"), {}));
        QCOMPARE(result.email, QStringLiteral("a@b.c"));
        QCOMPARE(result.expiresIn, QStringLiteral("3600"));
    }

    void refreshReplyDefaults()
    {
        StubHttpServer server;
        server.enqueue(200, R"({"id_token":"new-id","expires_in":120})");
        IdentityClient client = clientFor(server);
        const TokenRefreshReply reply = awaitTask(client.exchangeRefreshToken(QStringLiteral("stored-refresh")));
        QVERIFY(!reply.refused);
        QCOMPARE(reply.idToken, QStringLiteral("new-id"));
        // Absent rather than empty, so a caller can tell that the service sent no new refresh
        // token.
        QCOMPARE(reply.refreshToken, std::nullopt);
        // The lifetime came as the number 120, not as text, so it counts as missing and the
        // default applies.
        QCOMPARE(reply.expiresIn, QStringLiteral("3600"));
        QCOMPARE(server.requests[0].target, QByteArray("/st/v1/token?key=test-key"));
        const QJsonObject sent = QJsonDocument::fromJson(server.requests[0].body).object();
        QCOMPARE(sent.value("grant_type").toString(), QStringLiteral("refresh_token"));
        QCOMPARE(sent.value("refresh_token").toString(), QStringLiteral("stored-refresh"));
    }

private:
    HttpClient m_http;
};

QTEST_GUILESS_MAIN(tst_IdentityClient)
#include "tst_IdentityClient.moc"
