// Every cloud call against the local backend (scripts/peers start): what each function stored,
// read back as the document database's owner, and each call's typed reply.
#include "account/AuthManager.h"
#include "account/CloudFunctions.h"
#include "account/CloudNewsletterRegistration.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "support/AdminRequest.h"
#include "support/AwaitTask.h"
#include "support/EmulatorAccount.h"
#include "support/StoredDocuments.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>

namespace {

// Appends the first 12 hex digits of a random UUID, so "cloud" becomes "cloud-" plus 12 digits.
// Records that earlier runs left in the same backend then don't match this run's queries.
QString uniqueText(const char* prefix)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

struct Reply
{
    int status = 0;
    QJsonValue json;
};

} // namespace

// Creates one throwaway account, calls the CloudFunctions as that user and compares what the
// document database then holds with what was sent. All tests share the account and run in
// declaration order, so the record counts expect each kind of record to be written by one test.
// The calls read a process-wide context, which the signed-out crash test replaces and puts back.
// Calls that return a task are awaited and checked once; calls without one are followed by polling
// the database for up to 60 seconds.
class tst_CloudFunctionsEmulator : public QObject
{
    Q_OBJECT

    const QString m_documents = QStringLiteral("http://%1/v1/projects/demo-tavro/databases/(default)/documents")
                                    .arg(EmulatorAccount::host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
    std::unique_ptr<EmulatorAccount> m_account;
    // Borrowed from m_account, so it is valid only between initTestCase and cleanupTestCase.
    AuthManager* m_manager = nullptr;
    QNetworkAccessManager m_admin;
    // Unique for each run, because createAccount would meet an address already registered if the
    // backend were still up from an earlier run.
    QString m_email = uniqueText("cloud") + QStringLiteral("@example.com");

    // The document database's REST interface, as the owner (rules bypassed) or as a user.
    Reply documents(const QByteArray& verb, const QString& path, const QJsonObject& body = {},
                    const QString& token = QStringLiteral("owner"))
    {
        // The path is appended as it stands, so it must begin with a slash and may carry a query
        // string, as the PATCH below does.
        QNetworkRequest request(QUrl(m_documents + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const AdminReply reply = adminRequest(m_admin, request, verb, body);
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        // A body that isn't JSON parses to a null document and comes back as an empty object.
        // Chained value() lookups on it give empty text, so a caller's comparison fails instead of
        // crashing.
        return { reply.status, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()) };
    }

    QList<QJsonObject> storedWhere(const QString& collection, const QString& field, const QString& value)
    {
        return StoredDocuments::where(m_admin, collection, field, value);
    }

    static QString text(const QJsonObject& fields, const char* name) { return StoredDocuments::text(fields, name); }

private slots:
    void initTestCase()
    {
        m_account = std::make_unique<EmulatorAccount>();
        m_manager = m_account->manager.get();
        try {
            awaitTask(m_manager->createAccount(m_email, "correct-horse-7"));
        } catch (const Error& error) {
            // QFAIL in initTestCase makes Qt Test skip all test functions, so a stopped backend
            // gives one clear failure.
            QFAIL(qPrintable("the local backend does not answer (scripts/peers start): " + error.message()));
        }
        QVERIFY(m_manager->isSignedIn());
    }

    void cleanupTestCase()
    {
        // Cleared before the account that owns the manager goes away.
        m_manager = nullptr;
        m_account.reset();
    }

    void newsletterRecordFollowsTheSignIn()
    {
        const QString path = "/newsletter/" + m_manager->uid();
        // Nothing here asks for the record, so it may arrive late. The macro evaluates its
        // expression again on each try, which sends a new GET until the document exists.
        QTRY_COMPARE_WITH_TIMEOUT(documents("GET", path).status, 200, 60000);
        QCOMPARE(text(documents("GET", path).json.toObject().value("fields").toObject(), "email"), m_email);
    }

    void downloadLinks_data()
    {
        QTest::addColumn<QString>("variant"); // "-": none
        QTest::addColumn<QString>("outcome"); // the end of the link's path, or the error's description
        QTest::newRow("paid loop, variant") << "1440-30" << "/loops/ocean-calm/1440-30.mp4";
        QTest::newRow("no variant: the default file") << "-" << "/loops/ocean-calm/default.mp4";
        QTest::newRow("unknown variant") << "4320" << "HTTP 404: loop ocean-calm has no variant 4320";
    }
    void downloadLinks()
    {
        QFETCH(QString, variant);
        QFETCH(QString, outcome);
        // The data column holds a plain QString, so "-" has to be turned into the missing optional
        // here.
        const std::optional<QString> asked = variant == "-" ? std::nullopt : std::optional<QString>(variant);
        // A row doesn't say whether it expects a link or an error; the outcome text decides. If
        // the "4320" row got a link, its path would not end with "HTTP 404: ...", and if a link
        // row threw, the message would not start with "/loops/...". path() leaves out the query
        // string, so only the file's location is compared.
        try {
            const QUrl link = awaitTask(CloudFunctions::downloadToken("ocean-calm", asked));
            QVERIFY2(link.path().endsWith(outcome), qPrintable(link.toString()));
        } catch (const CloudFunctionError& error) {
            QCOMPARE(error.kind(), CloudFunctionError::Kind::HttpError);
            QCOMPARE(error.statusCode(), 404);
            QVERIFY2(error.message().startsWith(outcome), qPrintable(error.message()));
        }
    }

    void savedVersionsRoundTrip()
    {
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // saveLoopEdit is given no time, so createdAt is bracketed by readings in milliseconds
        // from before and after both calls. This needs the backend's clock to agree with this one.
        const double before = double(QDateTime::currentMSecsSinceEpoch());
        // No kind is passed either; it follows from the values. Speed 0.8 with the "original" look
        // reads back as "speed", speed 1.0 with "ash" at 0.4 as "color". Awaiting the first save
        // before starting the second fixes which one is newer.
        awaitTask(CloudFunctions::saveLoopEdit(first, "aurora-drift", 0.8, "original", 1.0, "Slow"));
        awaitTask(CloudFunctions::saveLoopEdit(second, "aurora-drift", 1.0, "ash", 0.4, "Ash"));
        const double after = double(QDateTime::currentMSecsSinceEpoch());

        // Newest first.
        QList<CloudFunctions::LoopEditWire> edits = awaitTask(CloudFunctions::listLoopEdits());
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[1].id, first);
        QCOMPARE(edits[1].sourceLoopId, QStringLiteral("aurora-drift"));
        QCOMPARE(edits[1].kind, QStringLiteral("speed"));
        QCOMPARE(edits[1].speed, 0.8);
        QCOMPARE(edits[1].name, QStringLiteral("Slow"));
        QCOMPARE(edits[0].id, second);
        QCOMPARE(edits[0].kind, QStringLiteral("color"));
        QCOMPARE(edits[0].lookId, QStringLiteral("ash"));
        for (const CloudFunctions::LoopEditWire& edit : std::as_const(edits))
            QVERIFY(edit.createdAt >= before && edit.createdAt <= after);

        awaitTask(CloudFunctions::deleteLoopEdit(first));
        edits = awaitTask(CloudFunctions::listLoopEdits());
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].id, second);
        // Reads the surviving edit straight from the user's own subcollection, so the check
        // doesn't rest on listLoopEdits alone.
        const Reply stored = documents("GET", QStringLiteral("/users/%1/loopEdits/%2").arg(m_manager->uid(), second));
        QCOMPARE(stored.status, 200);
        QCOMPARE(text(stored.json.toObject().value("fields").toObject(), "name"), QStringLiteral("Ash"));
    }

    void playRecordIsStored()
    {
        CloudFunctions::recordLoopPlay("winter-pines");
        // recordLoopPlay gives nothing to await, hence the polling. The count of 1 holds because
        // no other test records a play for this user.
        QTRY_COMPARE_WITH_TIMEOUT(storedWhere("loopPlays", "uid", m_manager->uid()).size(), 1, 60000);
        const QJsonObject play = storedWhere("loopPlays", "uid", m_manager->uid()).value(0);
        QCOMPARE(text(play, "loopId"), QStringLiteral("winter-pines"));
        QCOMPARE(text(play, "platform"), QStringLiteral("linux"));
    }

    void feedbackIsStored()
    {
        awaitTask(CloudFunctions::sendFeedback("Lovely loops"));
        const QList<QJsonObject> stored = storedWhere("feedback", "uid", m_manager->uid());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(text(stored[0], "product"), QStringLiteral("tavro"));
        QCOMPARE(text(stored[0], "message"), QStringLiteral("Lovely loops"));
        // The REST interface wraps a map as mapValue, then fields, so the nested values sit two
        // levels below "meta".
        const QJsonObject meta = stored[0].value("meta").toObject().value("mapValue").toObject().value("fields").toObject();
        QCOMPARE(text(meta, "os"), QStringLiteral("Linux"));
        QCOMPARE(text(meta, "osVersion"), QSysInfo::prettyProductName());
    }

    void crashUploadWorksSignedOut()
    {
        CloudFunctions::Context signedOut = m_account->context();
        // Throws instead of returning an empty token, so an accepted upload shows that a missing
        // sign-in doesn't stop submitCrash.
        signedOut.idToken = []() -> QCoro::Task<QString> { throw AuthError::notAuthenticated(); };
        signedOut.uid = [] { return QString(); };
        CloudFunctions::setContext(signedOut);
        CrashReport report;
        report.installId = uniqueText("install");
        report.platform = QStringLiteral("linux");
        report.appVersion = QStringLiteral("0.1.0");
        report.build = QStringLiteral("1");
        report.os = QStringLiteral("Linux");
        report.osVersion = QSysInfo::prettyProductName();
        report.hwModel = QStringLiteral("x86_64");
        report.signature = QString(64, 'c');
        report.exceptionType = QStringLiteral("SIG(11)");
        report.loopId = QStringLiteral("aurora-drift");
        report.displayCount = 2;
        report.callStack = QStringLiteral("0 tavro 0x0\n1 libc 0x0");
        report.crashedAt = 1797400000000.5;
        const bool accepted = awaitTask(CloudFunctions::submitCrash(report));
        // Restored before the checks: a failing QVERIFY returns at once and would leave the later
        // test with the signed-out context.
        CloudFunctions::setContext(m_account->context());
        QVERIFY(accepted);
        const QList<QJsonObject> stored = storedWhere("crashReports", "installId", report.installId);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(text(stored[0], "loopId"), QStringLiteral("aurora-drift"));
        // terminationReason was not set in the report, and the stored record must leave the field
        // out, not hold an empty one.
        QVERIFY(!stored[0].contains("terminationReason"));
    }

    void wallpaperSyncLeavesOtherFieldsAlone()
    {
        const QString path = "/users/" + m_manager->uid();
        const QJsonObject other { { "fields", QJsonObject { { "lastPlayingAt", QJsonObject { { "stringValue", "kept" } } } } } };
        // The update mask limits the write to this one field. It is planted before the sync so
        // that a sync replacing the whole document would lose it and fail the last check.
        QCOMPARE(documents("PATCH", path + "?updateMask.fieldPaths=lastPlayingAt", other).status, 200);

        CloudFunctions::syncCurrentWallpaper("aurora-drift", "Aurora Drift");
        // The reads below use the user's own token, so they also show that the database rules let
        // users read their own document.
        const QString token = awaitTask(m_manager->getIDToken());
        QTRY_COMPARE_WITH_TIMEOUT(
            text(documents("GET", path, {}, token).json.toObject().value("fields").toObject(), "currentLoopId"),
            QStringLiteral("aurora-drift"), 60000);
        const QJsonObject fields = documents("GET", path, {}, token).json.toObject().value("fields").toObject();
        QCOMPARE(text(fields, "currentLoopTitle"), QStringLiteral("Aurora Drift"));
        QCOMPARE(text(fields, "email"), m_email.toLower());
        QCOMPARE(text(fields, "platform"), QStringLiteral("linux"));
        // Checks the stored type, not the value: the time must be an integer, which this interface
        // labels integerValue, and not a double.
        QVERIFY(fields.value("updatedAtMs").toObject().contains("integerValue"));
        QCOMPARE(text(fields, "lastPlayingAt"), QStringLiteral("kept"));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CloudFunctionsEmulator)
#include "tst_CloudFunctionsEmulator.moc"
