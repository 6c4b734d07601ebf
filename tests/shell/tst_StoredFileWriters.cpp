// Every writer of a stored file on a disk that fills up at the first byte or mid-file: the
// previous file stays as it was, no half-written or temporary file is left, and the cause reaches
// whoever asked (an error, an alert text or a log line), never "Unknown error".
#include "catalog/CacheManifest.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditStillStore.h"
#include "editor/LookFilter.h"
#include "platform/core/AtomicFile.h"
#include "platform/system/XdgAutostartLoginItem.h"
#include "shell/AppDelegate.h"
#include "support/AwaitTask.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"
#include "telemetry/CrashBreadcrumb.h"
#include "account/CrashReport.h"
#include "telemetry/CrashReporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// Its length counts too: the mid-file limit is these 20 bytes plus 3, so 23.
const QByteArray previous = "the previous content";

// A file that is missing or cannot be opened reads as empty, which never equals the non-empty
// `previous`.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits only. A failed stat gives 0, which cannot pass for the expected 0600.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Hidden entries are listed so that a dot-named temporary file would show up, and the order is by
// name so that two listings compare directly.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// One writer: the file it replaces (or the folder it adds to), and the write itself, which
// answers what the asker learns of a failure.
struct Writer
{
    QString target;
    // Runs the whole write anew on each call, so a test can call it once under a limit and again
    // without one.
    std::function<QString()> write;
};

// Turns a thrown Error into its message and a normal return into an empty string. Other exceptions
// pass through and fail the test.
template<typename Call>
QString errorOf(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

} // namespace

