/*
 * Plays whole launches of the crash reporter against a folder of its own, a faked upload and a
 * clock the test moves. Diagnostics go in through deliver(), stored reports through storePending()
 * and flush(); the tests then look at the uploads started, the files left and the map of
 * signatures already reported. A second Launch on the same root is the next start of the
 * application, as folder, defaults file and clock carry over. Work is finished on the event loop,
 * so tests call settle() after a request and waitForAnswers() before they judge the files.
 */
#include "BuildConfig.h"
#include "platform/core/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/CrashSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>
#include <QtTest>

namespace {

// In seconds, like the reporter's clock and its map of reported crashes; the crash times in the
// reports are in milliseconds.
constexpr double launchTime = 1765000000.0;

// Answers on a later turn of the event loop, as a real upload does.
QCoro::Task<bool> answered(bool accepted, int* answers)
{
    QTimer later;
    later.setSingleShot(true);
    // A zero timeout does not fire within this call, only once the event loop runs again, so the
    // caller sees an upload that is still open.
    later.start(0);
    co_await later;
    // Counted just before the result is handed over; waitForAnswers() compares this number with
    // the uploads started.
    ++*answers;
    co_return accepted;
}

// A tree of one stack whose root frames are the given lines ("name+offset").
QByteArray treeOf(const QStringList& lines)
{
    QJsonArray roots;
    // The line is split at its first plus: "main+8" becomes the name main and the offset 8. No
    // frame has subframes, so the walk gives the lines back in this order.
    for (const QString& line : lines)
        roots.append(QJsonObject{{"binaryName", line.section('+', 0, 0)},
                                 {"offsetIntoBinaryTextSegment", line.section('+', 1).toLongLong()},
                                 {"subFrames", QJsonArray()}});
    return QJsonDocument(QJsonObject{{"callStacks", QJsonArray{QJsonObject{{"callStackRootFrames", roots}}}}}).toJson();
}

// The place is the top frame and so decides the signature: the same place gives the same crash
// again, another place a different one.
CrashDiagnostic crash(const QString& place, std::optional<QByteArray> attachment = std::nullopt)
{
    CrashDiagnostic diagnostic;
    diagnostic.signal = 11;
    diagnostic.terminationReason = QStringLiteral("SEGV_MAPERR");
    diagnostic.callStackTreeJson = treeOf({place + "+16", "main+8"});
    // Build, system version and hardware model as the record knows them. The reporter falls back
    // on this build when there is no breadcrumb.
    diagnostic.metaData = {QStringLiteral("77"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("unknown")};
    diagnostic.attachment = attachment;
    return diagnostic;
}

// The places are numbered from 0, so these crashes have different signatures and none is dropped
// as a duplicate of another.
QList<CrashDiagnostic> crashes(int count)
{
    QList<CrashDiagnostic> list;
    for (int index = 0; index < count; ++index)
        list << crash(QStringLiteral("place%1").arg(index));
    return list;
}

// The payload's time becomes the crashedAt of its reports and the number in their file names.
DiagnosticPayload payloadOf(const QList<CrashDiagnostic>& diagnostics, qint64 milliseconds = 1764990000123)
{
    return {QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), diagnostics};
}

// A report as an earlier launch left it. Its install id differs from the INSTALL-NOW of fresh
// reports, which is how tests tell the two apart in the uploads.
CrashReport storedReport(const QString& place)
{
    return CrashReport{"INSTALL-OLD", "linux", "1.0", "5", "Linux", "Debian", "unknown",
                       CrashSignature::make("SIG(11)", {place}, 20), "SIG(11)", std::nullopt, std::nullopt, 1,
                       place + "+1", 1764000000000.0};
}

// Runs the calls already posted and one round of events, enough for uploads to start; their
// answers are awaited separately.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One launch's reporter over a shared folder, defaults file and clock.
struct Launch
{
    QString root;
    // Points to the test's clock, so moving it acts on each launch that shares it.
    double* clock;
    // In the order in which the uploads were started, answered or not.
    QList<CrashReport> uploads;
    int answers = 0;
    // Read when an upload starts; a change later does not affect an answer that is already on its
    // way.
    bool accept = true;
    // Declared before the reporter, which holds its address: members are built in this order and
    // destroyed in reverse, so the defaults outlive their user.
    UserDefaults defaults;
    CrashReporter reporter;

