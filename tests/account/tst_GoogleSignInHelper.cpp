// The Google sign-in flow against a loopback stub of the token endpoint, with a scripted
// "browser" that calls the loopback redirect, and a recording modal presenter.
#include "account/GoogleSignInHelper.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/RecordingAuthPresenter.h"
#include "support/LogCapture.h"
#include "support/StubHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

namespace {

// Runs GoogleSignInHelper through whole sign-ins with no real browser or Google server. A scripted
// opener receives the consent URL and requests the loopback redirect named in it, and a stub
// server answers the token exchange that follows. The stub, the HTTP clients and the recorded
// lists are members shared by the test functions, so init() empties the recordings first. The
// opener and any stub reply must be in place before performSignIn() is awaited. A flow is judged
// by its tokens or thrown error, by the recorded requests and by the order of the presenter's
// calls.
const QString clientID = QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");

// RFC 7636, appendix B: the verifier's octets, the verifier and its S256 challenge.
const QByteArray rfcVerifierBytes
    = QByteArray::fromHex("7418dfb49799e0254ffa607dd8adbbba16d4254d69d6bff05b58055853848d79");
const QString rfcVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString rfcChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

// An absent name gives an empty string, the same as an empty value. A '+' stays a plus here, since
// QUrlQuery does not read it as a space.
QString queryValue(const QString& query, const QString& name)
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

// Decodes form encoding by hand because there '+' means a space. The plus signs are replaced
// before percent-decoding, so that "a+b%2Bc" becomes "a b+c" and an encoded plus survives. The
// first pair with the name wins.
QString formValue(const QByteArray& body, const QString& name)
{
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (QString::fromLatin1(pair.left(equals)) == name)
            return QUrl::fromPercentEncoding(pair.mid(equals + 1).replace('+', ' '));
    }
    // A marker rather than an empty string, so that a field left out cannot pass for one sent
    // empty.
    return QStringLiteral("<missing>");
}

} // namespace

class tst_GoogleSignInHelper : public QObject
{
    Q_OBJECT

    StubHttpServer m_tokenEndpoint;
    HttpClient m_http;
    // Plays the user's browser, kept apart from m_http, which is the client handed to the helper.
    QNetworkAccessManager m_browser;
    // The HTTP statuses the loopback listener gave the browser, in order of arrival; 0 stands for
    // a request that got no HTTP reply.
    QList<int> m_redirectStatuses;
    QList<QUrl> m_opened;

    // An empty tokenBase means the stub. "token" is appended as it is, so a base must end in a
    // slash. The presenter may be null; it is captured as a raw pointer, so tests declare it
    // before the helper and it outlives the helper.
    std::unique_ptr<GoogleSignInHelper> makeHelper(RecordingAuthPresenter* presenter, const QString& tokenBase = {})
    {
        auto helper = std::make_unique<GoogleSignInHelper>(
            GoogleSignInHelper::Configuration { clientID, QUrl("https://accounts.example.com/o/oauth2/v2/auth"),
                                                QUrl((tokenBase.isEmpty() ? m_tokenEndpoint.baseUrl() : tokenBase) + "token") },
            m_http);
        helper->setPresenterLookup([presenter]() -> ExternalAuthPresenter* { return presenter; });
        return helper;
    }

    // The "browser": records the consent page and, a moment later, follows the redirect with
    // the given query ("{state}" stands for the state sent, "{lower}" for it in lower case).
    // A redirect the listener refuses leaves the flow waiting: the user then gives up, which
    // cancels it.
    void browseTo(GoogleSignInHelper& helper, const QString& callbackQuery)
    {
        // The opener holds the helper by reference, so the helper has to live until the redirect's
        // reply has been handled.
        helper.setBrowserOpener([this, &helper, callbackQuery](const QUrl& page) {
            m_opened << page;
            const QString state = queryValue(page.query(), "state");
            QString query = callbackQuery;
            query.replace("{state}", state).replace("{lower}", state.toLower());
            const QUrl redirect(queryValue(page.query(), "redirect_uri") + "?" + query);
            // Deferred to the event loop so that the opener has returned true before the redirect
            // arrives, as with a real browser.
            QTimer::singleShot(0, this, [this, &helper, redirect] {
                QNetworkReply* reply = m_browser.get(QNetworkRequest(redirect));
                connect(reply, &QNetworkReply::finished, this, [this, &helper, reply] {
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    m_redirectStatuses << status;
                    // The session is null once a flow has ended, hence the check. Without the
                    // cancel, a refused redirect would leave the test waiting for the helper's
                    // time limit.
                    if (status == 400 && helper.activeSession())
                        helper.activeSession()->cancel();
                });
            });
            return true;
        });
    }

private slots:
    // Qt Test runs this before each test function and each data row, which is why flowOutcomes()
    // can expect exactly one redirect status and read m_opened[0] as its own page.
    void init()
    {
        m_tokenEndpoint.requests.clear();
        m_opened.clear();
        m_redirectStatuses.clear();
    }

