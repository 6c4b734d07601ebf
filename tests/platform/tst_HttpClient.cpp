// HttpClient: which addresses it contacts, what comes back as a reply and what as an error.
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/StubHttpServer.h"

#include <QTest>
#include <QCoroTask>

class tst_HttpClient : public QObject
{
    Q_OBJECT

private slots:
    void allowedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://identitytoolkit.googleapis.com/v1/x" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:9099/x" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:9099/x" << true;
        QTest::newRow("http localhost") << "http://localhost:9099/x" << true;
        QTest::newRow("http elsewhere") << "http://example.com/x" << false;
        QTest::newRow("http private address") << "http://10.0.0.1/x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void allowedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(HttpClient::isAllowed(QUrl(url)), allowed);
    }

    void refusedAddressThrowsWithoutContact()
    {
        HttpClient client;
        try {
            awaitTask(client.post(QUrl(QStringLiteral("http://example.com/v1/x?key=k")), {}, "{}"));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError& error) {
            QVERIFY(error.message().contains(QLatin1String("http://example.com/v1/x")));
            QVERIFY(!error.message().contains(QLatin1String("key=")));
        }
    }

    void anyStatusIsAReplyWithItsBody()
    {
        StubHttpServer server;
        server.enqueue(503, "not json");
        HttpClient client;
        const HttpResponse response = awaitTask(client.post(
            QUrl(server.baseUrl() + QStringLiteral("path?q=1")), { { "Content-Type", "application/json" } }, "{\"a\":1}"));
        QCOMPARE(response.statusCode, 503);
        QCOMPARE(response.body, QByteArray("not json"));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].method, QByteArray("POST"));
        QCOMPARE(server.requests[0].target, QByteArray("/path?q=1"));
        QCOMPARE(server.requests[0].body, QByteArray("{\"a\":1}"));
    }

    void connectionRefusedIsANetworkError()
    {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        HttpClient client;
        try {
            awaitTask(client.post(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), {}, "{}"));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError& error) {
            QCOMPARE(error.code(), QNetworkReply::ConnectionRefusedError);
        }
    }

    void redirectsFollowTheSameRule_data()
    {
        QTest::addColumn<QString>("location"); // "stub": another path of the stub
        QTest::addColumn<bool>("followed");
        QTest::newRow("loopback") << "stub" << true;
        QTest::newRow("plain http elsewhere") << "http://tavro-test.invalid/x" << false;
    }
    void redirectsFollowTheSameRule()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        StubHttpServer server;
        const QByteArray target = location == "stub" ? (server.baseUrl() + "moved").toUtf8() : location.toUtf8();
        server.enqueue(307, {}, "Location: " + target + "\r\n");
        server.enqueue(200, "{}");
        HttpClient client;
        const HttpClient::Headers json { { "Content-Type", "application/json" } };
        std::optional<int> status;
        try {
            status = awaitTask(client.post(QUrl(server.baseUrl() + "first"), json, "{}")).statusCode;
        } catch (const NetworkError&) {
        }
        QCOMPARE(status == 200, followed);
        QCOMPARE(server.requests.size(), followed ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
