// HttpClient: which addresses it contacts, what comes back as a reply and what as an error.
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/StubHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Lets a whole Reply be a cell of the test tables, which keep their values in QVariant.
Q_DECLARE_METATYPE(StubHttpServer::Reply)

namespace {

// A loopback port whose queue of connections waiting to be accepted is full: the system drops
// every further attempt, so a connection never comes (as behind a firewall that drops packets).
struct FullBacklog
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QList<int> waiting;
    quint16 port = 0;

    // Leaves port at 0 when the listener cannot be set up, which makes baseUrl empty; a test using
    // it has to check for that.
    FullBacklog()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address asks for port 0, so the system picks a free one. getsockname then writes the
        // chosen port back into address, which the connects below and port rely on; the calls
        // therefore have to run in this order.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // A backlog of 0 still takes one connection; a second one fills it for sure.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, because connecting to a full queue would otherwise hang the test here.
            // The result of connect is left unchecked, as an attempt still in progress is the
            // expected state.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // The sockets stay open until the destructor so that they keep occupying the queue.
            waiting.append(client);
        }
        // Set last, so a port other than 0 means that the queue has been filled.
        port = ntohs(address.sin_port);
    }
    ~FullBacklog()
    {
        for (int client : std::as_const(waiting))
            ::close(client);
        ::close(listener);
    }
    QString baseUrl() const { return port ? QStringLiteral("http://127.0.0.1:%1/").arg(port) : QString(); }
};

} // namespace
#include <QCoroTask>