    void pkceOfTheRfcExample()
    {
        // Empty URLs are enough here: makePKCE() is called directly and no flow starts.
        GoogleSignInHelper helper(GoogleSignInHelper::Configuration { clientID, {}, {} }, m_http);
        // fromHex() skips characters that are not hex digits, so a typing slip in the constant
        // would shorten it silently; the size check catches that.
        QCOMPARE(rfcVerifierBytes.size(), 32);
        // A random source fills the buffer it is given and returns true, or returns false to
        // report failure.
        helper.setRandomSource([](QByteArray& buffer) {
            buffer = rfcVerifierBytes;
            return true;
        });
        const GoogleSignInHelper::PKCE pkce = helper.makePKCE();
        QCOMPARE(pkce.verifier, rfcVerifier);
        QCOMPARE(pkce.challenge, rfcChallenge);
    }

    void verifiersAreNewBase64UrlEveryTime()
    {
        GoogleSignInHelper helper(GoogleSignInHelper::Configuration { clientID, {}, {} }, m_http);
        // 32 bytes are 256 bits: 42 base64 characters carry 252 of them and a 43rd the last 4,
        // with the '=' padding dropped. The S256 challenge is a 32-byte hash, so it has the same
        // form.
        const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QSet<QString> seen;
        for (int i = 0; i < 64; ++i) {
            const GoogleSignInHelper::PKCE pkce = helper.makePKCE();
            QVERIFY2(form.match(pkce.verifier).hasMatch(), qPrintable(pkce.verifier));
            QVERIFY2(form.match(pkce.challenge).hasMatch(), qPrintable(pkce.challenge));
            // Decodes the verifier back to its bytes and derives the challenge again, which shows
            // that the two belong together and are not merely well formed.
            QCOMPARE(pkce.challenge, GoogleSignInHelper::pkceFromVerifierBytes(
                                         QByteArray::fromBase64(pkce.verifier.toLatin1(), QByteArray::Base64UrlEncoding))
                                         .challenge);
            seen.insert(pkce.verifier);
        }
        // A set drops duplicates, so 64 entries mean that no verifier came twice.
        QCOMPARE(seen.size(), 64);
    }

    void failingRandomSourceCancelsBeforeAnythingOpens()
    {
        RecordingAuthPresenter presenter;
        auto helper = makeHelper(&presenter);
        // The browser is scripted to finish the flow, so a sign-in that went on despite the
        // failure would show up in m_opened.
        browseTo(*helper, "code=C&state={state}");
        helper->setRandomSource([](QByteArray&) { return false; });
        LogCapture log;
        try {
            awaitTask(helper->performSignIn());
            QFAIL("expected cancelled");
        } catch (const GoogleSignInError& error) {
            QVERIFY(error == GoogleSignInError::cancelled());
            QCOMPARE(error.message(), QStringLiteral("Sign-in was cancelled."));
        }
        QVERIFY(m_opened.isEmpty());
        QVERIFY(presenter.calls.isEmpty());
        // The caller sees only a plain cancellation, so the log is the one place that tells this
        // cause; it has to be named exactly once.
        QCOMPARE(log.lines().filter("random source").size(), 1);
    }

