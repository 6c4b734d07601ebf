/*
 * Crashes real child processes and checks that the record each leaves behind becomes one
 * diagnostic, delivered once. The children run this same program: main first offers the process to
 * CrashChild and starts the tests only after that. A child writes its record under a temporary
 * root, and CrashDiagnosticsSource then reads that folder and hands payloads to a Collector. The
 * remaining tests need no crash and feed written-out records, memory maps and signal codes to the
 * parsing code.
 */
#include "BuildConfig.h"
#include "platform/core/AppPaths.h"
#include "platform/diagnostics/CrashDiagnosticsSource.h"
#include "platform/diagnostics/CrashRecord.h"
#include "platform/diagnostics/FatalSignalCapture.h"
#include "platform/diagnostics/ProcessMaps.h"
#include "platform/diagnostics/SignalCodeName.h"
#include "support/CrashChild.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using Way = CrashChild::Way;
// Lets Qt Test store the enum in a data column and fetch it again. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(CrashChild::Way)

namespace {

// Written to the attached file by the callback in main. The delivered crash must carry the same
// bytes, which shows that the file travelled with the record.
const QByteArray attachedContent = QByteArrayLiteral("{\"loop\":\"dunes\"}");

// Handed to CrashChild as a function, so the path is worked out when it is called and not while
// main prepares the arguments.
QString attachedFile()
{
    return AppPaths::appSupportDirectory() + QStringLiteral("/attached.json");
}

QString recordsOf(const QString& root)
{
    // The folder in which a child started with this root keeps its records. Each test uses its own
    // temporary root, so counts of files are not disturbed by other tests.
    return CrashChild::dataHome(root) + QStringLiteral("/tavro/crash-records");
}

QStringList recordFiles(const QString& root)
{
    // Hidden files are included so that a leftover with a leading dot would also be counted. A
    // folder that does not exist gives an empty list.
    return QDir(recordsOf(root)).entryList(QDir::Files | QDir::Hidden);
}

// Counts calls apart from payloads: a call with an empty list would leave the payloads unchanged,
// so the tests that expect silence check the count.
struct Collector : DiagnosticSubscriber
{
    QList<DiagnosticPayload> payloads;
    int calls = 0;
    void didReceive(const QList<DiagnosticPayload>& delivered) override
    {
        ++calls;
        payloads += delivered;
    }
};

// The frames of a call-stack tree, innermost first.
QList<QJsonObject> framesOf(const QByteArray& tree)
{
    QList<QJsonObject> frames;
    const QJsonArray stacks = QJsonDocument::fromJson(tree).object().value("callStacks").toArray();
    for (const QJsonValue& stack : stacks) {
        QJsonArray level = stack.toObject().value("callStackRootFrames").toArray();
        // Each frame holds its caller in subFrames, so going down one level moves one step
        // outwards on the stack. A loop does this without recursion, which matters for the deep
        // tree of the oversized record.
        while (!level.isEmpty()) {
            const QJsonObject frame = level.first().toObject();
            frames.append(frame);
            level = frame.value("subFrames").toArray();
        }
    }
    return frames;
}

QString functionAt(const QString& binary, qint64 offset)
{
    QProcess addr2line;
    // With -f, addr2line prints the function name on the first line and the source position on the
    // second, so only the first is kept. If the tool is missing or too slow the result is empty
    // and the caller's comparison fails.
    addr2line.start(QStringLiteral("addr2line"), {"-f", "-e", binary, "0x" + QString::number(offset, 16)});
    if (!addr2line.waitForFinished(60000))
        return {};
    return QString::fromUtf8(addr2line.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

class tst_FatalSignalCapture : public QObject
{
    Q_OBJECT

private slots:
    void realCrashIsDeliveredOnce_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("null write") << Way::NullWrite << SIGSEGV << "SEGV_MAPERR";
        // abort() sends the signal to its own thread with tgkill, hence a code for a sent signal
        // and not one for a fault.
        QTest::newRow("abort") << Way::Abort << SIGABRT << "SI_TKILL";
        // A mapping may reach beyond the end of its file. Touching a whole page past that end
        // raises SIGBUS, because the address is mapped but nothing backs it.
        QTest::newRow("read beyond a mapped file's end") << Way::BusError << SIGBUS << "BUS_ADRERR";
        QTest::newRow("integer division by zero") << Way::DivisionByZero << SIGFPE << "FPE_INTDIV";
        QTest::newRow("trap") << Way::Trap << SIGILL << "ILL_ILLOPN";
    }
    void realCrashIsDeliveredOnce()
    {
        QFETCH(Way, way);
        QFETCH(int, signal);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const pid_t child = CrashChild::spawn(way, root.path());
        QVERIFY(child > 0);
        QCOMPARE(CrashChild::wait(child), signal); // the capture lets the signal end the process
        const QDateTime after = QDateTime::currentDateTimeUtc();
        // Exactly one file, before any source has looked at the folder, so a missing delivery
        // below cannot be blamed on a record that was never written.
        QCOMPARE(recordFiles(root.path()).size(), 1);

        CrashDiagnosticsSource source(recordsOf(root.path()));
        Collector collector;
        source.addSubscriber(&collector);
        QCOMPARE(collector.payloads.size(), 1);
        const DiagnosticPayload& payload = collector.payloads.first();
        // The two bounds carry whole milliseconds, while the crash time is converted from seconds
        // with a fraction and may land just under the first, hence one millisecond of slack.
        QVERIFY(payload.timeStampBegin >= before.addMSecs(-1) && payload.timeStampBegin <= after);
        QVERIFY(payload.crashDiagnostics && payload.crashDiagnostics->size() == 1);
        const CrashDiagnostic& crash = payload.crashDiagnostics->first();
        QCOMPARE(crash.signal, std::optional<qint64>(signal));
        QCOMPARE(crash.exceptionType, std::nullopt);
        QCOMPARE(crash.terminationReason, std::optional<QString>(reason));
        QCOMPARE(crash.metaData.applicationBuildVersion, QString::fromUtf8(BuildConfig::buildNumber));
        QCOMPARE(crash.metaData.osVersion, QSysInfo::prettyProductName());
        QVERIFY(!crash.metaData.deviceType.isEmpty());
        QCOMPARE(crash.attachment, std::optional<QByteArray>(attachedContent));

        // The first frame in this binary is the crashing function (abort() dies inside libc).
        const QString binary = QCoreApplication::applicationFilePath();
        const QList<QJsonObject> frames = framesOf(crash.callStackTreeJson);
        QVERIFY(frames.size() > 2);
        if (way != Way::Abort)
            QCOMPARE(frames.first().value("binaryName").toString(), QFileInfo(binary).fileName());
        const auto first = std::find_if(frames.cbegin(), frames.cend(), [&](const QJsonObject& frame) {
            return frame.value("binaryName").toString() == QFileInfo(binary).fileName();
        });
        QVERIFY(first != frames.cend());
        // The offset counts from where the file was loaded, which is what addr2line expects for a
        // position-independent program, so it can be passed on without adding an address.
        QCOMPARE(functionAt(binary, first->value("offsetIntoBinaryTextSegment").toInteger()),
                 CrashChild::crashingFunction(way));

        // Removed as it was delivered: a second subscriber gets nothing.
        QVERIFY(recordFiles(root.path()).isEmpty());
        Collector later;
        source.addSubscriber(&later);
        QCOMPARE(later.calls, 0);
    }

    void killedRunLeavesNoCrash()
    {
        QTemporaryDir root;
        const pid_t child = CrashChild::spawn(Way::Hang, root.path());
        QVERIFY(child > 0);
        // The record exists from the start of a run, not just after a crash. Its appearance also
        // tells the test that the child is up and can be inspected.
        QTRY_COMPARE_WITH_TIMEOUT(recordFiles(root.path()).size(), 1, 30000);
        const QString record = recordsOf(root.path()) + QLatin1Char('/') + recordFiles(root.path()).first();

        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(record).constData(), &status), 0);
        // The mask leaves out the file type bits. Only the owner may read or write the record.
        QCOMPARE(status.st_mode & 0777, 0600u);
        QVERIFY2(recordIsCloseOnExec(child, record), "the record must not leak into programs the application starts");

        // A running process's record is left alone.
        CrashDiagnosticsSource source(recordsOf(root.path()));
        Collector whileRunning;
        source.addSubscriber(&whileRunning);
        QCOMPARE(whileRunning.calls, 0);
        QCOMPARE(recordFiles(root.path()).size(), 1);

        ::kill(child, SIGKILL);
        // SIGKILL cannot be caught, so the record stays behind without any signal in it.
        QCOMPARE(CrashChild::wait(child), SIGKILL);
        Collector afterKill;
        source.addSubscriber(&afterKill);
        // A record of a run that has ended without a noted crash is deleted without calling the
        // subscriber, unlike the record of the running process above.
        QCOMPARE(afterKill.calls, 0);
        QVERIFY(recordFiles(root.path()).isEmpty());
    }

