// Daily play-time increments over a recording loopback stub: the requests of the first increment
// of a day and of later ones, the once-a-day prune, and what a failure leaves behind.
#include "telemetry/PlaytimeStore.h"

#include "account/AuthError.h"
#include "platform/core/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/StubHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

const QByteArray documents = "/v1/projects/demo-tavro/databases/(default)/documents";

// Builds a Firestore document whose day map has the given keys. Firestore's JSON writes integers
// as strings, hence "60" in quotes. An empty list still gives a valid map, one with nothing to
// prune.
QByteArray dayMapReply(const QStringList& keys)
{
    QJsonObject days;
    for (const QString& key : keys)
        days.insert(key, QJsonObject { { "integerValue", "60" } });
    const QJsonObject fields { { "playSecondsByDay", QJsonObject { { "mapValue", QJsonObject { { "fields", days } } } } } };
    return QJsonDocument(QJsonObject { { "name", "projects/demo-tavro/databases/(default)/documents/users/u" },
                                       { "fields", fields } })
        .toJson(QJsonDocument::Compact);
}

// The body a commit must have: one write with two transforms, so the day's seconds grow on the
// server without being read first, and the time of last play comes from the server's clock.
QJsonObject expectedCommit(const QString& uid, const QString& day, qint64 seconds)
{
    // The backticks are required in a field path because a day key starts with a digit and
    // contains hyphens.
    const QJsonArray transforms {
        QJsonObject { { "fieldPath", "playSecondsByDay.`" + day + "`" },
                      { "increment", QJsonObject { { "integerValue", QString::number(seconds) } } } },
        QJsonObject { { "fieldPath", "lastPlayingAt" }, { "setToServerValue", "REQUEST_TIME" } },
    };
    return { { "writes",
               QJsonArray { QJsonObject {
                   { "transform",
                     QJsonObject { { "document", "projects/demo-tavro/databases/(default)/documents/users/" + uid },
                                   { "fieldTransforms", transforms } } } } } } };
}

} // namespace