    void authorizationUrlHasSevenItemsInOrder()
    {
        RecordingAuthPresenter presenter;
        auto helper = makeHelper(&presenter);
        // Returning false ends the flow as soon as the URL has been built and recorded, so no
        // redirect or token reply is needed.
        helper->setBrowserOpener([this](const QUrl& page) {
            m_opened << page;
            return false;
        });
        QVERIFY_THROWS_EXCEPTION(GoogleSignInError, awaitTask(helper->performSignIn()));
        QCOMPARE(m_opened.size(), 1);
        const QUrl page = m_opened[0];
        QCOMPARE(page.adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("https://accounts.example.com/o/oauth2/v2/auth"));
        // Looks at the encoded form because the spaces between scopes must travel as %20; a '+'
        // would stay a literal plus in a QUrl query.
        QVERIFY(page.toEncoded().contains("scope=openid%20email%20profile"));
        const auto items = QUrlQuery(page).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto& item : items)
            names << item.first;
        // Comparing the whole list fixes names, count and order at once. It also guards the
        // indexes below, since a failed QCOMPARE leaves the function.
        QCOMPARE(names, (QStringList { "client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                       "code_challenge_method", "state" }));
        QCOMPARE(items[0].second, clientID);
        // Host and path are fixed, while the port may be any number.
        QVERIFY(QRegularExpression("^http://127\\.0\\.0\\.1:[0-9]+/oauth2redirect/google$").match(items[1].second).hasMatch());
        QCOMPARE(items[2].second, QStringLiteral("code"));
        QCOMPARE(items[3].second, QStringLiteral("openid email profile"));
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(items[4].second).hasMatch());
        QCOMPARE(items[5].second, QStringLiteral("S256"));
        // The state is an upper-case version 4 UUID: '4' opens the third group and 8, 9, A or B
        // the fourth. The upper case is what makes "{lower}" in browseTo() a different string.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
                    .match(items[6].second)
                    .hasMatch());
    }