    void cleanExitRemovesItsRecordAndKeepsTheNewestTen()
    {
        QTemporaryDir root;
        QDir().mkpath(recordsOf(root.path()));
        const QDateTime now = QDateTime::currentDateTime();
        // Twelve old records and the child's own make thirteen. Ten are kept, the child's and
        // old-01 to old-09, so 10, 11 and 12 go; the child then removes its own, which leaves
        // nine.
        for (int age = 1; age <= 12; ++age) {
            // Two digits with a leading zero make the order by name the same as the order by age,
            // which the sorted comparison at the end relies on.
            const QString path = TestFiles::write(QDir(recordsOf(root.path())),
                                                  QStringLiteral("old-%1.record").arg(age, 2, 10, QLatin1Char('0')),
                                                  "tavro-crash-record 1\n");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Age is told by the modification time, from 60 s for the first file to 720 s for the
            // twelfth. It is set after the content is written, since writing would bring it back
            // to now.
            QVERIFY(file.setFileTime(now.addSecs(-60 * age), QFileDevice::FileModificationTime));
        }
        const pid_t child = CrashChild::spawn(Way::CleanExit, root.path());
        QVERIFY(child > 0);
        int exitCode = -1;
        // wait() returns the signal that ended the child, so 0 means it exited by itself; the exit
        // code comes back through the pointer.
        QCOMPARE(CrashChild::wait(child, &exitCode), 0);
        QCOMPARE(exitCode, 0);
        // Its own record counted among the ten, then went at the clean exit.
        QStringList expected;
        for (int age = 1; age <= 9; ++age)
            expected << QStringLiteral("old-%1.record").arg(age, 2, 10, QLatin1Char('0'));
        QStringList kept = recordFiles(root.path());
        kept.sort();
        QCOMPARE(kept, expected);
    }

