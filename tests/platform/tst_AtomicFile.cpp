/*
 * Exercises AtomicFile on real files in temporary folders: whole-file writes, copies, and moving
 * or copying a file aside. The tests put known content in place, let an operation succeed or fail,
 * then read back the bytes; where a temporary file could be left behind, the folder's listing is
 * compared too. Disk-full cases run the operation inside FileSizeLimit::runLimited and turn its
 * outcome into an integer that is checked outside. Each test has its own QTemporaryDir, so none
 * depends on another's files.
 */
#include "platform/core/AtomicFile.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed as well, so a leftover temporary file whose name starts with a dot
// would still show up.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheFileWithTheGivenMode()
    {
        QTemporaryDir dir;
        // The folder "nested" does not exist yet, so the first write has to create it.
        const QString path = dir.filePath(QStringLiteral("nested/state.json"));
        AtomicFile::write(path, "first");
        // This write meets an existing file, so the mode check below covers replacement and not
        // just creation.
        AtomicFile::write(path, "second", AtomicFile::privateMode);
        QCOMPARE(readAll(path), QByteArray("second"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask removes the file type bits: a regular file's 0100600 becomes 0600.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("nested"))), QStringList { QStringLiteral("state.json") });
    }

    // The disk fills up at the first byte, in the middle, or just short of the end: the previous
    // content stays, no temporary file is left, and the cause is named.
    void aFullDiskKeepsThePreviousFile_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("at the first byte") << qint64(0);
        QTest::newRow("mid-file") << qint64(61440);
        // The content is 204800 bytes long, so this limit of 204799 lets everything but the last
        // byte through.
        QTest::newRow("one byte short") << qint64(200 * 1024 - 1);
    }

    void aFullDiskKeepsThePreviousFile()
    {
        QFETCH(qint64, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cache-manifest.json"));
        // Written before the limit applies, so there is old content to lose.
        AtomicFile::write(path, "previous");
        const QByteArray large(200 * 1024, 'x');
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0); // a pipe is not limited by the file size limit

        const int result = FileSizeLimit::runLimited(limit, [&] {
            // tryWrite reports failure as text and success as an empty string. The text leaves
            // through the pipe, because the limited call itself hands back only 0 or 1.
            const QByteArray message = AtomicFile::tryWrite(path, large).toUtf8();
            ::write(pipeEnds[1], message.constData(), size_t(message.size()));
            return message.isEmpty() ? 0 : 1;
        });
        ::close(pipeEnds[1]);
        // The write end had to be closed first: with it open, reading an empty pipe would wait
        // forever. Reading at most 511 bytes into the zeroed buffer keeps a terminating null for
        // fromUtf8.
        char buffer[512] = {};
        ::read(pipeEnds[0], buffer, sizeof buffer - 1);
        ::close(pipeEnds[0]);

        QCOMPARE(result, 1);
        QCOMPARE(readAll(path), QByteArray("previous"));
        const QString message = QString::fromUtf8(buffer);
        // This is the system's text for EFBIG, the error a write past the file size limit gives.
        QVERIFY2(message.contains(QStringLiteral("File too large")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("cache-manifest.json")));
        QCOMPARE(entriesOf(dir.path()), QStringList { QStringLiteral("cache-manifest.json") }); // no temporary left
    }

    void aFolderInThePathIsReported()
    {
        QTemporaryDir dir;
        // Despite its name, file.json becomes a folder here.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken/file.json")));
        try {
            AtomicFile::write(dir.filePath(QStringLiteral("taken/file.json")), "data");
            QFAIL("a folder in the file's place was overwritten");
        } catch (const AtomicFile::WriteError& error) {
            QVERIFY2(error.cause() == QStringLiteral("Is a directory"), qPrintable(error.message()));
        }
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken/file.json"))).isDir());
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("taken"))), QStringList { QStringLiteral("file.json") });

        // The temporary QFile closes at the end of the statement and leaves an empty regular file.
        // The next write then needs a folder where that file stands, and must report an error.
        QVERIFY(QFile(dir.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly));
        QVERIFY(!AtomicFile::tryWrite(dir.filePath(QStringLiteral("plain/inner.json")), "data").isEmpty());
    }

    void copiesAndKeepsTheTargetWhenCancelledOrFull()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("clip.mp4"));
        const QString target = dir.filePath(QStringLiteral("videos/clip.mp4"));
        // 3 MiB, so the 1 MiB limit further down stops the copy about a third of the way.
        AtomicFile::write(source, QByteArray(3 << 20, 'v'));
        AtomicFile::copy(source, target);
        QCOMPARE(readAll(target), readAll(source));

        // Short content that differs from the source, so even a partly copied target would be
        // noticed.
        AtomicFile::write(target, "kept");
        // The callback asks for cancellation by returning true, here whenever it is called.
        QVERIFY_THROWS_EXCEPTION(AtomicFile::WriteError, AtomicFile::copy(source, target, AtomicFile::defaultMode, [] { return true; }));
        QCOMPARE(readAll(target), QByteArray("kept"));

        const int result = FileSizeLimit::runLimited(1 << 20, [&] {
            try {
                AtomicFile::copy(source, target);
                return 0;
            } catch (const AtomicFile::WriteError&) {
                // The exception is turned into a result inside the limited call, since the integer
                // is what the test compares.
                return 1;
            }
        });
        QCOMPARE(result, 1);
        QCOMPARE(readAll(target), QByteArray("kept"));
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("videos"))), QStringList { QStringLiteral("clip.mp4") });

        QVERIFY_THROWS_EXCEPTION(AtomicFile::WriteError, AtomicFile::copy(dir.filePath(QStringLiteral("missing")), target));
    }

    // Whatever stands at the path (a damaged file, a folder) goes aside under a new name every
    // time; an earlier copy is never replaced, and copyAside leaves the original in place.
    void setsAsideUnderANewNameEachTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cache-manifest.json"));
        QStringList asides;
        for (const QByteArray& content : { QByteArray("first"), QByteArray("second"), QByteArray("third") }) {
            AtomicFile::write(path, content);
            asides << AtomicFile::moveAside(path);
            QVERIFY(!QFileInfo::exists(path));
        }
        // A folder with a child now stands at the path; finding "inner" under the new name shows
        // that it moved with its contents.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cache-manifest.json/inner")));
        asides << AtomicFile::moveAside(path);
        AtomicFile::write(path, "fourth");
        asides << AtomicFile::copyAside(path);

        // A set drops duplicates, so the sizes match only if all five names differ.
        QCOMPARE(QSet<QString>(asides.cbegin(), asides.cend()).size(), asides.size());
        QCOMPARE(readAll(asides.at(0)), QByteArray("first"));
        QCOMPARE(readAll(asides.at(1)), QByteArray("second"));
        QCOMPARE(readAll(asides.at(2)), QByteArray("third"));
        QVERIFY(QFileInfo(asides.at(3) + QStringLiteral("/inner")).isDir());
        QCOMPARE(readAll(asides.at(4)), QByteArray("fourth"));
        QCOMPARE(readAll(path), QByteArray("fourth"));
        for (const QString& aside : asides) {
            const QString name = QFileInfo(aside).fileName();
            QVERIFY2(name.startsWith(QStringLiteral("cache-manifest.unreadable-")) && name.endsWith(QStringLiteral(".json")),
                     qPrintable(name));
        }
        // With nothing at the path, moveAside throws instead of returning a name.
        QVERIFY_THROWS_EXCEPTION(AtomicFile::WriteError, AtomicFile::moveAside(dir.filePath(QStringLiteral("missing"))));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
