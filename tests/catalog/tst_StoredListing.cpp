// The catalog's stored listing: what a write keeps reads back as the same loops, and whatever else
// is found at its path (cut short, garbage, empty, another document, a special file) reads as
// nothing, goes aside under a name of its own with one line, and never stops a read; a write that
// fails on a full disk leaves the previous listing.
#include "catalog/Loop.h"
#include "catalog/StoredListing.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The first document fills ten fields, among them a list, a map and a "released" without a value;
// the second has just the four plain ones. Together they check that a write takes null and nested
// values as well as fields that are absent.
QList<DocumentStore::Document> twoLoops()
{
    const QVariantMap aurora { { "title", "Aurora" },      { "thumbnailUrl", "https://t/a.jpg" },
                               { "filename", "a.mp4" },    { "sortOrder", qint64(3) },
                               { "version", qint64(7) },   { "free", true },
                               { "tags", QVariantList { "sky", "night" } },
                               { "videoUrls", QVariantMap { { "1080", "https://v/a-1080.mp4" } } },
                               { "season", "Winter" },     { "released", QVariant() } };
    const QVariantMap tide { { "title", "Tide" }, { "thumbnailUrl", "https://t/t.jpg" }, { "filename", "t.mp4" },
                             { "sortOrder", qint64(1) } };
    return { { "aurora-drift", aurora }, { "tide", tide } };
}

QList<Loop> loopsOf(const QList<DocumentStore::Document>& documents)
{
    QList<Loop> loops;
    // Each document passed in must make a loop, since the result of fromDocument is dereferenced
    // unchecked.
    for (const DocumentStore::Document& document : documents)
        loops.append(*Loop::fromDocument(document.id, document.data));
    return loops;
}

// What a comparison of two loops needs to see.
QString describe(const QList<Loop>& loops)
{
    QStringList lines;
    // The place markers are filled lowest first: the four strings take %1 to %4, the numbers the
    // next ones, so version 7 and sort order 3 come out as "v7 #3". A loop without a 1080 address
    // ends in an empty field.
    for (const Loop& loop : loops)
        lines << QStringLiteral("%1 %2 %3 %4 v%5 #%6 %7 %8 %9 %10")
                     .arg(loop.id, loop.title, loop.thumbnailUrl, loop.filename)
                     .arg(loop.version)
                     .arg(loop.sortOrder)
                     .arg(loop.free)
                     .arg(loop.tags.join(','), loop.season, loop.videoUrls.value("1080"));
    return lines.join('\n');
}

} // namespace

