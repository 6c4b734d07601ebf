// A real crash in a child process, reported at the next launch to the local backend's
// "submitCrash" function (scripts/peers start), read back from the document database.
#include "BuildConfig.h"
#include "account/CloudFunctions.h"
#include "platform/core/UserDefaults.h"
#include "platform/diagnostics/CrashDiagnosticsSource.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/CrashChild.h"
#include "telemetry/CrashBreadcrumb.h"
#include "telemetry/CrashReporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using Way = CrashChild::Way;
// Lets the enum travel in a QVariant, which the "way" column and QFETCH need.
Q_DECLARE_METATYPE(CrashChild::Way)

namespace {

// Differs from the "later-loop" that rewriteBreadcrumb writes, so a report's loop tells whether it
// came from the crashed run or from the file as it stands later.
const QString crashLoop = QStringLiteral("crash-loop");

QString functionsHost()
{
    return qEnvironmentVariable("TAVRO_FUNCTIONS_EMULATOR_HOST", QStringLiteral("127.0.0.1:5001"));
}

QString firestoreHost()
{
    return qEnvironmentVariable("TAVRO_FIRESTORE_EMULATOR_HOST", QStringLiteral("127.0.0.1:8080"));
}

HttpClient::Headers jsonHeaders()
{
    return {qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
}

QString submitCrashBase()
{
    return QStringLiteral("http://%1/demo-tavro/us-central1/").arg(functionsHost());
}

QString unreachableBase()
{
    // Nothing is expected to listen on port 9, so the upload fails while connecting and no server
    // answers it.
    return QStringLiteral("http://127.0.0.1:9/demo-tavro/us-central1/");
}

// Everything "crashReports" holds for one installation, read with the owner token.
QCoro::Task<QList<QJsonObject>> queryReports(QString installId)
{
    // The installation id is taken by value because a coroutine keeps its own copy of such
    // parameters; a reference could outlive the caller's string across the co_await.
    const QJsonObject filter{{"field", QJsonObject{{"fieldPath", "installId"}}},
                             {"op", "EQUAL"},
                             {"value", QJsonObject{{"stringValue", installId}}}};
    const QJsonObject query{{"structuredQuery", QJsonObject{{"from", QJsonArray{QJsonObject{{"collectionId", "crashReports"}}}},
                                                            {"where", QJsonObject{{"fieldFilter", filter}}}}}};
    const QUrl url(QStringLiteral("http://%1/v1/projects/demo-tavro/databases/(default)/documents:runQuery").arg(firestoreHost()));
    QList<QJsonObject> reports;
    // A network error leaves the list empty, which a polling caller sees as "not there yet" and
    // tries again.
    try {
        const HttpResponse response = co_await HttpClient::shared().post(
            url, jsonHeaders() << qMakePair(QByteArray("Authorization"), QByteArray("Bearer owner")),
            QJsonDocument(query).toJson(QJsonDocument::Compact));
        // A query without matches still answers one row, holding a read time but no document.
        // Skipping rows without fields makes the list's size the number of reports.
        for (const QJsonValue& row : QJsonDocument::fromJson(response.body).array()) {
            const QJsonObject fields = row.toObject().value("document").toObject().value("fields").toObject();
            if (!fields.isEmpty())
                reports.append(fields);
        }
    } catch (const NetworkError&) {
    }
    co_return reports;
}

QList<QJsonObject> storedReports(const QString& installId)
{
    return awaitTask(queryReports(installId));
}

QString field(const QJsonObject& fields, const QString& name)
{
    // Integers arrive as strings under integerValue, so a display count of 1 reads as "1" and can
    // be compared as text like the other fields.
    const QJsonObject value = fields.value(name).toObject();
    return value.contains("stringValue") ? value.value("stringValue").toString() : value.value("integerValue").toString();
}

QString functionAt(const QString& binary, const QString& offset)
{
    // Frames carry decimal offsets and addr2line wants hex: "4660" is passed as "0x1234". With -f
    // the first output line is the function name and the second the source position, so only the
    // first is kept. The result is empty if the tool can't start or finish in time.
    QProcess addr2line;
    addr2line.start(QStringLiteral("addr2line"), {"-f", "-e", binary, "0x" + QString::number(offset.toLongLong(), 16)});
    if (!addr2line.waitForFinished(60000))
        return {};
    return QString::fromUtf8(addr2line.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

// One launch after the crash: the start-up's crash wiring, with the given "submitCrash" address.
struct NextLaunch
{
    // Declared before the reporter, which holds its address: it is built first and destroyed last.
    UserDefaults defaults;
    // Counts attempts, not successes, so an unreachable function still gives 1.
    int uploads = 0;
    CrashReporter reporter;

    NextLaunch(const QString& root, const QString& functionsBase)
        : defaults(root + "/config/tavro/defaults.ini")
        , reporter({&defaults,
                    [this](CrashReport report) {
                        ++uploads;
                        return CloudFunctions::submitCrash(report);
                    },
                    [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; },
                    [] { return QStringLiteral("INSTALL-OF-THE-NEXT-LAUNCH"); },
                    CrashChild::dataHome(root) + "/tavro/pending-crashes"})
    {
        // The context is set before any report can be handed over, since submitCrash takes its
        // address from there.
        CloudFunctions::Context context = CloudFunctions::Context::fromBuild();
        context.functionsBaseURL = functionsBase;
        CloudFunctions::setContext(context);
        CrashDiagnosticsSource source(CrashChild::dataHome(root) + "/tavro/crash-records");
        source.addSubscriber(&reporter);
        reporter.flushPending();
        // Runs the calls queued by the lines above, so the tests can compare uploads as soon as
        // the constructor returns. The network part of an upload goes on afterwards, which is why
        // its effects are polled for.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// The crashed run wrote its breadcrumb; the launch after it writes its own before any report.
// Answers the installation id the crashed run wrote.
void rewriteBreadcrumb(const QString& root, QString& installId)
{
    // A failed check here returns from this helper only, and the caller has to ask
    // currentTestFailed() before going on.
    const QString path = CrashChild::dataHome(root) + "/tavro/crash-breadcrumb.json";
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::optional<CrashBreadcrumb> breadcrumb = CrashBreadcrumb::decoded(file.readAll());
    QVERIFY(breadcrumb);
    QCOMPARE(breadcrumb->loopIdPerDisplay.value("1"), crashLoop);
    file.close();
    // The id is read out but left unchanged in the file, because the tests look up the stored
    // report by it.
    installId = breadcrumb->installId;
    breadcrumb->loopIdPerDisplay = {{"1", "later-loop"}};
    // Values no build here is expected to have: a report that took them from the rewritten file
    // would fail the version and build comparisons.
    breadcrumb->appVersion = "99.0";
    breadcrumb->build = "9999";
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file object closes on return, which flushes the text before the next launch reads it.
    file.write(*breadcrumb->encoded());
}

QStringList pendingFiles(const QString& root)
{
    // Hidden files count too, so a leftover with a dot name would also show as pending.
    return QDir(CrashChild::dataHome(root) + "/tavro/pending-crashes").entryList(QDir::Files | QDir::Hidden);
}

void crashChild(Way way, const QString& root, int signal, QString& installId)
{
    const pid_t child = CrashChild::spawn(way, root);
    QVERIFY(child > 0);
    // The child has to die from the expected signal; a normal exit or another signal fails here,
    // before any report is looked for.
    QCOMPARE(CrashChild::wait(child), signal);
    rewriteBreadcrumb(root, installId);
}

} // namespace

// Spawns a child that crashes, then plays the following launches inside this process with
// NextLaunch objects over the same temporary home. Between the two, rewriteBreadcrumb changes the
// file the crashed run left, so the stored report shows whether its details date from the crash.
// One test checks the report's contents and that a further launch sends nothing; the other lets
// the first upload fail and expects the report to wait on disk until a launch with a working
// address sends it.
class tst_CrashNextLaunch : public QObject
{
    Q_OBJECT

private slots:
    void crashIsReportedOnceAtTheNextLaunch_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        // The reason is the name of the signal's code: a write to an unmapped address gives
        // SEGV_MAPERR, and abort(), which signals its own thread, gives SI_TKILL.
        QTest::newRow("null write") << Way::NullWrite << SIGSEGV << "SEGV_MAPERR";
        QTest::newRow("abort") << Way::Abort << SIGABRT << "SI_TKILL";
        QTest::newRow("bus error") << Way::BusError << SIGBUS << "BUS_ADRERR";
        QTest::newRow("integer division by zero") << Way::DivisionByZero << SIGFPE << "FPE_INTDIV";
        QTest::newRow("trap") << Way::Trap << SIGILL << "ILL_ILLOPN";
    }
    void crashIsReportedOnceAtTheNextLaunch()
    {
        QFETCH(Way, way);
        QFETCH(int, signal);
        QFETCH(QString, reason);
        // A fresh home for each row, so no record or pending report carries over from the row
        // before.
        QTemporaryDir root;
        QString installId;
        crashChild(way, root.path(), signal, installId);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!installId.isEmpty());

        NextLaunch launch(root.path(), submitCrashBase());
        QCOMPARE(launch.uploads, 1);
        QList<QJsonObject> reports;
        // The assignment inside the condition keeps the last answer, so the checks below use the
        // list that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT((reports = storedReports(installId)).size() == 1, 60000);
        const QJsonObject& report = reports.first();
        // What ran when it crashed, not what the breadcrumb says now.
        QCOMPARE(field(report, "appVersion"), QString::fromUtf8(BuildConfig::appVersion));
        QCOMPARE(field(report, "build"), QString::fromUtf8(BuildConfig::buildNumber));
        QCOMPARE(field(report, "loopId"), crashLoop);
        QCOMPARE(field(report, "displayCount"), QStringLiteral("1"));
        QCOMPARE(field(report, "platform"), QStringLiteral("linux"));
        QCOMPARE(field(report, "exceptionType"), QStringLiteral("SIG(%1)").arg(signal));
        QCOMPARE(field(report, "terminationReason"), reason);

        const QString binary = QCoreApplication::applicationFilePath();
        const QString binaryName = QFileInfo(binary).fileName();
        const QStringList frames = field(report, "callStack").split('\n');
        // abort() raises its signal inside the C library, so the top frame belongs to that library
        // and our own function comes further down.
        if (way != Way::Abort)
            QVERIFY2(frames.first().startsWith(binaryName + '+'), qPrintable(frames.first()));
        const auto first = std::find_if(frames.cbegin(), frames.cend(),
                                        [&](const QString& frame) { return frame.startsWith(binaryName + '+'); });
        QVERIFY(first != frames.cend());
        // Everything after the first plus sign is the offset: "name+4660" gives "4660", which must
        // resolve to the function that crashed.
        QCOMPARE(functionAt(binary, first->section('+', 1)), CrashChild::crashingFunction(way));

        // Same home, one launch later: neither the crash record nor a pending file may lead to
        // another upload.
        NextLaunch second(root.path(), submitCrashBase());
        QCOMPARE(second.uploads, 0);
        QVERIFY(pendingFiles(root.path()).isEmpty());
    }

    void unreachableFunctionLeavesAPendingReport()
    {
        QTemporaryDir root;
        QString installId;
        crashChild(Way::NullWrite, root.path(), SIGSEGV, installId);
        if (QTest::currentTestFailed())
            return;
        {
            // The inner block ends this launch before the next one starts, so two reporters don't
            // work on the same pending folder.
            NextLaunch offline(root.path(), unreachableBase());
            QCOMPARE(offline.uploads, 1);
            QTRY_COMPARE_WITH_TIMEOUT(pendingFiles(root.path()).size(), 1, 60000);
        }
        NextLaunch online(root.path(), submitCrashBase());
        // This single upload comes from the report kept on disk.
        QCOMPARE(online.uploads, 1);
        // The pending file goes once the upload is through, so one query afterwards is enough.
        QTRY_VERIFY_WITH_TIMEOUT(pendingFiles(root.path()).isEmpty(), 60000);
        const QList<QJsonObject> reports = storedReports(installId);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(field(reports.first(), "loopId"), crashLoop);
    }
};

int main(int argc, char* argv[])
{
    // Comes before the application object, so a process started as the crash child takes its own
    // path. The callback writes the breadcrumb with crashLoop on display 1, which
    // rewriteBreadcrumb later finds under the key "1".
    CrashChild::runIfAsked(argc, argv, &CrashBreadcrumb::fileURL,
                           [] { CrashReporter::shared().updateBreadcrumb({{1, crashLoop}}, 1); });
    QCoreApplication app(argc, argv);
    tst_CrashNextLaunch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CrashNextLaunch.moc"
