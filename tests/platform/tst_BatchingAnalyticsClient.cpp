// The delivering analytics client over a stub collector, with a clock the test moves and the send
// tick fired by the test: batches and their order, what each reply does to a batch, the wait
// after failures, an offline stretch, the queue file across a restart, the size bound, switching
// collection off, and the flush at quit.
#include "platform/backend/BatchingAnalyticsClient.h"
#include "platform/net/HttpClient.h"
#include "support/LogCapture.h"
#include "support/StubHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr qint64 minute = 60'000;

// A client of the test's collector and queue file, and the clock it reads.
struct Rig
{
    QTemporaryDir dir;
    HttpClient http;
    qint64 nowMs = 1'700'000'000'000;

    QString queueFile() const { return dir.filePath(QStringLiteral("analytics-queue.jsonl")); }

    std::unique_ptr<BatchingAnalyticsClient> client(const StubHttpServer& server, qint64 maxQueueBytes = 1024 * 1024)
    {
        return client(QUrl(server.baseUrl() + QStringLiteral("analytics/collect")), maxQueueBytes);
    }
    std::unique_ptr<BatchingAnalyticsClient> client(const QUrl& collector, qint64 maxQueueBytes = 1024 * 1024)
    {
        BatchingAnalyticsClient::Configuration configuration;
        configuration.collectorURL = collector;
        configuration.queueFilePath = queueFile();
        configuration.installId = QStringLiteral("0F0F0F0F-1111-2222-3333-444455556666");
        configuration.maxQueueBytes = maxQueueBytes;
        configuration.sendInterval = 0ms;
        configuration.writeDelay = 0ms;
        configuration.quitBound = 2s;
        configuration.followNetwork = false;
        auto made = std::make_unique<BatchingAnalyticsClient>(configuration, http, [this] { return nowMs; });
        made->setCollectionEnabled(true);
        return made;
    }
};

void logNumbered(BatchingAnalyticsClient& client, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        client.logEvent(QStringLiteral("tavro_test_event"), { { QStringLiteral("n"), i } });
}

// Fires the send tick and waits until that run of sends has ended.
void tick(BatchingAnalyticsClient& client)
{
    QSignalSpy finished(&client, &BatchingAnalyticsClient::sendingFinished);
    client.sendDue();
    if (client.isSending())
        QVERIFY(finished.wait(60000));
}

QJsonObject batchOf(const StubHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The "n" parameter of every event of the batch, in order.
QList<int> numbersIn(const StubHttpServer::Request& request)
{
    QList<int> numbers;
    for (const QJsonValue& event : batchOf(request).value(QStringLiteral("events")).toArray())
        numbers.append(event[QStringLiteral("parameters")][QStringLiteral("n")].toInt());
    return numbers;
}

QList<int> range(int from, int count)
{
    QList<int> numbers;
    for (int i = from; i < from + count; ++i)
        numbers.append(i);
    return numbers;
}

QList<int> allNumbers(const QList<StubHttpServer::Request>& requests)
{
    QList<int> numbers;
    for (const StubHttpServer::Request& request : requests)
        numbers += numbersIn(request);
    return numbers;
}

} // namespace