    Launch(const QString& root, double* clock)
        : root(root)
        , clock(clock)
        , defaults(root + "/defaults.ini")
        , reporter({&defaults,
                    [this](CrashReport report) {
                        // The report is noted before the answer exists, so uploads.size() counts
                        // attempts and failed ones are included.
                        uploads.append(report);
                        return answered(accept, &answers);
                    },
                    [clock] { return *clock; },
                    [] { return QStringLiteral("INSTALL-NOW"); },
                    root + "/pending"})
    {
        // The folder has to exist before a test puts stored reports into it.
        QDir().mkpath(pendingPath());
    }

    QString pendingPath() const { return root + "/pending"; }
    QStringList pending() const
    {
        // Hidden files are listed too, otherwise a leftover ".hidden" would pass for an empty
        // folder.
        QStringList names = QDir(pendingPath()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
    void deliver(const QList<CrashDiagnostic>& diagnostics)
    {
        reporter.didReceive({payloadOf(diagnostics)});
        settle();
    }
    void flush()
    {
        reporter.flushPending();
        settle();
    }
    // Every started upload answered, and what follows its answer done.
    void waitForAnswers()
    {
        QTRY_COMPARE(answers, uploads.size());
    }
    void storePending(const QString& name, const QByteArray& content, int ageSeconds = 0)
    {
        const QString path = TestFiles::write(QDir(pendingPath()), name, content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time is moved back to give the file its age; Qt can set it only while
        // the file is open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    QStringList uploadedSignatures() const
    {
        QStringList signatures;
        for (const CrashReport& report : uploads)
            signatures << report.signature;
        return signatures;
    }
};

} // namespace

class tst_CrashReporter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    double m_clock = launchTime;

    // Each call makes a new folder, so no stored report or dedup map reaches the next test or
    // table row.
    QString freshRoot()
    {
        static int count = 0;
        const QString root = m_dir.filePath(QString::number(++count));
        QDir().mkpath(root);
        // Some tests move the clock on, and the next one has to begin at the same time again.
        m_clock = launchTime;
        return root;
    }

private slots:
    void oneLaunchStartsAtMostThreeUploads_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("pendingFiles");
        QTest::newRow("accepted") << true << 0;
        // Four crashes meet a budget of three. The fourth gets no upload and no file either.
        QTest::newRow("failed: three pending files, the fourth crash lost") << false << 3;
    }
    void oneLaunchStartsAtMostThreeUploads()
    {
        QFETCH(bool, accept);
        QFETCH(int, pendingFiles);
        Launch launch(freshRoot(), &m_clock);
        launch.accept = accept;
        launch.deliver(crashes(4));
        QCOMPARE(launch.uploads.size(), 3);
        launch.waitForAnswers();
        QCOMPARE(launch.pending().size(), pendingFiles);
        // The fourth is not marked: the next launch reports it.
        Launch next(launch.root, &m_clock);
        next.deliver(crashes(4));
        QCOMPARE(next.uploads.size(), 1);
        // The first three were marked as reported even where their upload failed, so only place3
        // is still new to the second launch.
        QCOMPARE(next.uploads.first().callStack, QStringLiteral("place3+16\nmain+8"));
    }

    void pendingAndFreshShareTheBudget()
    {
        Launch launch(freshRoot(), &m_clock);
        for (const QString& place : QStringList{"a", "b"}) {
            const CrashReport report = storedReport(place);
            // The name is built as the reporter builds it: signature, a dash, the crash time in
            // milliseconds.
            launch.storePending(report.signature + "-1764000000000.json", *report.encoded());
        }
        // The retry pass goes first here and uses two of the three uploads, so only the first of
        // the two fresh crashes still finds room.
        launch.flush();
        launch.deliver(crashes(2));
        QCOMPARE(launch.uploads.size(), 3);
        QCOMPARE(launch.uploads.at(0).installId, QStringLiteral("INSTALL-OLD")); // sent as it was stored
        QCOMPARE(launch.uploads.at(1).installId, QStringLiteral("INSTALL-OLD"));
        QCOMPARE(launch.uploads.at(2).callStack, QStringLiteral("place0+16\nmain+8"));
        launch.waitForAnswers();
        QVERIFY(launch.pending().isEmpty()); // sent, then deleted
    }

    // With both requests made before the event loop turns, fresh crashes take their share of the
    // budget first and the backlog gets what is left.
    void freshCrashesGoBeforeThePendingBacklog()
    {
        Launch launch(freshRoot(), &m_clock);
        QStringList names;
        for (const QString& place : QStringList{"p1", "p2", "p3"}) {
            const CrashReport report = storedReport(place);
            names << report.signature + "-1764000000000.json";
            launch.storePending(names.last(), *report.encoded());
        }
        // The start-up's order: the diagnostics subscription delivers, then the retry pass is asked for.
        launch.reporter.didReceive({payloadOf(crashes(2))});
        // No settle() before this call: the order has to hold although both requests are still
        // open. Two fresh reports leave one upload for the three stored.
        launch.reporter.flushPending();
        settle();
        QCOMPARE(launch.uploads.size(), 3);
        QCOMPARE(launch.uploads.at(0).installId, QStringLiteral("INSTALL-NOW"));
        QCOMPARE(launch.uploads.at(1).installId, QStringLiteral("INSTALL-NOW"));
        QCOMPARE(launch.uploads.at(2).installId, QStringLiteral("INSTALL-OLD"));
        launch.waitForAnswers();
        // One of the three stored reports was sent and deleted, and the accepted fresh ones leave
        // no file behind.
        QCOMPARE(launch.pending().size(), 2); // the rest wait for a later launch
    }

    void reportedCrashWaitsSevenDays_data()
    {
        QTest::addColumn<double>("later");
        QTest::addColumn<bool>("reportedAgain");
        QTest::newRow("604799 s later") << 604799.0 << false;
        // Seven days are 7 * 86400 = 604800 s. At exactly that age the mark has run out; one
        // second earlier it still holds.
        QTest::newRow("604800 s later") << 604800.0 << true;
    }
    void reportedCrashWaitsSevenDays()
    {
        QFETCH(double, later);
        QFETCH(bool, reportedAgain);
        Launch first(freshRoot(), &m_clock);
        first.deliver({crash("again")});
        QCOMPARE(first.uploads.size(), 1);

        m_clock += later;
        Launch second(first.root, &m_clock);
        // Both rows end with three uploads: either the repeat is dropped and the three others go,
        // or the repeat goes with place0 and place1 and place2 is over the budget.
        second.deliver(QList<CrashDiagnostic>{crash("again")} + crashes(3));
        // A dropped duplicate uses no budget: the three others still go.
        QCOMPARE(second.uploads.size(), 3);
        QCOMPARE(second.uploadedSignatures().contains(first.uploads.first().signature), reportedAgain);
    }

    void mapWithANonNumberCountsAsEmpty()
    {
        Launch launch(freshRoot(), &m_clock);
        // Made from the same type and frames that crash("dup") yields, so the entry below really
        // is this crash's mark.
        const QString signature = CrashSignature::make("SIG(11)", {"dup+16", "main+8"}, 20);
        // The mark is as fresh as can be and would stop the upload, but one value that is not a
        // number makes the whole map count as empty.
        launch.defaults.setValue(CrashReporter::dedupKey, QVariantMap {{signature, launchTime}, {"other", "yesterday"}});
        launch.deliver({crash("dup")});
        QCOMPARE(launch.uploads.size(), 1);
        const QVariantMap map = launch.defaults.value(CrashReporter::dedupKey).toMap();
        // The other entry is gone as well, because the new map was built from an empty one.
        QCOMPARE(map.keys(), QStringList{signature});
        QCOMPARE(map.value(signature).toDouble(), launchTime);
    }

    void markingDropsExpiredEntries()
    {
        Launch launch(freshRoot(), &m_clock);
        // The two entries lie on either side of the limit: one is exactly seven days old, the
        // other a second younger.
        launch.defaults.setValue(CrashReporter::dedupKey,
                                 QVariantMap {{"old", launchTime - 604800}, {"recent", launchTime - 604799}});
        launch.deliver({crash("new")});
        QStringList keys = launch.defaults.value(CrashReporter::dedupKey).toMap().keys();
        // The recent entry and the mark of the crash just delivered.
        QCOMPARE(keys.size(), 2);
        QVERIFY(keys.contains("recent"));
        QVERIFY(!keys.contains("old"));
    }

    void pendingFolderKeepsTheNewestTen()
    {
        Launch launch(freshRoot(), &m_clock);
        // A failed upload keeps its file, which makes this crash the eleventh report in the
        // folder.
        launch.accept = false;
        QStringList expected;
        for (int age = 1; age <= 10; ++age) {
            const QString name = QStringLiteral("old-%1.json").arg(age, 2, 10, QLatin1Char('0'));
            // Ages run from 60 to 600 s, so old-10 is the oldest. The "{}" would not survive a
            // retry pass, but this test does not ask for one.
            launch.storePending(name, "{}", 60 * age);
            // Ten old files and one new one are one too many, and the oldest has to go.
            if (age <= 9)
                expected << name;
        }
        launch.deliver({crash("new")});
        launch.waitForAnswers();
        const CrashReport& report = launch.uploads.first();
        // The number is the default payload time, not the moment at which the file was written.
        expected << report.signature + "-1764990000123.json";
        expected.sort();
        QCOMPARE(launch.pending(), expected);
    }

    void unreadablePendingFilesGoWithoutBudget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty object") << "x-1.json" << QByteArray("{}");
        QTest::newRow("hidden file") << ".hidden" << QByteArray("junk");
        // Without its last three bytes the text has no closing brace and cannot be decoded.
        QTest::newRow("cut-off report") << "y-1.json" << storedReport("c").encoded()->chopped(3);
    }
    void unreadablePendingFilesGoWithoutBudget()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        Launch launch(freshRoot(), &m_clock);
        launch.storePending(name, content);
        launch.flush();
        QVERIFY(launch.pending().isEmpty());
        QVERIFY(launch.uploads.isEmpty());
        // Had the discarded file used an upload, only two of these three would start.
        launch.deliver(crashes(3));
        QCOMPARE(launch.uploads.size(), 3);
    }