// Runs HttpClient against stub servers on loopback. awaitTask waits for a call to finish and
// passes its NetworkError on as an exception, which is how the tests tell an error from a reply.
class tst_HttpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    // The rule the rows spell out: https to any host, plain http to this machine alone, and no
    // other scheme. An address in a private network counts as elsewhere, and a URL without a host
    // is refused even with https.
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

    // The message names the address but drops its query, since a query can carry a key that should
    // not end up in a log.
    void refusedAddressThrowsWithoutContact()
    {
        HttpClient client;
        try {
            // Refusal has to surface as an exception, so getting past this call is already a
            // failure.
            awaitTask(client.post(QUrl(QStringLiteral("http://example.com/v1/x?key=k")), {}, "{}"));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError& error) {
            QVERIFY(error.message().contains(QLatin1String("http://example.com/v1/x")));
            QVERIFY(!error.message().contains(QLatin1String("key=")));
        }
    }

    // A status such as 503 is an answer, not an error: the caller gets the code and the body as
    // they came, even when the body is not the JSON it hoped for.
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
        // The target holds path and query together, which shows that the query reaches the server
        // even though error messages leave it out.
        QCOMPARE(server.requests[0].target, QByteArray("/path?q=1"));
        QCOMPARE(server.requests[0].body, QByteArray("{\"a\":1}"));
    }

    void connectionRefusedIsANetworkError()
    {
        quint16 closedPort = 0;
        {
            // Listening on port 0 yields a port that was free a moment ago. The server closes at
            // the end of this block, so nothing listens there when the client connects and the
            // system refuses the connection.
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

    // An origin is scheme, host and port together. An unwritten port counts as the scheme's
    // default, so https with and without :443 are equal, and the case of the host does not matter.
    void sameOrigin_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("same");
        QTest::newRow("same path elsewhere") << "https://a.example/x" << "https://a.example/y?z" << true;
        QTest::newRow("default port spelled") << "https://a.example/x" << "https://a.example:443/y" << true;
        QTest::newRow("host case") << "http://LOCALHOST:5/x" << "http://localhost:5/y" << true;
        QTest::newRow("other port") << "http://127.0.0.1:5/x" << "http://127.0.0.1:6/x" << false;
        QTest::newRow("other host") << "https://a.example/x" << "https://b.example/x" << false;
        // Port 443 is spelled out on the http side so that both ports are equal and the scheme
        // alone makes the difference.
        QTest::newRow("https to http") << "https://a.example/x" << "http://a.example:443/x" << false;
        QTest::newRow("http to https") << "http://127.0.0.1:5/x" << "https://127.0.0.1:5/x" << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, same);
        QCOMPARE(HttpClient::isSameOrigin(QUrl(from), QUrl(to)), same);
    }

    // Each row: the first listener's reply, perhaps a redirect to a second listener; what each
    // listener saw and how the request ended.
    void replyEndings_data()
    {
        using Delivery = StubHttpServer::Delivery;
        QTest::addColumn<StubHttpServer::Reply>("reply");
        QTest::addColumn<QString>("redirect"); // "", "same origin", "other port", "other scheme"
        QTest::addColumn<qint64>("maxReplyBytes");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("error"); // QNetworkReply::NoError: a reply
        QTest::addColumn<int>("requestsAtFirst");

        const QByteArray hundred(100, 'x');
        const int minute = 60000;
        // A 307 keeps method and body, so the client sends the POST again to the new address: two
        // requests at the first listener.
        QTest::newRow("redirect to the same origin")
            << StubHttpServer::Reply { 307 } << "same origin" << qint64(1024) << minute << int(QNetworkReply::NoError) << 2;
        QTest::newRow("redirect to another port")
            << StubHttpServer::Reply { 307 } << "other port" << qint64(1024) << minute
            << int(QNetworkReply::InsecureRedirectError) << 1;
        // Points at the second listener's port with https, so even an attempt at a TLS handshake
        // would show up there as a connection.
        QTest::newRow("redirect to another scheme")
            << StubHttpServer::Reply { 307 } << "other scheme" << qint64(1024) << minute
            << int(QNetworkReply::InsecureRedirectError) << 1;
        // A body that ends early is an error whatever the status. The 404 row below matters
        // because a complete 404 would count as a reply.
        QTest::newRow("200 cut short") << StubHttpServer::Reply { 200, hundred, {}, Delivery::CutOff, 17 } << ""
                                       << qint64(1024) << minute << int(QNetworkReply::RemoteHostClosedError) << 1;
        QTest::newRow("404 cut short") << StubHttpServer::Reply { 404, hundred, {}, Delivery::CutOff, 17 } << ""
                                       << qint64(1024) << minute << int(QNetworkReply::RemoteHostClosedError) << 1;
        // The bound is inclusive: a body of 100 bytes passes a bound of 100, and the next row
        // shows it failing at 99.
        QTest::newRow("exactly the bound") << StubHttpServer::Reply { 200, hundred } << "" << qint64(100) << minute
                                           << int(QNetworkReply::NoError) << 1;
        QTest::newRow("larger than the bound") << StubHttpServer::Reply { 200, hundred } << "" << qint64(99) << minute
                                               << int(QNetworkReply::UnknownContentError) << 1;
        // Data keeps arriving here, so a timeout on silence might not fire. The deadline has to
        // cover the whole exchange, body included.
        QTest::newRow("trickle past the deadline")
            << StubHttpServer::Reply { 200, hundred, {}, Delivery::Trickle, 0, std::chrono::milliseconds(100) } << ""
            << qint64(1024) << 1500 << int(QNetworkReply::TimeoutError) << 1;
    }
    void replyEndings()
    {
        QFETCH(StubHttpServer::Reply, reply);
        QFETCH(QString, redirect);
        QFETCH(qint64, maxReplyBytes);
        QFETCH(int, deadlineMs);
        QFETCH(int, error);
        QFETCH(int, requestsAtFirst);

        StubHttpServer first;
        StubHttpServer second;
        // The last branch also runs for rows without a redirect; its value goes unused there,
        // because the header is added only when redirect is not empty.
        const QString location = redirect == "same origin" ? first.baseUrl() + "moved"
            : redirect == "other port"                     ? second.baseUrl() + "moved"
                                                           : QStringLiteral("https://127.0.0.1:%1/moved").arg(second.port());
        // QFETCH made a copy, so adding the header here leaves the row's own reply untouched.
        if (!redirect.isEmpty())
            reply.extraHeaders = "Location: " + location.toUtf8() + "\r\n";
        // Replies are served in the order they are queued: the row's reply first, then the one for
        // a request that follows the redirect. The two ok bodies differ, so the result shows which
        // listener answered.
        first.enqueue(reply);
        first.enqueue(200, "{\"ok\":1}");
        second.enqueue(200, "{\"ok\":2}");

        HttpClient client;
        // Credentials sit in both a header and the body, the two places from which a redirect to
        // another origin could leak them.
        const HttpClient::Headers headers { { "Content-Type", "application/json" }, { "Authorization", "Bearer secret" } };
        const QByteArray body = "{\"refresh_token\":\"secret\"}";
        // Stays NoError unless the catch below replaces it, so one comparison covers both replies
        // and errors.
        int ended = QNetworkReply::NoError;
        HttpResponse response;
        try {
            response = awaitTask(client.post(QUrl(first.baseUrl() + "first"), headers, body,
                                             { maxReplyBytes, std::chrono::milliseconds(deadlineMs) }));
        } catch (const NetworkError& failure) {
            ended = failure.code();
        }
        QCOMPARE(ended, error);
        QCOMPARE(first.requests.size(), requestsAtFirst);
        // Covers the repeated request after a redirect as well: within the origin it must carry
        // the same method, body and authorization as the first.
        for (const StubHttpServer::Request& request : std::as_const(first.requests)) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.body, body);
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret"));
        }
        // Counts connections, not requests: an https attempt on this plain listener would fail
        // before it became a request, yet it would already be contact.
        QCOMPARE(second.connections, 0);
        if (error == QNetworkReply::NoError)
            QCOMPARE(response.body, redirect.isEmpty() ? reply.body : QByteArray("{\"ok\":1}"));
    }

    // A GET without credentials (a download behind a CDN) follows redirects to other hosts,
    // within the safe schemes and a bound; one with credentials stays on its origin.
    void redirectsOfGets_data()
    {
        QTest::addColumn<QStringList>("locations"); // each hop's Location: "first", "second" or a URL
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<int>("error"); // QNetworkReply::NoError: the last listener's reply
        QTest::addColumn<int>("requestsAtSecond");
        QTest::newRow("download to another port") << QStringList { "second" } << false << int(QNetworkReply::NoError) << 1;
        // The same redirect as in the row above. The credentials alone turn it into an error, and
        // the second listener is not asked.
        QTest::newRow("authorized GET to another port")
            << QStringList { "second" } << true << int(QNetworkReply::InsecureRedirectError) << 0;
        QTest::newRow("authorized GET on its origin") << QStringList { "first" } << true << int(QNetworkReply::NoError) << 0;
        QTest::newRow("plain http to another host")
            << QStringList { "http://downloads.example.com/clip.mp4" } << false << int(QNetworkReply::InsecureRedirectError)
            << 0;
        // Five redirects are the most a GET follows. The first listener answers hop 0, the second
        // answers hops 1 to 4 and then the final 200, which makes five requests there.
        QTest::newRow("five hops") << QStringList(5, "second") << false << int(QNetworkReply::NoError) << 5;
        // Also five requests at the second listener, for hops 1 to 5. The last of them returns a
        // sixth redirect, and the client stops there instead of following it.
        QTest::newRow("six hops") << QStringList(6, "second") << false << int(QNetworkReply::TooManyRedirectsError) << 5;
    }
    void redirectsOfGets()
    {
        QFETCH(QStringList, locations);
        QFETCH(bool, authorized);
        QFETCH(int, error);
        QFETCH(int, requestsAtSecond);

        StubHttpServer first;
        StubHttpServer second;
        // Hop i is answered by the listener hop i-1 pointed at (the first one for hop 0).
        StubHttpServer* answering = &first;
        // The whole chain is queued before the request goes out. Each hop is queued at the
        // listener that the hop before it led to, so the replies line up with the requests.
        for (int hop = 0; hop < locations.size(); ++hop) {
            const QString& where = locations[hop];
            // The hop number keeps the addresses apart, so a chain that stays on one listener does
            // not return to the same URL.
            const QString location = where == "first" ? first.baseUrl() + "hop" + QString::number(hop)
                : where == "second"                   ? second.baseUrl() + "hop" + QString::number(hop)
                                                      : where;
            answering->enqueue(302, {}, "Location: " + location.toUtf8() + "\r\n");
            // A URL outside the two listeners has nobody to answer it here, so it can only be the
            // last entry of a row; a further hop would have no listener to queue its reply at.
            answering = where == "second" ? &second : where == "first" ? &first : nullptr;
        }
        // For the row with six hops this reply stays unused, as the client gives up before asking
        // for it.
        if (answering)
            answering->enqueue(200, answering == &first ? "at first" : "at second");

        HttpClient client;
        HttpClient::Headers headers;
        if (authorized)
            headers << qMakePair(QByteArray("Authorization"), QByteArray("Bearer secret"));
        int ended = QNetworkReply::NoError;
        HttpResponse response;
        try {
            response = awaitTask(client.get(QUrl(first.baseUrl() + "clip.mp4"), headers));
        } catch (const NetworkError& failure) {
            ended = failure.code();
        }
        QCOMPARE(ended, error);
        QCOMPARE(second.requests.size(), requestsAtSecond);
        // Whatever reaches the other origin must be a GET without the authorization header.
        for (const StubHttpServer::Request& request : std::as_const(second.requests)) {
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY(!request.headers.contains("authorization"));
        }
        // Rows that end in a reply have a listener at the end of the chain, so answering is not
        // null here.
        if (error == QNetworkReply::NoError)
            QCOMPARE(response.body, answering == &first ? QByteArray("at first") : QByteArray("at second"));
    }

    // Where a GET ends up, for a reader that follows no redirect itself: the redirects held to the
    // GET rule, and the last reply's status and body left alone (a body cut off is no failure).
    void finalAddressEndsWhereRedirectsEnd_data()
    {
        using Delivery = StubHttpServer::Delivery;
        QTest::addColumn<QStringList>("locations"); // each hop's Location: "second" or a URL
        QTest::addColumn<StubHttpServer::Reply>("last");
        QTest::addColumn<int>("error"); // QNetworkReply::NoError: the address of the last reply
        // The body breaks off on purpose. The same kind of reply is an error for post, but here
        // the address is already known once the headers have come, so the row must still succeed.
        const StubHttpServer::Reply cutShort { 200, QByteArray(100000, 'x'), {}, Delivery::CutOff, 17 };
        QTest::newRow("no redirect") << QStringList() << cutShort << int(QNetworkReply::NoError);
        // An address that answers 404 is still where the redirects end; the status is left to
        // whoever reads from it.
        QTest::newRow("404 where it ends") << QStringList() << StubHttpServer::Reply { 404, "gone" } << int(QNetworkReply::NoError);
        QTest::newRow("to another port") << QStringList { "second" } << cutShort << int(QNetworkReply::NoError);
        QTest::newRow("plain http to another host")
            << QStringList { "http://10.9.9.9/p.mp4" } << cutShort << int(QNetworkReply::InsecureRedirectError);
        QTest::newRow("six hops") << QStringList(6, "second") << cutShort << int(QNetworkReply::TooManyRedirectsError);
    }
    void finalAddressEndsWhereRedirectsEnd()
    {
        QFETCH(QStringList, locations);
        QFETCH(StubHttpServer::Reply, last);
        QFETCH(int, error);

        StubHttpServer first;
        StubHttpServer second;
        StubHttpServer* answering = &first;
        // Follows the chain along: it starts as the requested address, the right answer without a
        // redirect, and each hop replaces it with its own location.
        QString expected = first.baseUrl() + "clip.mp4";
        for (int hop = 0; hop < locations.size(); ++hop) {
            const bool toSecond = locations[hop] == "second";
            const QString location = toSecond ? second.baseUrl() + "hop" + QString::number(hop) : locations[hop];
            answering->enqueue(302, {}, "Location: " + location.toUtf8() + "\r\n");
            // As in redirectsOfGets, a URL outside the listeners has to be the last entry of its
            // row.
            answering = toSecond ? &second : nullptr;
            expected = location;
        }
        if (answering)
            answering->enqueue(last);

        HttpClient client;
        int ended = QNetworkReply::NoError;
        QUrl reached;
        try {
            reached = awaitTask(client.finalAddress(QUrl(first.baseUrl() + "clip.mp4")));
        } catch (const NetworkError& failure) {
            ended = failure.code();
        }
        QCOMPARE(ended, error);
        // After an error reached is still an empty URL, so it is compared for successful rows
        // only.
        if (error == QNetworkReply::NoError)
            QCOMPARE(reached, QUrl(expected));
        // No location leads back to the first listener, so one request there is right for every
        // row, errors included. It has to be a GET, the verb the later reader will use.
        QCOMPARE(first.requests.size(), 1);
        QCOMPARE(first.requests[0].method, QByteArray("GET"));
    }

    // Each way a request ends with an error reports that error once: Qt warns when a reply is
    // told of a second one (an abort() while its own error is on its way, as after a 404 or a
    // connection that never came). Through the HTTP cache, as the application sends them.
    void eachFailureIsReportedOnce_data()
    {
        QTest::addColumn<QString>("call"); // "get", "post", "address", "download"
        QTest::addColumn<QString>("server"); // "answers", "holds" (never answers), "full" (never accepts)
        QTest::addColumn<StubHttpServer::Reply>("reply");
        const StubHttpServer::Reply notFound { 404, "not here", {} };
        // Fills the column for servers that do not answer; its contents play no part in those
        // rows.
        const StubHttpServer::Reply none;
        QTest::newRow("404 body") << "get" << "answers" << notFound;
        QTest::newRow("404 at the address of a preview") << "address" << "answers" << notFound;
        QTest::newRow("404 download") << "download" << "answers" << notFound;
        // From here on the deadline strikes at different stages: before a reply, before a
        // connection and, in the last row, in the middle of the body. Each stage leaves Qt's reply
        // in another state when the client aborts it.
        QTest::newRow("no reply within the deadline") << "get" << "holds" << none;
        QTest::newRow("no address within the deadline") << "address" << "holds" << none;
        QTest::newRow("no connection within the deadline") << "get" << "full" << none;
        QTest::newRow("no query reply within the deadline") << "post" << "holds" << none;
        QTest::newRow("no query connection within the deadline") << "post" << "full" << none;
        QTest::newRow("no preview connection within the deadline") << "address" << "full" << none;
        QTest::newRow("body past the deadline")
            << "get" << "answers"
            << StubHttpServer::Reply { 200, QByteArray(100, 'x'), {}, StubHttpServer::Delivery::Trickle, 0, std::chrono::milliseconds(100) };
    }
    void eachFailureIsReportedOnce()
    {
        QFETCH(QString, call);
        QFETCH(QString, server);
        QFETCH(StubHttpServer::Reply, reply);
        // Repeated: whether Qt's own error is on its way when the request ends is a race.
        for (int round = 0; round < 5; ++round) {
            // Both servers are new in each round, so no queued reply or open connection carries
            // over from the round before.
            StubHttpServer answering;
            FullBacklog full;
            if (server == "holds")
                answering.hold();
            else
                answering.enqueue(reply);
            const QString base = server == "full" ? full.baseUrl() : answering.baseUrl();
            // An empty base means that the full queue could not be set up. Without this check the
            // client would get an address without a host, and the row would test something else.
            QVERIFY(!base.isEmpty());
            // Starts before the client is created, so that warnings from any part of the request
            // are caught.
            const LogCapture log;
            const QUrl url(base + "preview.mp4");
            // Rows meant to run into the deadline get 300 ms, about 1.5 s for the five rounds. The
            // others get a minute, so that a slow machine does not turn a 404 into a timeout.
            const bool waits = server != "answers" || reply.delivery == StubHttpServer::Delivery::Trickle;
            // The bound of 1024 bytes is well above the 100 of the trickled body, so it is the
            // deadline that ends that row and not the size.
            const HttpClient::RequestOptions options { 1024, std::chrono::milliseconds(waits ? 300 : 60000) };
            HttpClient client;
            client.installCache(1 << 20, 1 << 20, QDir(m_folder.path()).filePath("http"));
            // How the call ends is left open here: a reply and a NetworkError are both accepted,
            // since the log is what this test judges.
            try {
                if (call == "get")
                    awaitTask(client.get(url, {}, options));
                else if (call == "post")
                    awaitTask(client.post(url, { { "Content-Type", "application/json" } }, "{}", options));
                else if (call == "address")
                    awaitTask(client.finalAddress(url, options));
                else
                    awaitTask(client.download(url, QDir(m_folder.path()).filePath("preview.mp4"), {}, options));
            } catch (const NetworkError&) {
            }
            // Looks for Qt's own wording of the warning. Should Qt change that text, the check
            // would pass without testing anything.
            QVERIFY2(!log.contains(QStringLiteral("must only be called once")), qPrintable(log.lines().join('\n')));
        }
    }

    // Replies are served in order, so the bodies got and patched also confirm that each call
    // received its own answer. The GET must arrive with an empty body.
    void getAndPatchSendTheirVerb()
    {
        StubHttpServer server;
        server.enqueue(200, "got");
        server.enqueue(200, "patched");
        HttpClient client;
        QCOMPARE(awaitTask(client.get(QUrl(server.baseUrl() + "g"), {})).body, QByteArray("got"));
        QCOMPARE(awaitTask(client.patch(QUrl(server.baseUrl() + "p"), {}, "{}")).body, QByteArray("patched"));
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[0].method, QByteArray("GET"));
        QCOMPARE(server.requests[0].body, QByteArray());
        QCOMPARE(server.requests[1].method, QByteArray("PATCH"));
        QCOMPARE(server.requests[1].body, QByteArray("{}"));
    }
};

// The client's requests need a running event loop but no window, so an application object without
// GUI is enough.
QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