// Both data-driven tests pass a row's name to writer() and get back a target and a closure to run
// against it. The slots run in declaration order and share m_dir, so files left by one row or test
// are still there for the next; each test puts its own starting state in place first.
class tst_StoredFileWriters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip;

    // The names must match those in the _data functions: an unknown one gives an empty Writer,
    // whose call would throw std::bad_function_call. The returned closures capture by value
    // because they run after this function has returned.
    Writer writer(const QString& name)
    {
        const QDir dir(m_dir.path());
        if (name == "cache manifest") {
            CacheManifest manifest;
            const QDateTime at(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
            for (int n = 0; n < 20; ++n)
                manifest.entries.insert(QStringLiteral("loop-%1").arg(n), { QStringLiteral("loop-%1").arg(n), "f.mp4", 9, at, at, 1, std::nullopt });
            return { dir.filePath("cache/cache-manifest.json"), [=] { return errorOf([&] { manifest.save(dir.filePath("cache")); }); } };
        }
        if (name == "look table") {
            // The table holds 17 × 17 × 17 × 3 = 14739 floats. writeCube reports through its
            // string argument, so errorOf is not needed here.
            return { dir.filePath("looks/warm.cube"), [=] {
                        QString error;
                        LookFilter(17, std::vector<float>(17 * 17 * 17 * 3, 0.5f)).writeCube(dir.filePath("looks/warm.cube"), &error);
                        return error;
                    } };
        }
        if (name == "autostart entry") {
            return { dir.filePath(QStringLiteral("autostart/%1.desktop").arg(QLatin1String(XdgAutostartLoginItem::applicationId))), [=] {
                        return errorOf([&] { XdgAutostartLoginItem(dir.filePath("autostart"), "/usr/bin/tavro").registerItem(); });
                    } };
        }
        if (name == "edit still") {
            return { dir.filePath("stills/edit.jpg"), [=, this] {
                        // The capture lives inside the closure, so each run answers with its own
                        // lines only. The call's result is not looked at; the log is where the
                        // cause must appear.
                        LogCapture log;
                        EditStillStore::extract(m_clip, dir.filePath("stills/edit.jpg"));
                        return log.lines().join('\n');
                    } };
        }
        if (name == "wallpaper sync file") {
            return { AppDelegate::currentLoopPathFile(), [=, this] {
                        LogCapture log;
                        AppDelegate::writeCurrentLoopPath(QUrl::fromLocalFile(m_clip));
                        return log.lines().join('\n');
                    } };
        }
        if (name == "crash breadcrumb") {
            return { CrashBreadcrumb::fileURL(), [] {
                        LogCapture log;
                        CrashBreadcrumb breadcrumb { "install", "1.0", "7", { { "1", "dunes" } }, 1, 1.5e9 };
                        breadcrumb.save();
                        return log.lines().join('\n');
                    } };
        }
        if (name == "pending crash report") {
            // The target is a folder, as persistPending chooses the file name itself.
            return { dir.filePath("pending"), [=] {
                        LogCapture log;
                        CrashReport report;
                        report.signature = QString(64, QLatin1Char('a'));
                        // Long enough that the report cannot fit within the 23-byte limit.
                        report.callStack = QString(4096, QLatin1Char('f'));
                        report.crashedAt = 1.5e12;
                        CrashReporter::persistPending(report, dir.filePath("pending"));
                        return log.lines().join('\n');
                    } };
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // Comes before any writer runs, so that paths taken from QStandardPaths lead to test
        // locations and not to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        m_clip = TestMedia::testPattern(320, 180, 30, 2.0);
        QVERIFY2(!m_clip.isEmpty(), "ffmpeg could not make the test clip");
    }

    void fullDiskKeepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        for (const char* name : { "cache manifest", "look table", "autostart entry", "edit still", "wallpaper sync file",
                                  "crash breadcrumb", "pending crash report" }) {
            QTest::addRow("%s, full at the first byte", name) << QString::fromLatin1(name) << qint64(0);
            QTest::addRow("%s, full mid-file", name) << QString::fromLatin1(name) << qint64(previous.size() + 3);
        }
    }
    void fullDiskKeepsThePreviousFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        const Writer subject = writer(name);
        const bool folder = name == "pending crash report";
        QDir().mkpath(folder ? subject.target : QFileInfo(subject.target).absolutePath());
        // For the folder writer an unrelated earlier report plays the previous file, and must
        // survive a failed addition.
        const QString previousFile = folder ? QDir(subject.target).filePath("earlier.json") : subject.target;
        // Written before the limit applies. It also resets the target, which the preceding row
        // left with new content.
        AtomicFile::write(previousFile, previous);
        const QStringList before = entriesOf(QFileInfo(previousFile).absolutePath());

        QString told;
        {
            // The inner scope lifts the limit before the checks and the second write.
            FileSizeLimit::Scoped full(limit);
            told = subject.write();
        }
        QCOMPARE(readAll(previousFile), previous);
        QCOMPARE(entriesOf(QFileInfo(previousFile).absolutePath()), before);
        // A size limit fails with the system's EFBIG text, not with the "No space left on device"
        // of a disk that is really full.
        QVERIFY2(told.contains("File too large"), qPrintable(told));
        QVERIFY(!told.contains("Unknown error"));

        // With room again the same write stores the whole file.
        QVERIFY2(!subject.write().contains("File too large"), qPrintable(name));
        if (!folder)
            QVERIFY(readAll(previousFile) != previous);
        else
            QCOMPARE(entriesOf(subject.target).size(), 2);
    }

    // The last step fails: a folder stands where the file goes, so the finished temporary file
    // cannot replace it. The folder stays, no temporary file is left, and the cause is named.
    void blockedAtCommitSaysWhy_data()
    {
        // The crash report writer has no row, since its target is a folder already.
        QTest::addColumn<QString>("name");
        for (const char* name : { "cache manifest", "look table", "autostart entry", "edit still", "wallpaper sync file",
                                  "crash breadcrumb" })
            QTest::addRow("%s", name) << QString::fromLatin1(name);
    }
    void blockedAtCommitSaysWhy()
    {
        QFETCH(QString, name);
        const Writer subject = writer(name);
        // mkpath cannot create a folder where an earlier test left a file. The result is ignored
        // because there may be none.
        QFile::remove(subject.target);
        // The inner folder keeps the target from being empty, so a plain rmdir could not clear it
        // out of the way.
        QVERIFY(QDir().mkpath(QDir(subject.target).filePath("kept")));
        const QString folder = QFileInfo(subject.target).absolutePath();
        const QStringList before = entriesOf(folder);

        const QString told = subject.write();
        // The system's EISDIR text, as given when a file is renamed onto a folder.
        QVERIFY2(told.contains("Is a directory"), qPrintable(told));
        QCOMPARE(entriesOf(folder), before);
        QVERIFY(QFileInfo(QDir(subject.target).filePath("kept")).isDir());
        // Frees the path again; pendingCrashReportsAreOwnerOnly later saves a breadcrumb to one of
        // these targets.
        QVERIFY(QDir(subject.target).removeRecursively());
    }

    // An import onto a full disk: nothing added to the folder or the list, and the importer is
    // told why in plain words.
    void importOntoAFullDiskSaysWhy()
    {
        UserVideoLibrary library;
        const QStringList before = entriesOf(library.videosDir());
        const QString source = m_dir.filePath("clip.mp4");
        QVERIFY(QFile::copy(m_clip, source));
        std::optional<UserVideo> imported;
        {
            // Half the clip's size lets the copy start and then break off midway.
            FileSizeLimit::Scoped full(QFileInfo(source).size() / 2);
            // Must precede the import. Qt also fails the test if the expected warning never
            // arrives.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[UserVideoLibrary\\] copy failed: File too large"));
            imported = awaitTask(library.importVideo(QUrl::fromLocalFile(source)));
        }
        QVERIFY(!imported);
        QCOMPARE(library.lastImportError(), QStringLiteral("Couldn’t import clip.mp4: File too large."));
        QCOMPARE(entriesOf(library.videosDir()), before);
        QVERIFY(library.videos().isEmpty());

        // The retry must succeed and also clear the error left by the failed import.
        imported = awaitTask(library.importVideo(QUrl::fromLocalFile(source)));
        QVERIFY(imported);
        QCOMPARE(readAll(imported->fileURL.toLocalFile()), readAll(source));
        QVERIFY(library.lastImportError().isEmpty());
    }

    // Crash reports kept for a later upload are as private as the records they come from.
    void pendingCrashReportsAreOwnerOnly()
    {
        // A folder of its own, because the count below expects exactly one file.
        const QString folder = m_dir.filePath("private-pending");
        CrashReport report;
        report.signature = QString(64, QLatin1Char('b'));
        CrashReporter::persistPending(report, folder);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(modeOf(files.first().filePath()), mode_t(0600));
        CrashBreadcrumb { "install", "1.0", "7", {}, 0, 1.5e9 }.save();
        QCOMPARE(modeOf(CrashBreadcrumb::fileURL()), mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(tst_StoredFileWriters)
#include "tst_StoredFileWriters.moc"
