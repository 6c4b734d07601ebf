// The document database client: decoding REST values and query replies, and the polling
// snapshot listener against a stub server.
#include "platform/backend/DocumentStore.h"
#include "support/AwaitTask.h"
#include "support/ManualClock.h"
#include "support/StubHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <cmath>

namespace {

using Document = DocumentStore::Document;

// Builds the body of a query reply: an array with one element per document, in the order given.
// The id becomes the last segment of the document's name, and the fields are pasted in unquoted
// and unescaped, so callers must pass a valid JSON object as text, such as {} for a document
// without fields.
QByteArray reply(const QList<QPair<QString, QByteArray>>& documents)
{
    QByteArray json = "[";
    for (const auto& [id, fields] : documents)
        json += "{\"document\":{\"name\":\"projects/p/databases/(default)/documents/loops/" + id.toUtf8()
            + "\",\"fields\":" + fields + "},\"readTime\":\"2026-12-01T00:00:00Z\"},";
    // An empty result still has one element, holding a read time and no document, so decoding must
    // skip such an element rather than fail on it. With documents, the loop has left a comma after
    // the last one, which has to go for the text to be valid JSON.
    if (documents.isEmpty())
        json += "{\"readTime\":\"2026-12-01T00:00:00Z\"}";
    else
        json.chop(1);
    return json + "]";
}

// One call of a snapshot listener. Both members are optional so that a test can tell a failed
// poll, which has an error and no documents, from a result that is merely empty.
struct Delivery
{
    std::optional<QList<Document>> documents;
    std::optional<QString> error;
};

// The normal pace and both retry limits get the same interval, so a failed poll is followed by the
// next one as quickly as a good one and the tests need not sit through a growing wait.
DocumentStore::Configuration stubConfiguration(const StubHttpServer& server, std::chrono::milliseconds interval)
{
    DocumentStore::Configuration configuration;
    configuration.baseURL = QUrl(server.baseUrl());
    configuration.projectId = QStringLiteral("demo-tavro");
    configuration.pollInterval = interval;
    configuration.firstRetryInterval = interval;
    configuration.longestRetryInterval = interval;
    return configuration;
}

// A loopback port that nothing listens on any more: connections to it are refused.
quint16 refusingPort()
{
    QTcpServer server;
    // Listening without a port lets the system pick a free one. The server closes as the function
    // returns, which frees the port, and a failed listen yields port 0, which the caller checks
    // for.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Collection, filter field, value the field must equal, and field to order by;
// runQuerySendsTheStructuredQuery checks where these end up in the request.
const DocumentStore::Query loopsQuery { QStringLiteral("loops"), QStringLiteral("active"), true, QStringLiteral("sortOrder") };

} // namespace

// The tests that need a client share one HttpClient, while each of them builds its own store, so
// no listener or poll state passes from one test to the next.
class tst_DocumentStore : public QObject
{
    Q_OBJECT