    // Every way a flow with a callback ends; each row runs with and without a modal presenter.
    void flowOutcomes_data()
    {
        QTest::addColumn<QString>("callbackQuery");
        QTest::addColumn<int>("tokenStatus"); // 0: no token request expected
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<QString>("outcome"); // a GoogleSignInError message, or "tokens"
        QTest::addColumn<QString>("code"); // the code sent to the token endpoint
        QTest::addColumn<bool>("withPresenter");

        const QString invalid = QStringLiteral("Invalid OAuth callback received.");
        // Refused with 400; the flow waits on until the user gives up.
        const QString refused = QStringLiteral("Sign-in was cancelled.");
        const QString exchange = QStringLiteral("Failed to exchange authorization code for tokens.");
        const QString missing = QStringLiteral("Google sign-in did not return required tokens.");
        // flowOutcomes() compares against these two token values literally; the other members show
        // that extra fields do no harm.
        const QByteArray good = R"({"id_token":"eyJ.id","access_token":"ya29.a","expires_in":3599,"scope":"openid"})";
        struct Row
        {
            const char* name;
            QString query;
            int status;
            QByteArray body;
            QString outcome;
            QString code;
        };
        // A missing or differing state is refused and the flow waits on, whereas a matching state
        // without a usable code ends it as an invalid callback. The first code counts even when
        // empty: "code=&code=second" is invalid, not "second". In "good", 4%2F0Ab-c must reach the
        // token endpoint as 4/0Ab-c. Of the token replies only status 200 is read, so 201 fails in
        // spite of a good body.
        const QList<Row> rows {
            { "good", "code=4%2F0Ab-c&scope=email&state={state}", 200, good, "tokens", "4/0Ab-c" },
            { "state in other case", "code=C&state={lower}", 0, {}, refused, {} },
            { "state differs", "code=C&state=0F0E0D0C-0000-4000-8000-000000000000", 0, {}, refused, {} },
            { "no state", "code=C", 0, {}, refused, {} },
            { "empty state", "code=C&state=", 0, {}, refused, {} },
            { "two codes: the first", "code=first&code=second&state={state}", 200, good, "tokens", "first" },
            { "empty first code", "code=&code=second&state={state}", 0, {}, invalid, {} },
            { "error only", "error=access_denied&state={state}", 0, {}, invalid, {} },
            { "no query", "", 0, {}, refused, {} },
            { "token 201", "code=C&state={state}", 201, good, exchange, "C" },
            { "token 204", "code=C&state={state}", 204, {}, exchange, "C" },
            { "token 400", "code=C&state={state}", 400, R"({"error":"invalid_grant"})", exchange, "C" },
            { "token {}", "code=C&state={state}", 200, "{}", missing, "C" },
            { "token not json", "code=C&state={state}", 200, "<html>", missing, "C" },
            { "token array", "code=C&state={state}", 200, "[]", missing, "C" },
            { "token id not text", "code=C&state={state}", 200, R"({"id_token":5,"access_token":"a"})", missing, "C" },
            { "token no access", "code=C&state={state}", 200, R"({"id_token":"i"})", missing, "C" },
        };
        // 17 rows, each with and without a presenter, make 34 runs, named for example "good" and
        // "good, no presenter".
        for (const Row& row : rows)
            for (bool withPresenter : { true, false })
                QTest::addRow("%s%s", row.name, withPresenter ? "" : ", no presenter")
                    << row.query << row.status << row.body << row.outcome << row.code << withPresenter;
    }
    // Runs one row from redirect to result, then checks what the browser was told, what the token
    // endpoint received and what state the helper and presenter were left in.
    void flowOutcomes()
    {
        QFETCH(QString, callbackQuery);
        QFETCH(int, tokenStatus);
        QFETCH(QByteArray, tokenBody);
        QFETCH(QString, outcome);
        QFETCH(QString, code);
        QFETCH(bool, withPresenter);

        RecordingAuthPresenter presenter;
        auto helper = makeHelper(withPresenter ? &presenter : nullptr);
        browseTo(*helper, callbackQuery);
        // Nothing is queued for rows that must not reach the token endpoint; the request count
        // below shows whether one did so anyway.
        if (tokenStatus)
            m_tokenEndpoint.enqueue(tokenStatus, tokenBody);

        QString result;
        try {
            const GoogleSignInHelper::GoogleTokens tokens = awaitTask(helper->performSignIn());
            QCOMPARE(tokens.idToken, QStringLiteral("eyJ.id"));
            QCOMPARE(tokens.accessToken, QStringLiteral("ya29.a"));
            result = "tokens";
        } catch (const GoogleSignInError& error) {
            result = error.message();
        }
        QCOMPARE(result, outcome);
        // The flow and the browser's reply finish as separate events, so the status may arrive
        // after performSignIn() has ended and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(m_redirectStatuses.size(), 1, 60000);
        // The browser gets 400 only for a refused redirect. An invalid callback or a failed
        // exchange is still answered with 200, because the listener accepted the redirect itself.
        QCOMPARE(m_redirectStatuses[0], outcome == QStringLiteral("Sign-in was cancelled.") ? 400 : 200);

        QCOMPARE(m_tokenEndpoint.requests.size(), tokenStatus ? 1 : 0);
        if (tokenStatus) {
            const StubHttpServer::Request& request = m_tokenEndpoint.requests[0];
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/token"));
            const QString redirectSent = queryValue(m_opened[0].query(), "redirect_uri");
            QCOMPARE(formValue(request.body, "code"), code);
            QCOMPARE(formValue(request.body, "client_id"), clientID);
            // OAuth requires the redirect_uri of the exchange to be identical to the one on the
            // consent page, port included, so the two are compared byte for byte.
            QCOMPARE(formValue(request.body, "redirect_uri").toUtf8(), redirectSent.toUtf8());
            QCOMPARE(formValue(request.body, "grant_type"), QStringLiteral("authorization_code"));
            QVERIFY(request.body.startsWith("code="));
            QVERIFY(request.body.endsWith("&grant_type=authorization_code"));
            // The exchange is backed by the PKCE verifier and carries no client secret.
            QVERIFY(!request.body.contains("client_secret"));
            // The verifier sent is the one whose challenge the consent page got.
            const QByteArray verifier = formValue(request.body, "code_verifier").toLatin1();
            QCOMPARE(GoogleSignInHelper::pkceFromVerifierBytes(QByteArray::fromBase64(verifier, QByteArray::Base64UrlEncoding))
                         .challenge,
                     queryValue(m_opened[0].query(), "code_challenge"));
        }

        QCOMPARE(helper->activeSession(), nullptr);
        if (withPresenter) {
            // The same four calls are due on success and on failure, so a panel put aside always
            // comes back.
            QCOMPARE(presenter.calls, (QStringList { "suspend", "orderOut", "resume", "sync" }));
            QVERIFY(!presenter.suspended);
        }
    }