    // A record damaged or written by something else is read within bounds: of 200,000 frame
    // lines only as many are kept as make a call-stack tree that reading and walking can nest.
    void anOversizedRecordIsReadWithinBounds()
    {
        QTemporaryDir folder;
        QByteArray bytes = "tavro-crash-record 1\nbuild 7\nversion 1.0\nos Debian\nmodel unknown\n"
                           "signal 11\ncode 1\naddress 0x0\ntime 1765000000.5\npc 0x1000\n";
        // A frame line takes 13 bytes, so 14 for each leaves room for the closing lines too, and
        // the text grows to about 2.6 MB without being copied again and again.
        bytes.reserve(bytes.size() + 200000 * 14);
        for (int frame = 0; frame < 200000; ++frame)
            bytes += "frame 0x2000\n";
        bytes += "maps 5\na\nb c\nend\n";
        TestFiles::write(QDir(folder.path()), "1-1.record", bytes);

        const std::optional<CrashRecord> record = CrashRecord::parse(bytes);
        QVERIFY(record);
        // Callers beyond the limit are dropped and the record still counts as a crash, so an
        // overlong stack costs its outer frames and not the whole report.
        QCOMPARE(record->callers.size(), 256);

        CrashDiagnosticsSource source(folder.path());
        Collector collector;
        source.addSubscriber(&collector);
        QCOMPARE(collector.payloads.size(), 1);
        const QByteArray tree = collector.payloads.first().crashDiagnostics->first().callStackTreeJson;
        QCOMPARE(framesOf(tree).size(), 257); // the PC and the callers kept
    }

