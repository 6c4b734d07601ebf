// The loopback browser sign-in: which requests end it, what the browser sees, and the ways it
// ends without a callback.
#include "platform/net/HttpClient.h"
#include "platform/net/WebAuthenticationSession.h"
#include "support/LogCapture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

// How a sign-in ended. With done set, a callback means success, an error means start() threw a
// NetworkError, and neither means it ended without a redirect, for example by cancel().
struct Outcome
{
    bool done = false;
    std::optional<QUrl> callback;
    QString error;
};

// Runs start() in the background; the outcome fills in when it ends.
std::shared_ptr<Outcome> startSession(WebAuthenticationSession& session, const QUrl& page)
{
    // Shared with the coroutine, which may still be suspended when a failed check makes the test
    // return early.
    auto outcome = std::make_shared<Outcome>();
    // The lambda captures nothing and takes everything as parameters, because those live in the
    // coroutine's frame while captures would die with the temporary lambda. The session is still a
    // reference and must outlive the coroutine. A QCoro task starts at once, so start() has run up
    // to its first suspension when startSession() returns.
    [](WebAuthenticationSession& session, QUrl page, std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            outcome->callback = co_await session.start(page);
        } catch (const NetworkError& error) {
            outcome->error = error.message();
        }
        // Set last, so a test that sees done can rely on the other two fields.
        outcome->done = true;
    }(session, page, outcome);
    return outcome;
}

// What the browser would get. A status of 0 means that no HTTP response came at all.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

Answer request(const QByteArray& verb, const QUrl& url)
{
    // A new manager for each request, so no connection kept alive by an earlier one is reused.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting for a signal that has already fired would last the full 20 seconds. The wait runs
    // the event loop, which also lets the session answer, since it lives in this same thread.
    if (!reply->isFinished())
        finished.wait(20000);
    // Deletion is only scheduled here, so the reply can still be read in the next statement.
    reply->deleteLater();
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->header(QNetworkRequest::ContentTypeHeader).toByteArray() };
}

const QString path = QStringLiteral("/oauth2redirect/test");

} // namespace

class tst_WebAuthenticationSession : public QObject
{
    Q_OBJECT

private slots:
    void redirectUriIsLoopbackWithTheCallbackPath()
    {
        WebAuthenticationSession session(path);
        // The session listens before start() is called, so the redirect address, port included, is
        // known in time to be put into the sign-in page's URL.
        QVERIFY(session.isListening());
        const QUrl uri(session.redirectURI());
        QCOMPARE(uri.scheme(), QStringLiteral("http"));
        QCOMPARE(uri.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(uri.port() > 0);
        QCOMPARE(uri.path(), path);
        QCOMPARE(session.redirectURI(), QStringLiteral("http://127.0.0.1:%1%2").arg(uri.port()).arg(path));
    }

    // Requests in order; only the first GET of the callback path ends the session.
    void requests_data()
    {
        QTest::addColumn<QStringList>("requests"); // "VERB target"
        // One status for each request, matched by position.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("callbackTarget"); // empty: the session still waits
        QTest::addColumn<bool>("checksState"); // the session accepts only state "S"
        QTest::newRow("callback") << QStringList { "GET /oauth2redirect/test?code=4%2Fabc&state=S" } << QList<int> { 200 }
                                  << "/oauth2redirect/test?code=4%2Fabc&state=S" << false;
        // The path must match exactly: both a longer and a shorter one get 404 and leave the
        // session waiting. A redirect that carries an error still counts as the callback, and
        // reading it is left to the caller.
        QTest::newRow("other paths first") << QStringList { "GET /favicon.ico", "GET /oauth2redirect/test/x",
                                                            "GET /oauth2redirect", "GET /oauth2redirect/test?error=access_denied" }
                                           << QList<int> { 404, 404, 404, 200 } << "/oauth2redirect/test?error=access_denied"
                                           << false;
        QTest::newRow("post is refused") << QStringList { "POST /oauth2redirect/test?code=a" } << QList<int> { 405 } << ""
                                         << false;
        QTest::newRow("no query") << QStringList { "GET /oauth2redirect/test" } << QList<int> { 200 } << "/oauth2redirect/test"
                                  << false;
        // Any local process can reach the port: a reply that is not this sign-in's is refused
        // and the browser's real redirect still ends it.
        QTest::newRow("wrong state") << QStringList { "GET /oauth2redirect/test?code=evil&state=X" } << QList<int> { 400 }
                                     << "" << true;
        QTest::newRow("missing state") << QStringList { "GET /oauth2redirect/test?code=evil" } << QList<int> { 400 } << ""
                                       << true;
        // The state "s" differs only in case and the next one is empty. Both are refused without
        // ending the session, so the third request still succeeds.
        QTest::newRow("right state after wrong ones")
            << QStringList { "GET /oauth2redirect/test?code=evil&state=s", "GET /oauth2redirect/test?code=evil&state=",
                             "GET /oauth2redirect/test?code=4%2Fabc&state=S" }
            << QList<int> { 400, 400, 200 } << "/oauth2redirect/test?code=4%2Fabc&state=S" << true;
    }
    void requests()
    {
        QFETCH(QStringList, requests);
        QFETCH(QList<int>, statuses);
        QFETCH(QString, callbackTarget);
        QFETCH(bool, checksState);

        WebAuthenticationSession session(path);
        if (checksState)
            session.setCallbackCheck([](const QUrl& url) { return QUrlQuery(url).queryItemValue("state") == "S"; });
        QList<QUrl> opened;
        // Records the page in place of opening a real browser; returning true reports that it
        // opened.
        session.setBrowserOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        const QUrl page(QStringLiteral("https://accounts.example.com/consent?x=1"));
        auto outcome = startSession(session, page);
        // No event loop has run yet, so this also shows that the browser is opened directly within
        // start().
        QCOMPARE(opened, QList<QUrl> { page });
        QVERIFY(!outcome->done);

        const QString origin = QUrl(session.redirectURI()).adjusted(QUrl::RemovePath).toString();
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QStringList parts = requests[i].split(' ');
            // The target is already percent-encoded. fromEncoded() keeps "%2F" as it is, so the
            // session receives the escape and not a slash.
            const Answer answer = request(parts[0].toLatin1(), QUrl::fromEncoded((origin + parts[1]).toLatin1()));
            QCOMPARE(answer.status, statuses[i]);
            QVERIFY(answer.contentType.startsWith("text/plain"));
            if (answer.status == 200)
                QVERIFY(answer.body.contains("You can close this tab"));
        }
        if (callbackTarget.isEmpty()) {
            QVERIFY(!outcome->done);
            QVERIFY(!session.hasEnded());
            // Ends the waiting coroutine before the session it refers to is destroyed.
            session.cancel();
            QTRY_VERIFY(outcome->done);
            QVERIFY(!outcome->callback);
            return;
        }
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->callback);
        // Compared in encoded form, so a "4%2Fabc" that was decoded on the way to "4/abc" would
        // fail.
        QCOMPARE(outcome->callback->toEncoded(), (origin + callbackTarget).toLatin1());
        QVERIFY(session.hasEnded());