// Runs the store against a local stub server that records requests and hands out queued replies.
// The store reads its surroundings through one shared context, which init() sets up and cleanup()
// takes away for each test and each data row.
class tst_PlaytimeStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<StubHttpServer> m_stub;
    std::unique_ptr<UserDefaults> m_defaults;
    HttpClient m_http;
    QString m_uid = QStringLiteral("user-1");
    bool m_tokenFails = false;
    QDateTime m_now { QDate(2026, 12, 15), QTime(14, 0) };

    // The context holds plain pointers to members and callbacks that read them when called. A test
    // can therefore change the user, the clock or the token failure between increments without
    // setting the context again.
    void useContext(const QString& baseURL)
    {
        PlaytimeStore::Context context;
        context.documentBaseURL = baseURL;
        context.projectId = QStringLiteral("demo-tavro");
        context.http = &m_http;
        context.uid = [this] { return m_uid; };
        // The body is a coroutine, so the exception reaches the store when it awaits the token, as
        // a failure in a real token fetch would.
        context.idToken = [this]() -> QCoro::Task<QString> {
            if (m_tokenFails)
                throw AuthError::notAuthenticated();
            co_return QStringLiteral("token-1");
        };
        context.defaults = m_defaults.get();
        context.now = [this] { return m_now; };
        context.requestOptions.deadline = std::chrono::seconds(20);
        PlaytimeStore::setContext(context);
    }

    // Method and target as received, in order of arrival and with percent escapes left in, so
    // tests can compare the exact encoding.
    QStringList targets() const
    {
        QStringList list;
        for (const StubHttpServer::Request& request : m_stub->requests)
            list.append(QString::fromUtf8(request.method + " " + request.target));
        return list;
    }

    // Follows the current m_uid; after a change of user it reads the other user's marker.
    QString marker() const { return m_defaults->stringValue(PlaytimeStore::pruneMarkerKeyPrefix + m_uid); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_stub = std::make_unique<StubHttpServer>();
        m_defaults.reset(); // stores over one file share their values while any of them is open
        QFile::remove(m_dir.filePath("defaults.ini"));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.ini"));
        m_uid = QStringLiteral("user-1");
        m_tokenFails = false;
        m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 0));
        // Comes last because the context takes the address of the new stub and a pointer to the
        // new defaults.
        useContext(m_stub->baseUrl());
    }
    // The next init() destroys the defaults the context points to, so the context must be gone by
    // then.
    void cleanup() { PlaytimeStore::setContext(std::nullopt); }

    void firstIncrementOfADayPrunesThenCommits()
    {
        // Today is 2026-12-15. 2026-11-11 lies 34 days back and stays, 2026-11-10 lies 35 days
        // back and goes, so today and the 34 days before it are kept. A key that is not a date,
        // such as "x", is left alone.
        m_stub->enqueue(200, dayMapReply({ "2026-11-10", "2026-11-11", "x", "2026-12-15", "2025-01-01" }));
        m_stub->enqueue(200, "{}");
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(120));

        const QByteArray user = documents + "/users/user-1";
        // The PATCH names the stale days in its update mask, with %60 as the escaped backtick.
        // QJsonObject sorts its keys, so 2025-01-01 comes first although it was listed last.
        QCOMPARE(targets(),
                 (QStringList { "GET " + user + "?mask.fieldPaths=playSecondsByDay",
                                "PATCH " + user + "?updateMask.fieldPaths=playSecondsByDay.%602025-01-01%60"
                                    + "&updateMask.fieldPaths=playSecondsByDay.%602026-11-10%60",
                                "POST " + documents + ":commit" }));
        for (const StubHttpServer::Request& request : std::as_const(m_stub->requests))
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-1"));
        // A field that is in the mask but not in the body is deleted, so an empty set of fields
        // removes just the named days.
        QCOMPARE(m_stub->requests[1].body, QByteArray(R"({"fields":{}})"));
        QCOMPARE(m_stub->requests[1].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(m_stub->requests[2].headers.value("content-type"), QByteArray("application/json"));
        // Compared as parsed objects, so the order of keys in the sent text doesn't matter.
        QCOMPARE(QJsonDocument::fromJson(m_stub->requests[2].body).object(), expectedCommit("user-1", "2026-12-15", 120));
        QCOMPARE(marker(), QStringLiteral("2026-12-15"));

        // Later the same day: the commit alone.
        m_now = m_now.addSecs(3600);
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(7));
        // Three requests from the first increment and one from this one: the marker for today
        // suppresses the GET and the PATCH.
        QCOMPARE(m_stub->requests.size(), 4);
        QCOMPARE(targets().last(), "POST " + documents + ":commit");
        QCOMPARE(QJsonDocument::fromJson(m_stub->requests[3].body).object(), expectedCommit("user-1", "2026-12-15", 7));
    }

    void pruneRunsUnlessTheMarkerIsToday_data()
    {
        QTest::addColumn<QString>("storedMarker");
        QTest::addColumn<bool>("prunes");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("yesterday") << "2026-12-14" << true;
        // The marker is compared for equality, not for being older. Otherwise a clock that once
        // ran ahead would hold up pruning until that date had passed.
        QTest::newRow("a day after today: the clock went back") << "2026-12-16" << true;
        QTest::newRow("today") << "2026-12-15" << false;
    }
    void pruneRunsUnlessTheMarkerIsToday()
    {
        QFETCH(QString, storedMarker);
        QFETCH(bool, prunes);
        // The row "none" has a null string and leaves the key unset, which is the state of a new
        // user.
        if (!storedMarker.isNull())
            m_defaults->setValue(PlaytimeStore::pruneMarkerKeyPrefix + m_uid, storedMarker);
        // The stub hands out replies in order, so one for the GET may be queued only if a GET is
        // expected; otherwise the commit would receive it.
        if (prunes)
            m_stub->enqueue(200, dayMapReply({ "2026-12-01" })); // nothing stale: no PATCH
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(30));
        QCOMPARE(m_stub->requests.size(), prunes ? 2 : 1);
        QCOMPARE(m_stub->requests.first().method, QByteArray(prunes ? "GET" : "POST"));
        QCOMPARE(marker(), QStringLiteral("2026-12-15"));
    }

    void markersAreKeptPerUser()
    {
        m_stub->enqueue(200, dayMapReply({}));
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(30));
        m_uid = QStringLiteral("user-2");
        m_stub->enqueue(200, dayMapReply({}));
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(30));
        QCOMPARE(m_stub->requests.size(), 4);
        // The first user's marker is already today's, yet the second user still gets a prune of
        // their own.
        QCOMPARE(m_stub->requests[2].method, QByteArray("GET"));
        QVERIFY(m_stub->requests[2].target.contains("/users/user-2?"));
        QCOMPARE(m_defaults->stringValue(PlaytimeStore::pruneMarkerKeyPrefix + "user-1"), QStringLiteral("2026-12-15"));
        QCOMPARE(marker(), QStringLiteral("2026-12-15"));
    }

    void commitRefusedIsLoggedAndNotRetried()
    {
        // With today's marker in place the prune is skipped, and the single queued reply goes to
        // the commit.
        m_defaults->setValue(PlaytimeStore::pruneMarkerKeyPrefix + m_uid, "2026-12-15");
        m_stub->enqueue(403, R"({"error":{"code":403,"status":"PERMISSION_DENIED"}})");
        LogCapture log;
        awaitTask(PlaytimeStore::increment(45));
        QVERIFY2(log.contains(R"([PlaytimeStore] increment HTTP 403: {"error":{"code":403,"status":"PERMISSION_DENIED"}})"),
                 qPrintable(log.lines().join('\n')));
        // Nothing else goes out afterwards.
        QTest::qWait(200);
        // Still one request after the wait, so these 45 seconds are not sent again.
        QCOMPARE(m_stub->requests.size(), 1);
    }

    void failedPruneLeavesTheCommit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET 500") << 500 << QByteArray("oops");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("no day map") << 200 << QByteArray(R"({"fields":{}})");
        QTest::newRow("day map of another kind") << 200
                                                 << QByteArray(R"({"fields":{"playSecondsByDay":{"integerValue":"3"}}})");
    }
    // Each of these replies makes the prune give up after its GET: no PATCH follows, and the
    // commit goes out as usual.
    void failedPruneLeavesTheCommit()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_stub->enqueue(status, body);
        m_stub->enqueue(200, "{}");
        LogCapture log;
        awaitTask(PlaytimeStore::increment(10));
        QCOMPARE(targets(), (QStringList { "GET " + documents + "/users/user-1?mask.fieldPaths=playSecondsByDay",
                                           "POST " + documents + ":commit" }));
        // An unusable answer to the GET is passed over in silence, unlike a failed connection,
        // which is logged.
        QVERIFY(!log.contains("PlaytimeStore"));
        // The marker is set although nothing was pruned, so the next attempt waits for another day
        // instead of repeating with each increment.
        QCOMPARE(marker(), QStringLiteral("2026-12-15"));
    }

    void unreachableServerLogsBothFailures()
    {
        // Relies on nothing listening on port 1 of the loopback address, so that connecting fails.
        useContext(QStringLiteral("http://127.0.0.1:1/"));
        LogCapture log;
        awaitTask(PlaytimeStore::increment(10));
        QVERIFY2(log.contains("[PlaytimeStore] prune failed: "), qPrintable(log.lines().join('\n')));
        // The second message shows that a prune that cannot connect doesn't stop the increment
        // from being tried.
        QVERIFY2(log.contains("[PlaytimeStore] increment failed: "), qPrintable(log.lines().join('\n')));
        QCOMPARE(marker(), QStringLiteral("2026-12-15"));
    }

    void signedOutOrWithoutTokenSendsNothing_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("tokenFails");
        QTest::addColumn<QString>("logged");
        // Being signed out is a normal state and logs nothing, while a signed-in user without a
        // token leaves one line in the log.
        QTest::newRow("signed out") << QString() << false << QString();
        QTest::newRow("no token") << "user-1" << true << "[PlaytimeStore] increment failed: Not signed in";
    }
    void signedOutOrWithoutTokenSendsNothing()
    {
        QFETCH(QString, uid);
        QFETCH(bool, tokenFails);
        QFETCH(QString, logged);
        m_uid = uid;
        m_tokenFails = tokenFails;
        LogCapture log;
        awaitTask(PlaytimeStore::increment(120));
        QTest::qWait(200);
        // Counts connections, not requests, so even one that was opened and left unused would fail
        // the test.
        QCOMPARE(m_stub->connections, 0);
        if (logged.isEmpty())
            QVERIFY(!log.contains("PlaytimeStore"));
        else
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        // The key is spelled out because marker() would look under the empty user ID in the
        // signed-out row. With no marker stored, the next increment still prunes.
        QVERIFY(m_defaults->stringValue(PlaytimeStore::pruneMarkerKeyPrefix + "user-1").isEmpty());
    }

    void userIdIsOnePathSegment()
    {
        // Left unescaped, the slash would split the ID into two path segments and the question
        // mark would start the query.
        m_uid = QStringLiteral("a/b?c");
        m_stub->enqueue(200, dayMapReply({}));
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(5));
        QCOMPARE(targets().first(), "GET " + documents + "/users/a%2Fb%3Fc?mask.fieldPaths=playSecondsByDay");
    }

    void dayKeys_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::newRow("one second before midnight") << QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)) << "en_US" << "2026-12-15";
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 16), QTime(0, 0)) << "en_US" << "2026-12-16";
        // Day keys are field names on the server, so they need plain digits and the Gregorian
        // year. Arabic digits, or the Buddhist year 2569 in the next row, would put the same day
        // under another key.
        QTest::newRow("native digits in the locale") << QDateTime(QDate(2026, 3, 5), QTime(9, 0)) << "ar_EG" << "2026-03-05";
        QTest::newRow("another calendar's locale") << QDateTime(QDate(2026, 3, 5), QTime(9, 0)) << "th_TH" << "2026-03-05";
        // 23:30 at five hours behind UTC is already 04:30 on the 16th in UTC. The key keeps the
        // date of the moment's own zone.
        QTest::newRow("another time zone: its own date")
            << QDateTime(QDate(2026, 12, 15), QTime(23, 30), QTimeZone(-5 * 3600)) << "en_US" << "2026-12-15";
    }
    void dayKeys()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, locale);
        QFETCH(QString, key);
        // A default-constructed QLocale copies the current default, which is put back before the
        // comparison can return early.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const QString made = PlaytimeStore::localDayKey(moment);
        QLocale::setDefault(previous);
        QCOMPARE(made, key);
    }

    void incrementsAcrossMidnightGoToTwoDays()
    {
        m_defaults->setValue(PlaytimeStore::pruneMarkerKeyPrefix + m_uid, "2026-12-15");
        m_now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59));
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(60));
        // One second takes the clock from 23:59:59 to midnight of the 16th, so the marker for the
        // 15th no longer matches and a prune runs first.
        m_now = m_now.addSecs(1);
        m_stub->enqueue(200, dayMapReply({}));
        m_stub->enqueue(200, "{}");
        awaitTask(PlaytimeStore::increment(60));
        // One commit for the 15th, then a GET and a commit for the 16th, which is why the second
        // commit is at index 2.
        QCOMPARE(m_stub->requests.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(m_stub->requests[0].body).object(), expectedCommit("user-1", "2026-12-15", 60));
        QCOMPARE(QJsonDocument::fromJson(m_stub->requests[2].body).object(), expectedCommit("user-1", "2026-12-16", 60));
    }
};

QTEST_GUILESS_MAIN(tst_PlaytimeStore)
#include "tst_PlaytimeStore.moc"