    // Something else than a report among them is never waited on nor read without end: one short
    // line names the first few and the count, they use no budget, and a report beside them is still
    // sent. A FIFO or a link goes like an unreadable report; a folder is left alone.
    void specialEntriesAreSkipped_data()
    {
        SpecialFiles::addRows();
    }
    void specialEntriesAreSkipped()
    {
        QFETCH(SpecialFiles::Kind, kind);
        Launch launch(freshRoot(), &m_clock);
        QStringList special;
        // Five entries, because the log line names three and counts the others: 5 - 3 gives "2
        // more".
        for (int n = 1; n <= 5; ++n) {
            special.append(QDir(launch.pendingPath()).filePath(QStringLiteral("special-%1.json").arg(n)));
            QVERIFY(SpecialFiles::put(kind, special.last()));
        }
        const CrashReport report = storedReport("beside");
        launch.storePending(report.signature + "-1764000000000.json", *report.encoded());
        // Created before the pass starts, so the line written during it is caught.
        LogCapture log;
        launch.flush();
        const QString line = QStringLiteral("[CrashReporter] skipped 5 pending report(s) in %1: special-1.json (not a regular "
                                            "file), special-2.json (not a regular file), special-3.json (not a regular "
                                            "file) and 2 more")
                                 .arg(launch.pendingPath());
        // The first count rules out a line for each entry, the second checks the exact wording.
        QCOMPARE(log.count(QStringLiteral("[CrashReporter]")), 1);
        QCOMPARE(log.count(line), 1);
        QCOMPARE(launch.uploadedSignatures(), QStringList{report.signature});
        for (const QString& path : special)
            QCOMPARE(QFileInfo::exists(path), kind == SpecialFiles::Kind::folder);
        // The answer still counts in launch, so it is awaited before that object goes out of
        // scope.
        launch.waitForAnswers();
    }