    void panelIsAsideWhileTheBrowserIsOpen()
    {
        RecordingAuthPresenter presenter;
        auto helper = makeHelper(&presenter);
        // Claims that the browser opened but sends no redirect, which holds the flow at the point
        // where it waits.
        helper->setBrowserOpener([](const QUrl&) { return true; });
        bool ended = false;
        // A QCoro task starts running at once, so the presenter has been called by the time this
        // statement ends. The helper and the flag are parameters, not captures: the lambda object
        // dies with the statement, while parameters live on in the coroutine's frame.
        [](GoogleSignInHelper& helper, bool& ended) -> QCoro::Task<void> {
            try {
                co_await helper.performSignIn();
            } catch (const GoogleSignInError&) {
            }
            ended = true;
        }(*helper, ended);
        QVERIFY(presenter.suspended);
        // No "resume" or "sync" yet, since those belong to the end of the flow.
        QCOMPARE(presenter.calls, (QStringList { "suspend", "orderOut" }));
        QVERIFY(helper->activeSession());
        // The tray icon's way back.
        helper->activeSession()->cancel();
        // Waiting here also keeps the locals alive until the coroutine, which refers to them, has
        // finished.
        QTRY_VERIFY(ended);
        QVERIFY(!presenter.suspended);
        QCOMPARE(helper->activeSession(), nullptr);
    }

    void endsWithoutCallback_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("browser does not open") << "no browser";
        QTest::newRow("time limit") << "time limit";
    }
    void endsWithoutCallback()
    {
        QFETCH(QString, how);
        RecordingAuthPresenter presenter;
        auto helper = makeHelper(&presenter);
        // For "no browser" the opener reports failure and the flow ends there. For "time limit" it
        // reports success and nothing follows, so only the 300 ms limit can end the wait. Both
        // reach the caller as the same cancellation.
        helper->setBrowserOpener([how](const QUrl&) { return how != "no browser"; });
        helper->setTimeLimit(std::chrono::milliseconds(300));
        try {
            awaitTask(helper->performSignIn());
            QFAIL("expected cancelled");
        } catch (const GoogleSignInError& error) {
            QVERIFY(error == GoogleSignInError::cancelled());
        }
        // The panel is put aside before the opener is tried, so it has to be brought back even if
        // no browser appeared.
        QCOMPARE(presenter.calls, (QStringList { "suspend", "orderOut", "resume", "sync" }));
        QCOMPARE(helper->activeSession(), nullptr);
    }

    void tokenTransportErrorPassesUnchanged()
    {
        // Listening on port 0 yields a free port; closing the server again leaves an address where
        // a connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        RecordingAuthPresenter presenter;
        auto helper = makeHelper(&presenter, base);
        browseTo(*helper, "code=C&state={state}");
        // The redirect succeeds and only the token request fails. The NetworkError must come
        // through as it is, unlike an HTTP error status, which flowOutcomes() expects as a
        // GoogleSignInError.
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(helper->performSignIn()));
        QCOMPARE(presenter.calls, (QStringList { "suspend", "orderOut", "resume", "sync" }));
        QCOMPARE(helper->activeSession(), nullptr);
    }

    void registeredPresenterIsUsedWhileItLives()
    {
        // Built without makeHelper() because no presenter lookup may be set: the helper then has
        // to find the registered presenter itself.
        GoogleSignInHelper helper(GoogleSignInHelper::Configuration { clientID, QUrl("https://accounts.example.com/"),
                                                                      QUrl(m_tokenEndpoint.baseUrl() + "token") },
                                  m_http);
        helper.setBrowserOpener([](const QUrl&) { return false; });
        {
            RecordingAuthPresenter presenter;
            ExternalAuthPresenter::setCurrent(&presenter);
            QVERIFY_THROWS_EXCEPTION(GoogleSignInError, awaitTask(helper.performSignIn()));
            QCOMPARE(presenter.calls, (QStringList { "suspend", "orderOut", "resume", "sync" }));
        }
        // Nothing in the test resets the registration, so the presenter's own destruction must
        // have cleared it. The sign-in after this then runs with no presenter and must not touch
        // the dead one.
        QCOMPARE(ExternalAuthPresenter::current(), nullptr);
        QVERIFY_THROWS_EXCEPTION(GoogleSignInError, awaitTask(helper.performSignIn()));
    }

    void errorsCompareByKind()
    {
        QVERIFY(GoogleSignInError::cancelled() == GoogleSignInError::cancelled());
        QVERIFY(!(GoogleSignInError::cancelled() == GoogleSignInError::missingToken()));
    }
};

// The flow needs an event loop for its sockets and timers but no windows, so a guiless main is
// enough.
QTEST_GUILESS_MAIN(tst_GoogleSignInHelper)
#include "tst_GoogleSignInHelper.moc"