class tst_StoredListing : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    QString path() const { return QDir(m_folder.path()).filePath(QLatin1String(StoredListing::fileName)); }

    // QDir::System is needed for FIFOs and dangling links to be listed at all; sorting by name
    // makes the result comparable with a fixed list.
    QStringList folderEntries() const
    {
        return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        // This deletes the folder itself too, hence the mkpath after it; m_folder keeps the same
        // path throughout.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
    }

    void whatIsWrittenReadsBackAsTheSameLoops()
    {
        const StoredListing stored(path());
        QVERIFY(stored.write(twoLoops()));
        const auto read = stored.read();
        QVERIFY(read);
        QCOMPARE(describe(loopsOf(*read)), describe(loopsOf(twoLoops())));
        // No temporary file may stay beside the listing.
        QCOMPARE(folderEntries(), QStringList { StoredListing::fileName });

        // The same listing again is not written again, by this object or by one that read it.
        const auto inode = [this] {
            // A file renamed over the old one brings its own inode number, so an unchanged number
            // shows that the listing was not replaced.
            struct stat status {};
            ::stat(QFile::encodeName(path()).constData(), &status);
            return status.st_ino;
        };
        const auto written = inode();
        // A write that finds nothing to change still reports success.
        QVERIFY(stored.write(twoLoops()));
        const StoredListing reader(path());
        QVERIFY(reader.read());
        QVERIFY(reader.write(twoLoops()));
        QCOMPARE(inode(), written);

        // An empty listing is a listing: it reads back as zero documents, not as nothing.
        QVERIFY(stored.write({}));
        QCOMPARE(stored.read()->size(), 0);
    }

    void nothingStoredReadsAsNothingWithoutALine()
    {
        const LogCapture log;
        QVERIFY(!StoredListing(path()).read());
        QVERIFY(!StoredListing(QString()).read());
        QVERIFY(log.lines().filter("StoredListing").isEmpty());
    }

    void anythingElseIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = StoredListing::encode(twoLoops());
        QTest::newRow("cut short") << whole.left(whole.size() / 2);
        // The length is passed because the bytes hold NULs; without it the array would end at the
        // first one and repeat the "empty" row.
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage\x00", 11);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("the cache's manifest") << QByteArray("{\"entries\":{}}");
        QTest::newRow("a query reply") << QByteArray("[{\"readTime\":\"2026-12-01T00:00:00Z\"}]");
        // The list is well formed here, so the number alone has to turn it away.
        QTest::newRow("a later format") << QByteArray("{\"catalogListing\":2,\"documents\":[]}");
        // One bad entry makes the whole listing unreadable, not just that entry.
        QTest::newRow("an entry without its id")
            << QByteArray("{\"catalogListing\":1,\"documents\":[{\"data\":{\"title\":\"T\"}}]}");
    }
    void anythingElseIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        TestFiles::write(QDir(m_folder.path()), QLatin1String(StoredListing::fileName), bytes);
        const LogCapture log;
        QVERIFY(!StoredListing(path()).read());
        QCOMPARE(log.lines().filter("stored catalog listing unreadable").size(), 1);
        const QStringList entries = folderEntries();
        // A single entry means the file was renamed: neither copied, which would leave two, nor
        // deleted.
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries.first().startsWith("catalog-listing.unreadable-"), qPrintable(entries.first()));
        // The path is free for the next listing.
        QVERIFY(StoredListing(path()).write(twoLoops()));
        QVERIFY(StoredListing(path()).read());
    }

    void specialFilesAreSetAsideWithoutWaiting_data() { SpecialFiles::addRows(); }
    void specialFilesAreSetAsideWithoutWaiting()
    {
        QFETCH(SpecialFiles::Kind, kind);
        QVERIFY(SpecialFiles::put(kind, path()));
        const LogCapture log;
        // Opening a FIFO without a writer blocks, and /dev/zero has no end, so a read that treated
        // them as plain files would hang here instead of failing.
        QVERIFY(!StoredListing(path()).read());
        QCOMPARE(log.lines().filter("stored catalog listing unreadable").size(), 1);
        // exists() follows links and says no to a dangling one, so the link itself is asked about
        // as well.
        QVERIFY(!QFileInfo(path()).exists() && !QFileInfo(path()).isSymLink());
    }

    void aFullDiskKeepsThePreviousListing()
    {
        const StoredListing stored(path());
        QVERIFY(stored.write(twoLoops().mid(1)));
        QList<DocumentStore::Document> many;
        // To fit in the 4096 bytes allowed below, each of the 200 documents would have to take
        // less than 21 bytes; the title and addresses alone take more.
        for (int i = 0; i < 200; ++i)
            many.append(twoLoops().first());
        const int written = FileSizeLimit::runLimited(4096, [&] { return stored.write(many) ? 1 : 0; });
        QCOMPARE(written, 0);
        // The object whose write failed must also still read the old listing.
        const auto read = stored.read();
        QVERIFY(read);
        QCOMPARE(describe(loopsOf(*read)), describe(loopsOf(twoLoops().mid(1))));
        QCOMPARE(folderEntries(), QStringList { StoredListing::fileName });
    }
};

QTEST_GUILESS_MAIN(tst_StoredListing)
#include "tst_StoredListing.moc"