    HttpClient m_http;

private slots:
    void decodeValue_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");
        // This is 2^53 + 1, the first whole number a double cannot hold. Decoding it by way of a
        // double would give 9007199254740992 and fail the row.
        QTest::newRow("integer text") << QByteArray(R"({"integerValue":"9007199254740993"})") << QVariant(qint64(9007199254740993));
        QTest::newRow("integer not a number") << QByteArray(R"({"integerValue":"seven"})") << QVariant();
        QTest::newRow("double") << QByteArray(R"({"doubleValue":7.0})") << QVariant(7.0);
        // JSON has no literal for infinity, so the value arrives as a string under doubleValue and
        // must still become a double.
        QTest::newRow("infinity") << QByteArray(R"({"doubleValue":"Infinity"})") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("boolean") << QByteArray(R"({"booleanValue":true})") << QVariant(true);
        QTest::newRow("string") << QByteArray(R"({"stringValue":"Ocean"})") << QVariant(QStringLiteral("Ocean"));
        QTest::newRow("null") << QByteArray(R"({"nullValue":null})") << QVariant();
        // Timestamps and references decode to an invalid QVariant, just as null does, so a caller
        // cannot tell the three apart from the value alone.
        QTest::newRow("timestamp") << QByteArray(R"({"timestampValue":"2026-12-01T00:00:00Z"})") << QVariant();
        QTest::newRow("reference") << QByteArray(R"({"referenceValue":"projects/p/x"})") << QVariant();
        QTest::newRow("array") << QByteArray(R"({"arrayValue":{"values":[{"stringValue":"sea"},{"integerValue":"3"}]}})")
                               << QVariant(QVariantList { QStringLiteral("sea"), qint64(3) });
        QTest::newRow("empty array") << QByteArray(R"({"arrayValue":{}})") << QVariant(QVariantList());
        // A null inside a map keeps its key with an invalid value instead of being dropped, and a
        // key made of digits stays a string.
        QTest::newRow("map") << QByteArray(R"({"mapValue":{"fields":{"1080":{"stringValue":"u"},"n":{"nullValue":null}}}})")
                             << QVariant(QVariantMap { { "1080", QStringLiteral("u") }, { "n", QVariant() } });
    }
    void decodeValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const QVariant value = DocumentStore::decodeValue(QJsonDocument::fromJson(json).object());
        // Types are compared first because QVariant equality converts between numeric types: a
        // double 7.0 equals an integer 7, so the value check alone would let a wrong type through.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
    }

    void decodeQueryReply()
    {
        // The second document has no fields and must still be returned, with an empty map. The ids
        // expected below are the bare last segments of the names that reply() builds.
        const auto documents = DocumentStore::decodeQueryReply(
            reply({ { "ocean-calm", R"({"sortOrder":{"integerValue":"1"}})" }, { "empty", "{}" } }));
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents[0].id, QString("ocean-calm"));
        QCOMPARE(documents[0].data.value("sortOrder"), QVariant(qint64(1)));
        QCOMPARE(documents[1].data, QVariantMap());
        QCOMPARE(DocumentStore::decodeQueryReply(reply({})), QList<Document>());
    }

    void unreadableRepliesAreErrors_data()
    {
        // Each body breaks a different layer: the JSON itself, the outer array, an element, the
        // document's name, its fields, and finally a well-formed element that reports an error in
        // place of a document.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("an object") << QByteArray("{}");
        QTest::newRow("a number among results") << QByteArray("[1]");
        QTest::newRow("document without name") << QByteArray(R"([{"document":{"fields":{}}}])");
        QTest::newRow("fields a list") << QByteArray(R"([{"document":{"name":"a/b","fields":[]}}])");
        QTest::newRow("error result") << QByteArray(R"([{"error":{"message":"quota"}}])");
    }
    void unreadableRepliesAreErrors()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(DocumentStore::QueryError, DocumentStore::decodeQueryReply(body));
    }

    void runQuerySendsTheStructuredQuery()
    {
        StubHttpServer server;
        server.enqueue(200, reply({}));
        DocumentStore store(stubConfiguration(server, std::chrono::hours(1)), m_http);
        QCOMPARE(awaitTask(store.runQuery(loopsQuery)), QList<Document>());
        QCOMPARE(server.requests[0].target, QByteArray("/v1/projects/demo-tavro/databases/(default)/documents:runQuery"));
        const QJsonObject query = QJsonDocument::fromJson(server.requests[0].body).object()["structuredQuery"].toObject();
        QCOMPARE(query["from"].toArray()[0].toObject()["collectionId"].toString(), QString("loops"));
        const QJsonObject filter = query["where"].toObject()["fieldFilter"].toObject();
        QCOMPARE(filter["field"].toObject()["fieldPath"].toString(), QString("active"));
        QCOMPARE(filter["op"].toString(), QString("EQUAL"));
        // The default of false makes a missing or non-boolean value fail here, so the filter value
        // must have been sent as a real boolean.
        QCOMPARE(filter["value"].toObject()["booleanValue"].toBool(false), true);
        QCOMPARE(query["orderBy"].toArray()[0].toObject()["direction"].toString(), QString("ASCENDING"));

        // A refused query must throw, not return an empty list, or callers would take it for a
        // collection without matches.
        server.enqueue(403, R"({"error":{"code":403}})");
        QVERIFY_THROWS_EXCEPTION(DocumentStore::QueryError, awaitTask(store.runQuery(loopsQuery)));
    }

    // First result at once, unchanged results never again, a failed poll an error (once per
    // run of failures) and never an empty snapshot, and polling goes on.
    void listenerDeliversChangesAndErrors()
    {
        StubHttpServer server;
        const QByteArray first = reply({ { "a", R"({"n":{"integerValue":"1"}})" } });
        const QByteArray changed = reply({ { "a", R"({"n":{"integerValue":"2"}})" } });
        // The script and its deliveries: the first reply is delivered, its repeat is not, the 500
        // gives an error, the unreadable reply extends the same run of failures and stays silent,
        // and the changed reply is delivered. Five polls thus make three deliveries.
        server.enqueue(200, first);
        server.enqueue(200, first);
        server.enqueue(500, "down");
        server.enqueue(200, "not a result");
        server.enqueue(200, changed);
        // Spare replies, equal to the last one delivered, so that polls made while the test waits
        // are answered and bring nothing new.
        for (int n = 0; n < 50; ++n)
            server.enqueue(200, changed);
        DocumentStore store(stubConfiguration(server, std::chrono::milliseconds(50)), m_http);
        // Declared before the registration, so the list that the listener appends to by reference
        // is destroyed after it.
        QList<Delivery> deliveries;
        auto registration = store.addSnapshotListener(loopsQuery, [&](const auto& documents, const auto& error) {
            deliveries.append({ documents, error ? std::optional(error->message()) : std::nullopt });
        });
        QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), 3, 20000);
        // Eight requests mean at least three polls beyond the five scripted ones. Only then does
        // the repeated count of three show that unchanged results stay silent.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 8, 20000);
        QCOMPARE(deliveries.size(), 3);
        QCOMPARE(deliveries[0].documents->value(0).data.value("n"), QVariant(qint64(1)));
        QVERIFY(!deliveries[1].documents);
        QVERIFY(deliveries[1].error->contains("500"));
        QCOMPARE(deliveries[2].documents->value(0).data.value("n"), QVariant(qint64(2)));
    }

    void removedListenerIsNeverCalledAgain()
    {
        StubHttpServer server;
        // Holding the replies keeps the first poll open until release(), so the removal is certain
        // to fall between request and answer.
        server.hold();
        for (int n = 0; n < 5; ++n)
            server.enqueue(200, reply({}));
        DocumentStore store(stubConfiguration(server, std::chrono::milliseconds(30)), m_http);
        int calls = 0;
        auto registration = store.addSnapshotListener(loopsQuery, [&](const auto&, const auto&) { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        registration.remove(); // while its poll is under way
        QVERIFY(!registration.isActive());
        server.release();
        // Ten poll intervals of 30 ms, enough for a late reply to reach the listener or for
        // another poll to show up in the request count.
        QTest::qWait(300);
        QCOMPARE(calls, 0);
        QCOMPARE(server.requests.size(), 1);
    }

    // What happens to each poll, in order: r refused (nothing listens), a answered, n refused
    // right after the network came back (a poll at once, not waited for); and the wait the
    // listener chose after each poll, in seconds.
    void backsOffWhileRefused_data()
    {
        QTest::addColumn<QString>("polls");
        QTest::addColumn<QList<int>>("waits");
        // The first wait is 30 s; doubling gives 60 s, and the next doubling to 120 s is cut back
        // to 60 s.
        QTest::newRow("refusals double the wait up to a minute")
            << "rrrrr" << QList<int> { 30, 60, 60, 60, 60 };
        // Polls four and five are answered and wait the normal 60 s. The refusal after them waits
        // 30 s again, which shows that an answer resets the doubling.
        QTest::newRow("an answer polls at the normal pace and starts again")
            << "rrraarr" << QList<int> { 30, 60, 60, 60, 60, 30, 60 };
        // The fifth poll is refused too, yet waits 30 s instead of 60 s, so it is the network's
        // return that resets the doubling and not a successful answer.
        QTest::newRow("the network's return polls at once and starts again")
            << "rrrrnr" << QList<int> { 30, 60, 60, 60, 30, 60 };
        QTest::newRow("answered at once, polled each minute") << "aaa" << QList<int> { 60, 60, 60 };
    }

    void backsOffWhileRefused()
    {
        QFETCH(QString, polls);
        QFETCH(QList<int>, waits);
        const quint16 port = refusingPort();
        QVERIFY(port);
        // Takes the place of real timers: it records each delay the store asks for and runs the
        // call when fireDue() is called, so minutes of waiting pass at once.
        ManualClock clock;
        DocumentStore::Configuration configuration;
        // No intervals are set here, so the 30 and 60 seconds expected by the rows are the
        // defaults of DocumentStore::Configuration.
        configuration.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        configuration.projectId = QStringLiteral("demo-tavro");
        configuration.startDelayedCall = clock.starter();
        DocumentStore store(configuration, m_http);
        // Exists only while polls are to be answered. Destroying it makes the port refuse
        // connections again, and a later answer brings it back on the same port.
        std::unique_ptr<StubHttpServer> server;
        int calls = 0;
        DocumentStore::ListenerRegistration registration;
        for (qsizetype i = 0; i < polls.size(); ++i) {
            const QChar poll = polls.at(i);
            if (poll != QLatin1Char('a'))
                server.reset();
            else if (!server)
                server = std::make_unique<StubHttpServer>(port);
            if (server)
                server->enqueue(200, reply({}));
            // Counted before the poll starts, so the check below waits for exactly the one delay
            // that this poll leads to.
            const qsizetype waited = clock.delays.size();
            if (i == 0)
                registration = store.addSnapshotListener(loopsQuery, [&](const auto&, const auto&) { ++calls; });
            else if (poll == QLatin1Char('n'))
                store.networkReturned();
            else
                QCOMPARE(clock.fireDue(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(clock.delays.size(), waited + 1, 20000);
            // One call pending, also after networkReturned(): the wait that was running then must
            // be dropped, or two chains of polls would go on side by side.
            QCOMPARE(clock.pending(), 1);
        }
        QList<int> seconds;
        for (qint64 ms : std::as_const(clock.delays))
            seconds.append(int(ms / 1000));
        QCOMPARE(seconds, waits);
        QVERIFY(calls > 0);
    }

    void pollNowPollsAtOnce()
    {
        StubHttpServer server;
        server.enqueue(200, reply({}));
        // Must differ from the first reply, because an unchanged result is not delivered and the
        // second call would never come. With an interval of one hour, only pollNow() can bring it
        // within the timeout.
        server.enqueue(200, reply({ { "a", "{}" } }));
        DocumentStore store(stubConfiguration(server, std::chrono::hours(1)), m_http);
        int calls = 0;
        auto registration = store.addSnapshotListener(loopsQuery, [&](const auto&, const auto&) { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
        store.pollNow();
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 20000);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentStore)
#include "tst_DocumentStore.moc"