class tst_BatchingAnalyticsClient : public QObject
{
    Q_OBJECT

private slots:
    void batchesOfAHundredInOrder()
    {
        Rig rig;
        StubHttpServer server;
        for (int i = 0; i < 3; ++i)
            server.enqueue(200, "{}");
        auto client = rig.client(server);
        logNumbered(*client, 0, 250);
        QVERIFY(server.requests.isEmpty()); // nothing goes out before the tick

        tick(*client);
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(numbersIn(server.requests[0]), range(0, 100));
        QCOMPARE(numbersIn(server.requests[1]), range(100, 100));
        QCOMPARE(numbersIn(server.requests[2]), range(200, 50));
        for (const StubHttpServer::Request& request : server.requests) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/analytics/collect"));
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
            QVERIFY2(!request.headers.contains("authorization"), "no credentials go to the collector");
            QCOMPARE(batchOf(request).value(QStringLiteral("dropped")).toInt(-1), 0);
        }
        QCOMPARE(client->queuedEvents(), 0);
        tick(*client);
        QCOMPARE(server.requests.size(), 3); // delivered events never go twice
    }

    // Each event carries the user id and properties current when it was logged, the install id
    // and the clock's time; an e-mail address is never sent.
    void eventsCarryWhatWasCurrentWhenLogged()
    {
        Rig rig;
        StubHttpServer server;
        server.enqueue(200, "{}");
        auto client = rig.client(server);
        client->setUserProperty(QStringLiteral("platform"), QStringLiteral("linux"));
        client->logEvent(QStringLiteral("tavro_app_launched"), { { QStringLiteral("platform"), QStringLiteral("linux") } });
        rig.nowMs += 5000;
        client->setUserId(QStringLiteral("uid-1"));
        client->setUserProperty(QStringLiteral("contact"), QStringLiteral("someone@example.com"));
        client->logEvent(QStringLiteral("tavro_signin"),
                         { { QStringLiteral("method"), QStringLiteral("password") },
                           { QStringLiteral("address"), QStringLiteral("someone@example.com") },
                           { QStringLiteral("displays"), 2 } });
        tick(*client);

        QCOMPARE(server.requests.size(), 1);
        const QJsonArray events = batchOf(server.requests[0]).value(QStringLiteral("events")).toArray();
        QCOMPARE(events.size(), 2);
        const QJsonObject launched = events[0].toObject();
        QCOMPARE(launched.value("name").toString(), QStringLiteral("tavro_app_launched"));
        QVERIFY2(!launched.contains("userId"), "no user id before sign-in");
        QCOMPARE(launched.value("timestampMs").toInteger(), rig.nowMs - 5000);
        QCOMPARE(launched.value("installId").toString(), QStringLiteral("0F0F0F0F-1111-2222-3333-444455556666"));
        QCOMPARE(launched["userProperties"]["platform"].toString(), QStringLiteral("linux"));
        const QJsonObject signedIn = events[1].toObject();
        QCOMPARE(signedIn.value("userId").toString(), QStringLiteral("uid-1"));
        QCOMPARE(signedIn.value("timestampMs").toInteger(), rig.nowMs);
        QCOMPARE(signedIn["parameters"]["method"].toString(), QStringLiteral("password"));
        QCOMPARE(signedIn["parameters"]["displays"].toInt(), 2);
        QVERIFY2(!server.requests[0].body.contains("someone@example.com"), server.requests[0].body.constData());
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cutOff");
        QTest::addColumn<bool>("kept");
        QTest::newRow("503 then 200") << 503 << false << true;
        QTest::newRow("500") << 500 << false << true;
        QTest::newRow("429") << 429 << false << true;
        QTest::newRow("408") << 408 << false << true;
        QTest::newRow("reply cut off") << 200 << true << true;
        QTest::newRow("400") << 400 << false << false;
        QTest::newRow("404") << 404 << false << false;
        QTest::newRow("413") << 413 << false << false;
    }
    // A kept batch waits a minute and then goes once; a refused one is dropped with one line.
    void replies()
    {
        QFETCH(int, status);
        QFETCH(bool, cutOff);
        QFETCH(bool, kept);
        Rig rig;
        StubHttpServer server;
        StubHttpServer::Reply first { status, "{\"ok\":true}" };
        if (cutOff) {
            first.delivery = StubHttpServer::Delivery::CutOff;
            first.sentBytes = 3;
        }
        server.enqueue(first);
        server.enqueue(200, "{}");
        auto client = rig.client(server);
        LogCapture log;
        logNumbered(*client, 0, 3);
        tick(*client);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(client->queuedEvents(), kept ? 3 : 0);
        const QStringList refusals = log.lines().filter(QStringLiteral("collector refused"));
        QCOMPARE(refusals.size(), kept ? 0 : 1);
        if (!kept)
            QVERIFY2(refusals.first().contains(QString::number(status)), qPrintable(refusals.first()));

        rig.nowMs += minute - 1;
        tick(*client);
        QCOMPARE(server.requests.size(), 1); // still waiting
        rig.nowMs += 1;
        tick(*client);
        QCOMPARE(server.requests.size(), kept ? 2 : 1);
        if (kept)
            QCOMPARE(numbersIn(server.requests[1]), range(0, 3));
        QCOMPARE(client->queuedEvents(), 0);
    }

    // Failed attempts wait 1, 2, 4, … minutes, never more than an hour; a success starts over.
    void waitDoublesUpToAnHour()
    {
        Rig rig;
        StubHttpServer server;
        auto client = rig.client(server);
        logNumbered(*client, 0, 1);
        QList<qint64> attemptMinutes;
        const qint64 start = rig.nowMs;
        server.enqueue(503, "busy");
        for (qint64 minuteNo = 0; minuteNo <= 250; ++minuteNo) {
            const qsizetype before = server.requests.size();
            rig.nowMs = start + minuteNo * minute;
            tick(*client);
            if (server.requests.size() > before) {
                attemptMinutes.append(minuteNo);
                server.enqueue(503, "busy");
            }
        }
        QCOMPARE(attemptMinutes, (QList<qint64> { 0, 1, 3, 7, 15, 31, 63, 123, 183, 243 }));
        QCOMPARE(client->queuedEvents(), 1);

        // After a success the wait starts again at one minute.
        rig.nowMs = start + 303 * minute;
        tick(*client); // the queued 503
        server.enqueue(200, "{}");
        rig.nowMs += 60 * minute;
        tick(*client);
        QCOMPARE(client->queuedEvents(), 0);
        logNumbered(*client, 1, 1);
        server.enqueue(503, "busy");
        tick(*client);
        server.enqueue(200, "{}");
        rig.nowMs += minute;
        tick(*client);
        QCOMPARE(client->queuedEvents(), 0);
    }

    // Three ticks without a collector lose nothing; when the network returns, everything goes
    // at once, in order, once.
    void offlineForThreeTicks()
    {
        Rig rig;
        quint16 port = 0;
        {
            StubHttpServer gone;
            port = gone.port();
        }
        auto client = rig.client(QUrl(QStringLiteral("http://127.0.0.1:%1/analytics/collect").arg(port)));
        logNumbered(*client, 0, 120);
        for (int i = 0; i < 3; ++i) {
            tick(*client);
            logNumbered(*client, 120 + i, 1);
            rig.nowMs += minute;
        }
        QCOMPARE(client->queuedEvents(), 123);

        StubHttpServer back(port);
        QVERIFY2(back.port() == port, "the collector's port is free again");
        back.enqueue(200, "{}");
        back.enqueue(200, "{}");
        QSignalSpy finished(client.get(), &BatchingAnalyticsClient::sendingFinished);
        client->networkReturned();
        QVERIFY(finished.wait(60000));
        QCOMPARE(back.requests.size(), 2);
        QCOMPARE(allNumbers(back.requests), range(0, 123));
        QCOMPARE(client->queuedEvents(), 0);
    }

    // What was queued when the application ended is sent by the next launch, with the count of
    // what the bound had dropped.
    void queueFileSurvivesARestart()
    {
        Rig rig;
        StubHttpServer server;
        {
            auto first = rig.client(QUrl(QStringLiteral("http://127.0.0.1:1/analytics/collect")), 4096);
            logNumbered(*first, 0, 100);
        } // destroyed without a flush: the queue file is all that is left
        QVERIFY(QFile::exists(rig.queueFile()));

        server.enqueue(200, "{}");
        auto next = rig.client(server, 4096);
        logNumbered(*next, 100, 1);
        tick(*next);
        QCOMPARE(server.requests.size(), 1);
        const QList<int> delivered = numbersIn(server.requests[0]);
        QVERIFY(delivered.size() > 1);
        QCOMPARE(delivered, range(101 - delivered.size(), delivered.size())); // the newest, in order
        QCOMPARE(batchOf(server.requests[0]).value("dropped").toInt(), 101 - delivered.size());
    }

    // Past the bound the oldest events go; the next batch says how many, and the one after
    // says nothing more was lost.
    void fullQueueDropsTheOldest()
    {
        Rig rig;
        StubHttpServer server;
        server.enqueue(200, "{}");
        server.enqueue(200, "{}");
        auto client = rig.client(server, 8192);
        logNumbered(*client, 0, 500);
        client->waitForFile();
        const qsizetype kept = client->queuedEvents();
        QVERIFY2(kept > 10 && kept < 100, qPrintable(QString::number(kept)));
        QVERIFY(QFile(rig.queueFile()).size() <= 8192);

        tick(*client);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(numbersIn(server.requests[0]), range(500 - int(kept), int(kept)));
        QCOMPARE(batchOf(server.requests[0]).value("dropped").toInt(), 500 - kept);

        logNumbered(*client, 500, 1);
        tick(*client);
        QCOMPARE(batchOf(server.requests[1]).value("dropped").toInt(-1), 0);
    }

    // Off: the queue and its file are gone at once, nothing is sent, nothing logged meanwhile
    // is kept, and a reply already under way changes nothing.
    void collectionOffSendsNothing()
    {
        Rig rig;
        StubHttpServer server;
        server.hold();
        server.enqueue(200, "{}");
        auto client = rig.client(server);
        logNumbered(*client, 0, 5);
        client->waitForFile();
        QVERIFY(QFile::exists(rig.queueFile()));
        client->sendDue();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 60000);

        client->setCollectionEnabled(false);
        logNumbered(*client, 5, 5);
        client->waitForFile();
        QVERIFY2(!QFile::exists(rig.queueFile()), "the queue file is removed");
        QSignalSpy finished(client.get(), &BatchingAnalyticsClient::sendingFinished);
        server.release();
        QVERIFY(finished.wait(60000));
        rig.nowMs += 10 * minute;
        client->sendDue();
        client->flushOnQuit();
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(client->queuedEvents(), 0);
        QVERIFY(!QFile::exists(rig.queueFile()));

        // On again: only what is logged from now on.
        server.enqueue(200, "{}");
        client->setCollectionEnabled(true);
        logNumbered(*client, 10, 2);
        tick(*client);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(numbersIn(server.requests[1]), range(10, 2));
    }

    // At quit the queue is sent before the application ends; a collector that does not answer
    // within the bound leaves the events in the file for the next launch.
    void quitFlush()
    {
        Rig rig;
        StubHttpServer server;
        server.enqueue(200, "{}");
        {
            auto client = rig.client(server);
            logNumbered(*client, 0, 3);
            client->flushOnQuit();
            QCOMPARE(server.requests.size(), 1);
            QCOMPARE(numbersIn(server.requests[0]), range(0, 3));
            QCOMPARE(client->queuedEvents(), 0);
        }
        {
            auto client = rig.client(server);
            server.hold();
            logNumbered(*client, 3, 2);
            client->flushOnQuit(); // returns without an answer
            QCOMPARE(server.requests.size(), 2);
            QCOMPARE(client->queuedEvents(), 2);
        }
        server.release();
        StubHttpServer later;
        later.enqueue(200, "{}");
        auto next = rig.client(later);
        tick(*next);
        QCOMPARE(later.requests.size(), 1);
        QCOMPARE(numbersIn(later.requests[0]), range(3, 2));
    }
};

QTEST_GUILESS_MAIN(tst_BatchingAnalyticsClient)
#include "tst_BatchingAnalyticsClient.moc"