        // The listener is closed: a second callback finds nobody.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(QUrl(origin).port()));
        QVERIFY(!probe.waitForConnected(2000));
    }

    void endsWithoutCallback_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("logLine"); // empty: none expected
        QTest::newRow("cancelled") << "cancel" << "[WebAuthenticationSession] cancelled";
        QTest::newRow("time limit") << "time limit" << "[WebAuthenticationSession] no redirect within the time limit";
        QTest::newRow("browser did not open") << "no browser" << "[WebAuthenticationSession] the browser did not open";
    }
    void endsWithoutCallback()
    {
        QFETCH(QString, how);
        QFETCH(QString, logLine);

        LogCapture log;
        WebAuthenticationSession session(path);
        session.setBrowserOpener([&how](const QUrl&) { return how != "no browser"; });
        // The 200 ms limit makes its row quick. The five minutes of the other rows lie far beyond
        // the 20 second wait below, so the limit cannot be what ends them.
        session.setTimeLimit(how == "time limit" ? std::chrono::milliseconds(200) : std::chrono::minutes(5));
        auto outcome = startSession(session, QUrl(QStringLiteral("https://accounts.example.com/")));
        if (how == "cancel") {
            QVERIFY(!outcome->done);
            session.cancel();
            // The session counts as ended as soon as cancel() returns, while the coroutine may
            // need the event loop to finish; hence the wait for done further down.
            QVERIFY(session.hasEnded()); // at once
        }
        if (how == "no browser")
            QVERIFY(outcome->done); // at once
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
        QVERIFY(!outcome->callback);
        // None of these endings is an error to the caller: start() returns no callback and throws
        // nothing.
        QVERIFY(outcome->error.isEmpty());
        QVERIFY(session.hasEnded());
        // Exactly one line, so an ending that is logged twice fails as much as one that is not
        // logged.
        QCOMPARE(std::count_if(log.lines().cbegin(), log.lines().cend(),
                               [&](const QString& line) { return line.contains(logLine); }),
                 1);

        // The listener is gone and a late cancel changes nothing.
        const Answer late = request("GET", QUrl(session.redirectURI() + QStringLiteral("?code=late")));
        // A refused connection leaves the reply without a status attribute, which toInt() turns
        // into 0.
        QCOMPARE(late.status, 0);
        session.cancel();
        QVERIFY(!outcome->callback);
    }

    void oversizedRequestIsRefusedAndTheSessionWaits()
    {
        WebAuthenticationSession session(path);
        session.setBrowserOpener([](const QUrl&) { return true; });
        auto outcome = startSession(session, QUrl(QStringLiteral("https://accounts.example.com/")));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(session.redirectURI()).port()));
        QVERIFY(socket.waitForConnected(5000));
        // The request line alone is over 20000 bytes, and the blank line that would end the
        // headers is never sent. The refusal must therefore come from the size, not from a
        // completed request.
        socket.write("GET " + path.toLatin1() + "?code=" + QByteArray(20000, 'a') + " HTTP/1.1\r\n");
        // Runs the event loop, which both sends the buffered request and lets the session answer.
        // A closed connection also ends the wait, as data already received stays readable.
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState, 20000);
        // Gives the rest of the answer time to arrive. The result is ignored because nothing more
        // may come.
        socket.waitForReadyRead(1000);
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 431"));
        QVERIFY(!outcome->done);
        session.cancel();
        QTRY_VERIFY(outcome->done);
    }
};

// An application without a GUI is enough, since each test that starts a session replaces the
// browser opener.
QTEST_GUILESS_MAIN(tst_WebAuthenticationSession)
#include "tst_WebAuthenticationSession.moc"
