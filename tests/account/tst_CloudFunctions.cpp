// The cloud functions' transport, request and reply shapes, and the background writes, against
// a loopback stub with an account service over an in-memory keychain.
#include "account/AuthManager.h"
#include "account/CloudFunctions.h"
#include "platform/backend/AttestationClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/StubHttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <cmath>

namespace {

// Answers with the token it was built with, so a test chooses between a client that has one and a
// client that yields nothing. The member is copied out, not moved, so repeated calls give the same
// answer.
class FixedAttestation final : public AttestationClient
{
public:
    explicit FixedAttestation(std::optional<QString> token)
        : m_token(std::move(token))
    {
    }
    QCoro::Task<std::optional<QString>> currentToken() override { co_return m_token; }

private:
    std::optional<QString> m_token;
};

// A body that is not JSON, or is not an object, comes back as an empty object, so a bad request
// shows up as a failed comparison in the test.
QJsonObject bodyOf(const StubHttpServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Binding to port 0 lets the system pick a free port. The probe closes when it goes out of scope,
// so the number returned has no listener behind it and a connection to it is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The outcome of a call: "ok", or the error's description.
template<typename T>
QString outcomeOf(QCoro::Task<T>&& task, std::optional<CloudFunctionError::Kind>* kind = nullptr)
{
    try {
        awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const CloudFunctionError& error) {
        // Filled for a CloudFunctionError alone. Any other Error leaves the caller's optional
        // empty, which is how nobodySignedInSendsNothing() tells the two apart.
        if (kind)
            *kind = error.kind();
        return error.message();
    } catch (const Error& error) {
        return error.message();
    }
}

// Counts matching lines, not matches: a line that holds the text twice adds one.
int countLines(const LogCapture& log, const QString& text)
{
    int count = 0;
    for (const QString& line : log.lines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

// savedVersionList_data() derives its variants by replacing bytes of this text: "E1", "speed":null
// and the closing 00000}. Reformatting it or changing the time's last digits would leave those
// replacements without a match, and the rows would quietly test something else.
const QByteArray editJson
    = R"({"id":"E1","sourceLoopId":"ocean-calm","kind":"speed","speed":null,"name":"Calm","createdAt":1797400000000})";

} // namespace

// Qt Test runs init() and cleanup() around every data row, so a row starts with a fresh server, an
// emptied keychain and Ann signed in. A test queues the stub's reply, makes the call, then checks
// both the result and what the server recorded. The calls find their settings through the
// process-wide CloudFunctions context, so a test that needs other settings replaces that context
// first.
class tst_CloudFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthManager> m_manager;
    // Made anew in init(), so its request list and connection count start at zero for each row. A
    // second signIn() within a test keeps the same server and its records.
    std::unique_ptr<StubHttpServer> m_server;
    MemorySecretStore m_keychain;
    // Handed to both the manager and the context. It is declared after m_manager and so would be
    // destroyed before it; cleanup() resets the manager while this is still alive.
    HttpClient m_http;
    FixedAttestation m_noAttestation = FixedAttestation(std::nullopt);

    void useContext(const QString& baseUrl, std::chrono::milliseconds deadline = std::chrono::seconds(30),
                    AttestationClient* attestation = nullptr)
    {
        CloudFunctions::Context context;
        context.functionsBaseURL = baseUrl + "fn/";
        context.documentBaseURL = baseUrl + "db/";
        context.projectId = QStringLiteral("demo-tavro");
        context.http = &m_http;
        // The context keeps a plain pointer, so a client passed in must outlive the calls made
        // through it.
        context.attestation = attestation ? attestation : &m_noAttestation;
        // The lambdas capture this one manager, not the member. Whoever replaces m_manager must
        // install a new context afterwards, as signIn() does, or they would go on asking the old
        // object.
        AuthManager* manager = m_manager.get();
        context.idToken = [manager] { return manager->getIDToken(); };
        context.uid = [manager] { return manager->uid(); };
        context.email = [manager] { return manager->email(); };
        context.requestOptions.deadline = deadline;
        CloudFunctions::setContext(context);
    }

    // Seeds the keychain first and builds the manager second, because the manager restores its
    // session from what is stored. It may be called again in a test to switch account. It ends by
    // pointing the context at the stub server, so any other context has to be set after it.
    void signIn(const QString& uid = QStringLiteral("uid-ann"), const QString& email = QStringLiteral("ann@example.com"))
    {
        const double expiry = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 3600;
        KeychainHelper::write(KeychainHelper::idTokenKey, "ann-id-token");
        KeychainHelper::write(KeychainHelper::refreshTokenKey, "ann-refresh");
        KeychainHelper::write(KeychainHelper::uidKey, uid);
        KeychainHelper::write(KeychainHelper::emailKey, email);
        // The expiry is in seconds with a fraction, and 17 significant digits are enough for a
        // double to survive the trip through text unchanged.
        KeychainHelper::write(KeychainHelper::tokenExpiryKey, QString::number(expiry, 'g', 17));
        // The restore's refresh goes to nobody and fails; the stored token stays valid for an hour.
        const QString identity = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        m_manager = std::make_unique<AuthManager>(
            IdentityClient::Configuration { identity + "id/", identity + "st/", "key", "google.com", "http://localhost" },
            m_http);
        // The restore needs the event loop to make progress. Waiting here keeps a test from
        // starting while the session is still being restored.
        QTest::qWaitFor([this] { return !m_manager->isRestoring(); }, 60000);
        useContext(m_server->baseUrl());
    }

private slots:
    void init()
    {
        // Lets writes queued by an earlier row finish before the keychain is emptied, otherwise
        // one could land in the fresh store.
        QVERIFY(KeychainQueue::waitForDone(60000));
        m_keychain.reset();
        KeychainHelper::setStore(&m_keychain);
        m_server = std::make_unique<StubHttpServer>();
        // Comes last because it writes through the store installed above and reads the new
        // server's address.
        signIn();
    }

    void cleanup()
    {
        // The context goes first because its lambdas point into the manager destroyed on the next
        // line.
        CloudFunctions::setContext(std::nullopt);
        m_manager.reset();
        m_server.reset();
        // The queue is drained while m_keychain is still installed, so late writes from the
        // manager have a store to go to. Only then is the store taken away.
        QVERIFY(KeychainQueue::waitForDone(60000));
        KeychainHelper::setStore(nullptr);
    }

    // Every way a call can end, seen through one call with a required reply member.
    void transportOutcomes_data()
    {
        using Kind = CloudFunctionError::Kind;
        QTest::addColumn<int>("status"); // 0: nobody listens; -1: no reply at all
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<QString>("description"); // its beginning

        QTest::newRow("401") << 401 << QByteArray("no token") << int(Kind::HttpError) << "HTTP 401: no token";
        QTest::newRow("403") << 403 << QByteArray("forbidden") << int(Kind::HttpError) << "HTTP 403: forbidden";
        QTest::newRow("404") << 404 << QByteArray("unknown loop x") << int(Kind::HttpError) << "HTTP 404: unknown loop x";
        QTest::newRow("500 text") << 500 << QByteArray("it broke\nbadly") << int(Kind::HttpError)
                                  << "HTTP 500: it broke\nbadly";
        // The expected text stops after the status, so the row requires that undecodable bytes
        // still give an HTTP error without fixing how they are shown.
        QTest::newRow("not UTF-8") << 404 << QByteArray("\xff\xfe\xfd") << int(Kind::HttpError) << "HTTP 404: ";
        // A success status is not enough: the reply must also hold a boolean "ok".
        QTest::newRow("200 {}") << 200 << QByteArray("{}") << int(Kind::DecodingError)
                                << "Decode error: the member \"ok\" is missing or not a boolean";
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << int(Kind::DecodingError)
                                      << "Decode error: the reply is not JSON";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << int(Kind::DecodingError)
                                   << "Decode error: the reply is not a JSON object";
        // The value of "ok" is not examined, only its presence and type, so false still counts as
        // success. Unknown members are ignored.
        QTest::newRow("extra keys, ok false") << 200 << QByteArray(R"({"ok":false,"more":[1]})") << -1 << "ok";
        // In HTTP a 1xx status is interim and a final reply should follow. None does, so this ends
        // as a network error although the body looks like a good reply.
        QTest::newRow("199") << 199 << QByteArray(R"({"ok":true})") << int(Kind::NetworkError) << "Network error: ";
        // This row and the next mark the upper edge of success: 299 is accepted and its body
        // decoded, 300 is an HTTP error.
        QTest::newRow("299") << 299 << QByteArray(R"({"ok":true})") << -1 << "ok";
        QTest::newRow("300") << 300 << QByteArray("choose") << int(Kind::HttpError) << "HTTP 300: choose";
        QTest::newRow("refused connection") << 0 << QByteArray() << int(Kind::NetworkError)
                                            << "Network error: Connection refused";
        QTest::newRow("held past the deadline") << -1 << QByteArray() << int(Kind::NetworkError)
                                                << "Network error: No whole reply";
    }
    void transportOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, description);

        if (status == 0)
            useContext(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        else if (status == -1)
            useContext(m_server->baseUrl(), std::chrono::milliseconds(700));
        // The held request gets no answer, so the 700 ms deadline set above ends the call instead
        // of the usual 30 seconds.
        if (status == -1)
            m_server->hold();
        else
            m_server->enqueue(status, body);

        std::optional<CloudFunctionError::Kind> thrown;
        const QString outcome = outcomeOf(CloudFunctions::deleteLoopEdit("E1"), &thrown);
        // Compared as a prefix because several rows give only the beginning of the message.
        QVERIFY2(outcome.startsWith(description), qPrintable(outcome));
        QCOMPARE(thrown ? int(*thrown) : -1, kind);
        // Exactly one request means a failed call is not repeated, and that includes the one that
        // ran into its deadline.
        if (status != 0)
            QCOMPARE(m_server->requests.size(), 1);
    }

    void requestCarriesTheTokenAndJson_data()
    {
        QTest::addColumn<QString>("attestation"); // "": the client fails
        QTest::newRow("without attestation") << "";
        QTest::newRow("with attestation") << "attested";
    }
    void requestCarriesTheTokenAndJson()
    {
        QFETCH(QString, attestation);
        FixedAttestation client(attestation.isEmpty() ? std::nullopt : std::optional<QString>(attestation));
        // The context now points at the local client, which lives until the end of this function
        // and so covers the call below.
        useContext(m_server->baseUrl(), std::chrono::seconds(30), &client);
        m_server->enqueue(200, R"({"edits":[]})");
        QCOMPARE(awaitTask(CloudFunctions::listLoopEdits()).size(), 0);
        const StubHttpServer::Request& request = m_server->requests.value(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/fn/listLoopEdits"));
        QCOMPARE(request.body, QByteArray("{}"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer ann-id-token"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("x-firebase-appcheck"), attestation.toUtf8());
        // A missing header reads as an empty value, so the comparison above would also accept a
        // header sent empty. This check requires that it is absent altogether.
        QCOMPARE(request.headers.contains("x-firebase-appcheck"), !attestation.isEmpty());
    }

    void nobodySignedInSendsNothing()
    {
        m_manager->signOut();
        std::optional<CloudFunctionError::Kind> kind;
        QCOMPARE(outcomeOf(CloudFunctions::registerMailchimp(), &kind), QStringLiteral("Not signed in"));
        // The failure is an Error of another type, since no request was made that could have had
        // an outcome.
        QVERIFY(!kind);
        QCOMPARE(m_server->connections, 0);
    }

    void downloadLinks_data()
    {
        QTest::addColumn<QString>("variant"); // "-": none
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome"); // the URL, or the error's description
        QTest::newRow("variant") << "2160" << QByteArray("{\"url\":\"https://files.example/a/2160.mp4?t=1\"}")
                                 << "https://files.example/a/2160.mp4?t=1";
        // Plain http is accepted here because the host is the loopback address; the row "plain
        // http elsewhere" shows it refused for another host.
        QTest::newRow("default file") << "-" << QByteArray("{\"url\":\"http://127.0.0.1:9180/a/default.mp4\"}")
                                      << "http://127.0.0.1:9180/a/default.mp4";
        // The reply itself was a 200. Status 0 marks an error raised on this side because the URL
        // was unusable.
        QTest::newRow("empty url") << "2160" << QByteArray(R"({"url":""})") << "HTTP 0: Invalid URL in response";
        QTest::newRow("relative url") << "2160" << QByteArray(R"({"url":"a/2160.mp4"})")
                                      << "HTTP 0: Invalid URL in response";
        QTest::newRow("file url") << "2160" << QByteArray("{\"url\":\"file:///etc/passwd\"}")
                                  << "HTTP 0: Invalid URL in response";
        QTest::newRow("plain http elsewhere") << "2160" << QByteArray("{\"url\":\"http://files.example/a.mp4\"}")
                                              << "HTTP 0: Invalid URL in response";
        QTest::newRow("url not text") << "2160" << QByteArray(R"({"url":5})")
                                      << "Decode error: the member \"url\" is missing or not text";
    }
    void downloadLinks()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        m_server->enqueue(200, reply);
        const std::optional<QString> asked = variant == "-" ? std::nullopt : std::optional<QString>(variant);
        QString result;
        try {
            result = awaitTask(CloudFunctions::downloadToken("ocean-calm", asked)).toString();
        } catch (const CloudFunctionError& error) {
            result = error.message();
            if (outcome.startsWith("HTTP 0")) {
                QCOMPARE(error.kind(), CloudFunctionError::Kind::HttpError);
                QCOMPARE(error.statusCode(), 0);
            }
        }
        QCOMPARE(result, outcome);
        // The whole body is compared, so without a variant the key must be left out; sending it as
        // null would fail.
        QJsonObject expected { { "loopId", "ocean-calm" } };
        if (asked)
            expected.insert("variant", *asked);
        QCOMPARE(bodyOf(m_server->requests.value(0)), expected);
    }

    void savedVersionRequestsAndNumbers()
    {
        m_server->enqueue(200, R"({"ok":true})");
        awaitTask(CloudFunctions::saveLoopEdit("E1", "ocean-calm", 1.25, "ash", 0.4, "Ash"));
        QCOMPARE(bodyOf(m_server->requests.value(0)),
                 (QJsonObject { { "editId", "E1" }, { "sourceLoopId", "ocean-calm" }, { "speed", 1.25 },
                                { "lookId", "ash" }, { "strength", 0.4 }, { "name", "Ash" } }));

        // JSON has no way to write NaN or infinity, so the call has to fail before sending rather
        // than let the number turn into something else.
        for (const double bad : { std::nan(""), HUGE_VAL }) {
            try {
                awaitTask(CloudFunctions::saveLoopEdit("E2", "ocean-calm", bad, "ash", 0.4, "Ash"));
                QFAIL("expected an EncodingError");
            } catch (const CloudFunctions::EncodingError& error) {
                QVERIFY(error.message().contains("speed"));
            }
        }
        // Still the one request from the valid save above: neither bad number reached the server.
        QCOMPARE(m_server->requests.size(), 1);
    }

    void savedVersionList_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count"); // -1: a decoding error
        QTest::newRow("empty") << QByteArray(R"({"edits":[]})") << 0;
        QTest::newRow("null speed, no look") << QByteArray(R"({"edits":[)" + editJson + "]}") << 1;
        // The second element is the first with its id changed and its time's tail replaced:
        // 1797400000000 becomes 1797400001000, 1000 ms later, followed by an extra key "x". The
        // test checks that difference.
        QTest::newRow("two, extra keys") << QByteArray(R"({"v":2,"edits":[)" + editJson + ","
                                                       + QByteArray(editJson).replace("E1", "E2").replace("00000}", "01000,\"x\":1}")
                                                       + "]}")
                                         << 2;
        // One bad element fails the whole list; the good one before it is not returned on its own.
        QTest::newRow("one without createdAt")
            << QByteArray(R"({"edits":[)" + editJson + R"(,{"id":"E3","sourceLoopId":"s","kind":"speed","name":"n"}]})") << -1;
        QTest::newRow("lookId a number") << QByteArray(R"({"edits":[)" + QByteArray(editJson).replace("\"speed\":null", "\"lookId\":3") + "]}")
                                         << -1;
        QTest::newRow("element not an object") << QByteArray(R"({"edits":[1]})") << -1;
        QTest::newRow("no edits") << QByteArray(R"({"ok":true})") << -1;
    }
    void savedVersionList()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        m_server->enqueue(200, reply);
        try {
            const QList<CloudFunctions::LoopEditWire> edits = awaitTask(CloudFunctions::listLoopEdits());
            QCOMPARE(edits.size(), count);
            if (count > 0) {
                QCOMPARE(edits[0].id, QStringLiteral("E1"));
                QCOMPARE(edits[0].kind, QStringLiteral("speed"));
                // The speed is null in the reply and lookId is not there at all; both must decode
                // to no value.
                QCOMPARE(edits[0].speed, std::nullopt);
                QCOMPARE(edits[0].lookId, std::nullopt);
                QCOMPARE(edits[0].createdAt, 1797400000000.0);
            }
            if (count > 1)
                QCOMPARE(edits[1].createdAt - edits[0].createdAt, 1000.0); // one second later
        } catch (const CloudFunctionError& error) {
            // Reached when decoding failed. A row that expected a list has a count of 0 or more
            // and fails here, while a row that expected an error but got a list fails on the size
            // check above.
            QCOMPARE(count, -1);
            QCOMPARE(error.kind(), CloudFunctionError::Kind::DecodingError);
        }
    }

    void feedbackCarriesTheLinuxMeta()
    {
        m_server->enqueue(200, R"({"ok":true})");
        awaitTask(CloudFunctions::sendFeedback("Lovely"));
        const QJsonObject sent = bodyOf(m_server->requests.value(0));
        QCOMPARE(sent.value("product").toString(), QStringLiteral("tavro"));
        QCOMPARE(sent.value("message").toString(), QStringLiteral("Lovely"));
        const QJsonObject meta = sent.value("meta").toObject();
        // QJsonObject returns its keys sorted, so this list has to stay in alphabetical order. It
        // also fails if a further member is added.
        QCOMPARE(meta.keys(), (QStringList { "appVersion", "buildNumber", "os", "osVersion" }));
        QCOMPARE(meta.value("os").toString(), QStringLiteral("Linux"));
        QCOMPARE(meta.value("osVersion").toString(), QSysInfo::prettyProductName());
        QVERIFY(!meta.value("appVersion").toString().isEmpty());
        QVERIFY(!meta.value("buildNumber").toString().isEmpty());
    }

    void crashUploads_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("logged");
        QTest::newRow("200") << 200 << true << false;
        // An HTTP error is reported through the false result alone, while a connection that fails
        // also leaves a log line.
        QTest::newRow("500") << 500 << false << false;
        QTest::newRow("refused connection") << 0 << false << true;
    }
    void crashUploads()
    {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        QFETCH(bool, logged);
        // Crash reports have to go out with nobody signed in, so the test signs out first and
        // later checks that no authorization header was sent.
        m_manager->signOut();
        if (status == 0)
            useContext(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        else
            m_server->enqueue(status, R"({"ok":true})");
        CrashReport report;
        report.installId = QStringLiteral("install-1");
        report.signature = QString(64, 'a');
        // The half millisecond makes the round trip through JSON show whether the fraction is
        // kept.
        report.crashedAt = 1797400000000.5;
        LogCapture log;
        QCOMPARE(awaitTask(CloudFunctions::submitCrash(report)), accepted);
        QCOMPARE(countLines(log, "[CloudFunctions] submitCrash failed: "), logged ? 1 : 0);
        if (status != 0) {
            const StubHttpServer::Request& request = m_server->requests.value(0);
            QCOMPARE(request.target, QByteArray("/fn/submitCrash"));
            QVERIFY(!request.headers.contains("authorization"));
            QCOMPARE(CrashReport::decoded(request.body), report);
        }
    }

    void playRecordReturnsAtOnceAndLogsFailures()
    {
        m_server->enqueue(500, "down");
        LogCapture log;
        CloudFunctions::recordLoopPlay("ocean-calm");
        // Nothing has run the event loop since the call, so no connection can have been seen yet.
        // The wait below runs the loop and lets the request happen.
        QCOMPARE(m_server->connections, 0);
        QTRY_COMPARE_WITH_TIMEOUT(countLines(log, "[CloudFunctions] recordLoopPlay failed: HTTP 500: down"), 1, 30000);
        QCOMPARE(bodyOf(m_server->requests.value(0)),
                 (QJsonObject { { "loopId", "ocean-calm" }, { "platform", "linux" } }));
    }

    void wallpaperSyncWritesTheSixMaskedFields()
    {
        // Signs in again without an email. The field must then be written as an empty string, not
        // left out, as checked below.
        signIn(QStringLiteral("uid-ann"), QString());
        m_server->enqueue(200, "{}");
        LogCapture log;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        CloudFunctions::syncCurrentWallpaper("aurora-drift", "Aurora Drift");
        QCOMPARE(m_server->connections, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30000);
        const StubHttpServer::Request request = m_server->requests[0];
        QCOMPARE(request.method, QByteArray("PATCH"));
        // In Firestore's REST interface a PATCH with an update mask changes just the fields named
        // in it, so other data in the user's document stays. The mask must list the same six
        // fields as the body.
        QCOMPARE(request.target,
                 QByteArray("/db/v1/projects/demo-tavro/databases/(default)/documents/users/uid-ann"
                            "?updateMask.fieldPaths=currentLoopId&updateMask.fieldPaths=currentLoopTitle"
                            "&updateMask.fieldPaths=email&updateMask.fieldPaths=platform"
                            "&updateMask.fieldPaths=appVersion&updateMask.fieldPaths=updatedAtMs"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer ann-id-token"));
        QVERIFY(!request.headers.contains("x-firebase-appcheck"));
        const QJsonObject fields = bodyOf(request).value("fields").toObject();
        QCOMPARE(bodyOf(request).keys(), QStringList { "fields" });
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.value("currentLoopId").toObject(), (QJsonObject { { "stringValue", "aurora-drift" } }));
        QCOMPARE(fields.value("currentLoopTitle").toObject(), (QJsonObject { { "stringValue", "Aurora Drift" } }));
        QCOMPARE(fields.value("email").toObject(), (QJsonObject { { "stringValue", "" } }));
        QCOMPARE(fields.value("platform").toObject(), (QJsonObject { { "stringValue", "linux" } }));
        QVERIFY(!fields.value("appVersion").toObject().value("stringValue").toString().isEmpty());
        // Firestore's JSON carries 64-bit integers as text, so a bare number here would be wrong.
        // The value must lie between the time taken before the call and now.
        const QJsonValue updatedAt = fields.value("updatedAtMs").toObject().value("integerValue");
        QVERIFY(updatedAt.isString());
        QVERIFY(updatedAt.toString().toLongLong() >= before);
        QVERIFY(updatedAt.toString().toLongLong() <= QDateTime::currentMSecsSinceEpoch());
        QVERIFY(!log.contains("[CloudFunctions] wallpaper sync"));
    }

    void userDocumentAddresses_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("path"); // "": no URL
        QTest::newRow("plain") << "uid-ann" << "users/uid-ann";
        // The id must stay a single path segment, so its separators are escaped: the slash becomes
        // %2F, the question mark %3F and the hash %23.
        QTest::newRow("slash, query, fragment") << "a/b?c#d" << "users/a%2Fb%3Fc%23d";
        QTest::newRow("dots inside") << "a..b" << "users/a..b";
        // The percent sign is itself escaped to %25, giving a%252Fb. Otherwise this id would share
        // an address with "a/b".
        QTest::newRow("percent") << "a%2Fb" << "users/a%252Fb";
        // Dots cannot be protected by escaping, and a segment of just one or two dots means a step
        // in the path. Such ids get no URL, while dots within a longer id are fine.
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("empty") << "" << "";
    }
    void userDocumentAddresses()
    {
        QFETCH(QString, uid);
        QFETCH(QString, path);
        const QUrl url = CloudFunctions::userDocumentURL(CloudFunctions::context(), uid);
        QCOMPARE(url.isValid(), !path.isEmpty());
        if (!path.isEmpty())
            QCOMPARE(url.path(QUrl::FullyEncoded), "/db/v1/projects/demo-tavro/databases/(default)/documents/" + path);
    }

    void wallpaperSyncFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("uid"); // "": nobody signed in
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("path"); // the document path that reaches the server
        QTest::newRow("signed out") << "" << 200 << "[CloudFunctions] wallpaper sync failed: Not signed in"
                                    << QByteArray();
        QTest::newRow("403") << "uid-ann" << 403 << "[CloudFunctions] wallpaper sync HTTP 403"
                             << QByteArray("users/uid-ann");
        QTest::newRow("refused connection") << "uid-ann" << 0 << "[CloudFunctions] wallpaper sync failed: Connection refused"
                                            << QByteArray();
        QTest::newRow("id with / and ?") << "a/../b?c" << 403 << "[CloudFunctions] wallpaper sync HTTP 403"
                                         << QByteArray("users/a%2F..%2Fb%3Fc");
    }
    void wallpaperSyncFailuresAreLogged()
    {
        QFETCH(QString, uid);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QByteArray, path);
        if (uid.isEmpty())
            m_manager->signOut();
        else
            signIn(uid);
        // Must come after signIn(), which points the context back at the stub server.
        if (status == 0)
            useContext(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        m_server->enqueue(status, "{}");
        LogCapture log;
        CloudFunctions::syncCurrentWallpaper("aurora-drift", "Aurora Drift");
        // Waits for any line about the sync, not the expected one, so a wrong message fails at
        // once in the next check, with the log printed.
        QTRY_COMPARE_WITH_TIMEOUT(countLines(log, "[CloudFunctions] wallpaper sync"), 1, 30000);
        QVERIFY2(countLines(log, line) == 1, qPrintable(log.lines().join('\n')));
        QCOMPARE(m_server->requests.size(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty()) {
            const QByteArray target = m_server->requests[0].target;
            // Cutting at the first question mark drops the update mask. One inside the id arrives
            // as %3F and so does not cut the path short.
            QCOMPARE(target.left(target.indexOf('?')), "/db/v1/projects/demo-tavro/databases/(default)/documents/" + path);
        }
    }
};

// Gives the tests a QCoreApplication, whose event loop the network calls need, without requiring a
// display.
QTEST_GUILESS_MAIN(tst_CloudFunctions)
#include "tst_CloudFunctions.moc"