    // A file where the records folder belongs: the run goes on without crash records, and one
    // line says so.
    void aBlockedRecordsFolderIsReported()
    {
        const QString records = AppPaths::appSupportDirectory() + QStringLiteral("/crash-records");
        // A folder left by an earlier run has to go first, because a file cannot be written under
        // a name that a folder holds.
        QDir(records).removeRecursively();
        QVERIFY(!TestFiles::write(QDir(AppPaths::appSupportDirectory()), "crash-records", "in the folder's place").isEmpty());
        LogCapture log;
        // Called in the test process itself and not in a child, after the log capture has begun,
        // so that the line it writes can be counted.
        FatalSignalCapture::install(attachedFile());
        QCOMPARE(log.lines().filter(QStringLiteral("[FatalSignalCapture] crash records off")).size(), 1);
        // The blocking file is removed so that a later run finds the place free again.
        QFile::remove(records);
    }

    void recordParsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("crash");
        QTest::addColumn<int>("callers");
        QTest::addColumn<QByteArray>("maps");
        const QByteArray header = "tavro-crash-record 1\nbuild 7\nversion 1.0\nos Debian\nmodel unknown\n";
        const QByteArray crash = "signal 11\ncode 1\naddress 0x0\ntime 1765000000.000000001\npc 0x1000\n";
        // What a run that has not crashed leaves: the header and no signal. Rows that are not
        // crashes fill the last two columns only for form, since the test returns before reading
        // them.
        QTest::newRow("header only") << header << false << 0 << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
        QTest::newRow("another file") << QByteArray("signal 11\ntime 1\n") << false << 0 << QByteArray();
        // A signal alone does not make a crash; without the time the record is taken as
        // incomplete.
        QTest::newRow("signal without time") << header + "signal 11\ncode 1\n" << false << 0 << QByteArray();
        // The numbers after maps and attachment are byte counts: "a\nb c" is 5 bytes and "{}" is
        // 2. Counting is what lets the content hold line breaks without being mistaken for the
        // next entry.
        QTest::newRow("whole") << header + crash + "frame 0x2000\nframe 0x3000\nmaps 5\na\nb c\nattachment 2\n{}\nend\n"
                               << true << 2 << QByteArray("a\nb c");
        // The entry promises 500 bytes and only 14 follow, as when writing stops midway. The crash
        // is still reported, with as much of the maps as there is.
        QTest::newRow("cut off inside the maps") << header + crash + "maps 500\n1000-2000 r-xp" << true << 0
                                                 << QByteArray("1000-2000 r-xp");
    }
    void recordParsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, crash);
        QFETCH(int, callers);
        QFETCH(QByteArray, maps);
        const std::optional<CrashRecord> record = CrashRecord::parse(bytes);
        QCOMPARE(record.has_value(), crash);
        // Nothing more to compare when no crash was expected, and the fields below must not be
        // read from an empty optional.
        if (!record)
            return;
        QCOMPARE(record->signal, 11);
        QCOMPARE(record->pc, 0x1000u);
        QCOMPARE(record->callers.size(), callers);
        QCOMPARE(record->maps, maps);
        QCOMPARE(record->time, 1765000000.000000001);
    }

    void locatesAddressesInMappedFiles_data()
    {
        QTest::addColumn<quint64>("address");
        QTest::addColumn<QString>("binary");
        QTest::addColumn<quint64>("offset");
        QTest::newRow("first segment") << quint64(0x555500001234) << "tavro" << quint64(0x1234);
        // The address lies 0x1010 into the second mapping, which begins 0x2000 into the file:
        // together 0x3010. Counting from the start of that mapping alone would give 0x1010 and
        // point to the wrong function.
        QTest::newRow("text segment, from the file's load address") << quint64(0x555500003010) << "tavro" << quint64(0x3010);
        QTest::newRow("shared library") << quint64(0x7f0000028000) << "libc.so.6" << quint64(0x28000);
        // The kernel appends " (deleted)" to the path of a file removed while mapped. It is not
        // part of the name and must be cut off.
        QTest::newRow("deleted file keeps its name") << quint64(0x7f1000000010) << "libold.so" << quint64(0x10);
        // The path is the last field and runs to the end of the line, so it must not be split at
        // spaces.
        QTest::newRow("path with a space") << quint64(0x7f2000000020) << "my lib.so" << quint64(0x20);
        QTest::newRow("anonymous memory") << quint64(0x7f3000000000) << "?" << quint64(0);
        // The address is mapped, but a name in brackets is not a file, so it gets the same answer
        // as memory without a name.
        QTest::newRow("vdso") << quint64(0x7fff00000100) << "?" << quint64(0);
        QTest::newRow("unmapped") << quint64(0x10) << "?" << quint64(0);
    }
    void locatesAddressesInMappedFiles()
    {
        QFETCH(quint64, address);
        QFETCH(QString, binary);
        QFETCH(quint64, offset);
        // Lines in the form of /proc/<pid>/maps: address range, permissions, offset into the file,
        // device, inode and path. Fixed text keeps the expected offsets independent of where the
        // system loads things.
        const ProcessMaps maps("555500000000-555500002000 r--p 00000000 08:01 100 /usr/bin/tavro\n"
                               "555500002000-555500005000 r-xp 00002000 08:01 100 /usr/bin/tavro\n"
                               "7f0000000000-7f0000026000 r--p 00000000 08:01 200 /usr/lib/libc.so.6\n"
                               "7f0000026000-7f0000100000 r-xp 00026000 08:01 200 /usr/lib/libc.so.6\n"
                               "7f1000000000-7f1000001000 r-xp 00000000 08:01 300 /tmp/libold.so (deleted)\n"
                               "7f2000000000-7f2000001000 r-xp 00000000 08:01 400 /opt/my lib.so\n"
                               "7f3000000000-7f3000001000 rw-p 00000000 00:00 0\n"
                               "7fff00000000-7fff00002000 r-xp 00000000 00:00 0                          [vdso]\n");
        // The parentheses around the expected location are needed: without them the macro would
        // take the comma inside the braces as the start of another argument.
        QCOMPARE(maps.locate(address), (ProcessMaps::Location{binary, offset}));
    }

    void namesSignalCodes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("segv map") << SIGSEGV << int(SEGV_MAPERR) << "SEGV_MAPERR";
        QTest::newRow("segv access") << SIGSEGV << int(SEGV_ACCERR) << "SEGV_ACCERR";
        // The same number means different things for different signals: code 1 is FPE_INTDIV here
        // and BUS_ADRALN in the next row, so the lookup needs both values.
        QTest::newRow("code 1 of SIGFPE") << SIGFPE << 1 << "FPE_INTDIV";
        QTest::newRow("code 1 of SIGBUS") << SIGBUS << 1 << "BUS_ADRALN";
        // Codes that tell who sent a signal apply whatever the signal is, so SIGSEGV can carry
        // SI_USER when another process sent it.
        QTest::newRow("sent by kill") << SIGSEGV << int(SI_USER) << "SI_USER";
        QTest::newRow("sent by tgkill") << SIGABRT << int(SI_TKILL) << "SI_TKILL";
        QTest::newRow("sent by the kernel") << SIGBUS << int(SI_KERNEL) << "SI_KERNEL";
        QTest::newRow("unknown code") << SIGILL << 77 << "";
        QTest::newRow("abort has no fault codes") << SIGABRT << 1 << "";
    }
    void namesSignalCodes()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QFETCH(QString, name);
        // A pair without a name gives an empty optional, which is turned into the empty string
        // that the last two rows expect.
        QCOMPARE(signalCodeName(signal, code).value_or(QString()), name);
    }

private:
    // Finds the child's open descriptor for the record through /proc and reads its flags. The
    // child must still be running, and a record that it does not hold open also counts as false.
    static bool recordIsCloseOnExec(pid_t child, const QString& record)
    {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(child);
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
            if (fd.symLinkTarget() != record)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(child).arg(fd.fileName()));
            if (!info.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : info.readAll().split('\n')) {
                // The kernel prints the flags in octal, so they are read in base 8. On x86,
                // 02100002 contains O_CLOEXEC, which is 02000000 there, while 0100002 does not.
                if (line.startsWith("flags:"))
                    return (line.mid(6).trimmed().toULongLong(nullptr, 8) & O_CLOEXEC) != 0;
            }
        }
        return false;
    }
};

int main(int argc, char* argv[])
{
    // Comes before the application object and the tests, so that a process started as a crash
    // child takes that path instead of running the whole suite. This is also why main is written
    // out here rather than made by a Qt Test macro.
    CrashChild::runIfAsked(argc, argv, attachedFile, [] { TestFiles::write(QDir(AppPaths::appSupportDirectory()), "attached.json", attachedContent); });
    QCoreApplication app(argc, argv);
    tst_FatalSignalCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FatalSignalCapture.moc"