    void failedRetryKeepsTheFileAndUsesBudget()
    {
        Launch launch(freshRoot(), &m_clock);
        launch.accept = false; // what a 500 answers
        const CrashReport report = storedReport("kept");
        const QString name = report.signature + "-1764000000000.json";
        launch.storePending(name, *report.encoded());
        launch.flush();
        QCOMPARE(launch.uploads.size(), 1);
        launch.waitForAnswers();
        // The file keeps its old name, so the report stays the same one for a later launch and no
        // copy appears beside it.
        QCOMPARE(launch.pending(), QStringList{name});
        launch.accept = true;
        launch.deliver(crashes(3));
        // The failed retry is one of these three, so two of the three fresh crashes were sent.
        QCOMPARE(launch.uploads.size(), 3);
    }

    void buildsTheReport_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("attachment");
        QTest::addColumn<std::optional<QString>>("provided");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("installId");
        QTest::addColumn<qint64>("displayCount");
        QTest::addColumn<std::optional<QString>>("loopId");

        // The smaller loop id belongs to the second display: a-loop is chosen by its own text, not
        // by the display's key.
        const QByteArray twoLoops = *CrashBreadcrumb{"INSTALL-AT-CRASH", "1.2.0", "40", {{"1", "b-loop"}, {"2", "a-loop"}}, 2, 1}.encoded();
        const QByteArray noLoops = *CrashBreadcrumb{"INSTALL-AT-CRASH", "1.2.0", "40", {}, 1, 1}.encoded();
        QTest::newRow("record's breadcrumb, smallest loop id")
            << std::optional(twoLoops) << std::optional<QString>() << "1.2.0" << "40" << "INSTALL-AT-CRASH" << qint64(2)
            << std::optional<QString>("a-loop");
        // The provider wins over the breadcrumb for the loop alone; version, build, install id and
        // display count still come from the record.
        QTest::newRow("the provider's loop first")
            << std::optional(twoLoops) << std::optional<QString>("c-loop") << "1.2.0" << "40" << "INSTALL-AT-CRASH"
            << qint64(2) << std::optional<QString>("c-loop");
        QTest::newRow("no loop anywhere") << std::optional(noLoops) << std::optional<QString>() << "1.2.0" << "40"
                                          << "INSTALL-AT-CRASH" << qint64(1) << std::optional<QString>();
        // Without a breadcrumb the record's build 77 serves as version and build, the install id
        // is the running one, and the display count is 0.
        QTest::newRow("no breadcrumb in the record: stand-by")
            << std::optional<QByteArray>() << std::optional<QString>() << "77" << "77" << "INSTALL-NOW" << qint64(0)
            << std::optional<QString>();
        // The copy is JSON, but its install id is a number, so it is refused as a whole. The
        // provider's loop is used all the same.
        QTest::newRow("undecodable copy: stand-by") << std::optional<QByteArray>("{\"installId\":1}")
                                                    << std::optional<QString>("c-loop") << "77" << "77" << "INSTALL-NOW"
                                                    << qint64(0) << std::optional<QString>("c-loop");
    }
    void buildsTheReport()
    {
        QFETCH(std::optional<QByteArray>, attachment);
        QFETCH(std::optional<QString>, provided);
        QFETCH(QString, appVersion);
        QFETCH(QString, build);
        QFETCH(QString, installId);
        QFETCH(qint64, displayCount);
        QFETCH(std::optional<QString>, loopId);
        Launch launch(freshRoot(), &m_clock);
        // What the running application wrote since: never what the report describes.
        launch.reporter.updateBreadcrumb({{1, "now-playing"}}, 3);
        int asked = 0;
        // Counts its calls: each report asks once, also when the answer is empty or the breadcrumb
        // names loops.
        launch.reporter.primaryLoopIdProvider = [&] {
            ++asked;
            return provided;
        };
        launch.deliver({crash("here", attachment)});
        QCOMPARE(launch.uploads.size(), 1);
        const CrashReport& report = launch.uploads.first();
        QCOMPARE(asked, 1);
        QCOMPARE(report.installId, installId);
        QCOMPARE(report.platform, QStringLiteral("linux"));
        QCOMPARE(report.os, QStringLiteral("Linux"));
        QCOMPARE(report.appVersion, appVersion);
        QCOMPARE(report.build, build);
        QCOMPARE(report.osVersion, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        QCOMPARE(report.hwModel, QStringLiteral("unknown"));
        QCOMPARE(report.exceptionType, QStringLiteral("SIG(11)"));
        QCOMPARE(report.terminationReason, std::optional<QString>("SEGV_MAPERR"));
        QCOMPARE(report.displayCount, displayCount);
        QCOMPARE(report.loopId, loopId);
        // The payload's time in milliseconds, neither the test clock nor the breadcrumb's
        // updatedAt.
        QCOMPARE(report.crashedAt, 1764990000123.0);
        // Without a loop the key is left out of the JSON altogether.
        QCOMPARE(report.encoded()->contains("\"loopId\""), loopId.has_value());
    }

    void signsTwentyFramesAndSendsSixty()
    {
        Launch launch(freshRoot(), &m_clock);
        QStringList lines;
        // 75 frames are more than both limits, and each has its own name, so a cut at the wrong
        // place changes the result.
        for (int index = 0; index < 75; ++index)
            lines << QStringLiteral("lib%1+%2").arg(index).arg(index * 16);
        CrashDiagnostic diagnostic = crash("unused");
        diagnostic.callStackTreeJson = treeOf(lines);
        launch.deliver({diagnostic});
        const CrashReport& report = launch.uploads.first();
        QCOMPARE(report.callStack, lines.mid(0, 60).join('\n'));
        // Frames 20 to 59 are sent but do not enter the signature, so crashes that differ only
        // down there count as the same.
        QCOMPARE(report.signature, CrashSignature::make("SIG(11)", lines.mid(0, 20), 20));
    }

    void walksFrames_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QStringList>("lines");
        // Two texts mark an empty result: "<no call stack>" when the bytes hold no JSON object,
        // "<no frames>" when the object yields no frame.
        QTest::newRow("unparsable") << QByteArray("{\"callStacks\":") << QStringList{"<no call stack>"};
        QTest::newRow("top level not an object") << QByteArray("[]") << QStringList{"<no call stack>"};
        QTest::newRow("no callStacks") << QByteArray("{}") << QStringList{"<no frames>"};
        // The list is taken as a whole or not at all: the 3 at its end loses the good frame before
        // it.
        QTest::newRow("a stack that is no object spoils callStacks")
            << QByteArray(R"({"callStacks":[{"callStackRootFrames":[{"binaryName":"a","offsetIntoBinaryTextSegment":1}]},3]})")
            << QStringList{"<no frames>"};
        // Here the damage stays within one stack. Its good frame a is lost too, but the second
        // stack still gives c+3.
        QTest::newRow("a root frame that is no object spoils its stack")
            << QByteArray(R"({"callStacks":[{"callStackRootFrames":[{"binaryName":"a"},"b"]},)"
                          R"({"callStackRootFrames":[{"binaryName":"c","offsetIntoBinaryTextSegment":3}]}]})")
            << QStringList{"c+3"};
        // Frames are kept even with parts missing: a name that is no string and an offset that is
        // no number become empty, while the plus stays. A fraction is printed as it is.
        QTest::newRow("missing name, missing offset, wrong types")
            << QByteArray(R"({"callStacks":[{"callStackRootFrames":[{"offsetIntoBinaryTextSegment":7},{"binaryName":"b"},)"
                          R"({"binaryName":5,"offsetIntoBinaryTextSegment":"9"},{"binaryName":"d","offsetIntoBinaryTextSegment":2.5}]}]})")
            << QStringList{"+7", "b+", "+", "d+2.5"};
        // A frame comes before its subframes, and those before its next sibling. The bad subframe
        // list of t2 is passed over without losing t2, and its offset 0 is printed, unlike a
        // missing one.
        QTest::newRow("depth first, every stack in order")
            << QByteArray(R"({"callStacks":[{"callStackRootFrames":[{"binaryName":"a","offsetIntoBinaryTextSegment":1,"subFrames":[)"
                          R"({"binaryName":"a1","offsetIntoBinaryTextSegment":11,"subFrames":[{"binaryName":"a11","offsetIntoBinaryTextSegment":111}]},)"
                          R"({"binaryName":"a2","offsetIntoBinaryTextSegment":12}]},{"binaryName":"b","offsetIntoBinaryTextSegment":2}]},)"
                          R"({"callStackRootFrames":[{"binaryName":"t2","offsetIntoBinaryTextSegment":0,"subFrames":[1]}]}]})")
            << QStringList{"a+1", "a1+11", "a11+111", "a2+12", "b+2", "t2+0"};
    }
    void walksFrames()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QStringList, lines);
        QCOMPARE(CrashReporter::frames(tree), lines);
    }

    void namesTheExceptionType_data()
    {
        QTest::addColumn<std::optional<qint64>>("signal");
        QTest::addColumn<std::optional<qint64>>("exception");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<QString>("type");
        // The order of choice is signal, exception type, termination reason; each row removes the
        // one that won before, until "unknown" is left.
        QTest::newRow("signal first") << std::optional<qint64>(11) << std::optional<qint64>(1) << std::optional<QString>("x") << "SIG(11)";
        QTest::newRow("exception type") << std::optional<qint64>() << std::optional<qint64>(1) << std::optional<QString>("x") << "EXC(1)";
        QTest::newRow("termination reason") << std::optional<qint64>() << std::optional<qint64>() << std::optional<QString>("SI_USER") << "SI_USER";
        QTest::newRow("nothing") << std::optional<qint64>() << std::optional<qint64>() << std::optional<QString>() << "unknown";
    }
    void namesTheExceptionType()
    {
        QFETCH(std::optional<qint64>, signal);
        QFETCH(std::optional<qint64>, exception);
        QFETCH(std::optional<QString>, reason);
        QFETCH(QString, type);
        CrashDiagnostic diagnostic;
        diagnostic.signal = signal;
        diagnostic.exceptionType = exception;
        diagnostic.terminationReason = reason;
        QCOMPARE(CrashReporter::exceptionType(diagnostic), type);
    }

    void updatesTheBreadcrumb()
    {
        Launch launch(freshRoot(), &m_clock);
        // 4294967295 is the largest 32-bit unsigned id. It has to become that same decimal text as
        // a key; read as signed it would turn into -1.
        launch.reporter.updateBreadcrumb({{4294967295u, "dunes"}, {7, "tide"}}, 3);
        QFile file(CrashBreadcrumb::fileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<CrashBreadcrumb> written = CrashBreadcrumb::decoded(file.readAll());
        // Version and build come from the running program's BuildConfig, the time from the test
        // clock in seconds.
        const CrashBreadcrumb expected{"INSTALL-NOW", QString::fromUtf8(BuildConfig::appVersion),
                                       QString::fromUtf8(BuildConfig::buildNumber),
                                       {{"4294967295", "dunes"}, {"7", "tide"}}, 3, launchTime};
        QVERIFY(written == expected);
    }
};

// The timers behind the faked uploads need an application object with an event loop, but no
// display.
QTEST_GUILESS_MAIN(tst_CrashReporter)
#include "tst_CrashReporter.moc"
