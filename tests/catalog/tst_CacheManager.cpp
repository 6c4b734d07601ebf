// The download cache against a loopback stub server: storing, sharing, evicting, reconciling,
// and every way a download can fail without leaving anything half-stored.
#include "catalog/CacheManager.h"
#include "platform/core/AtomicFile.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/StubHttpServer.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

using Kind = CacheManager::CacheError::Kind;

// Written by start() through a reference, so it has to stay alive until done is true.
struct Outcome
{
    bool done = false;
    std::exception_ptr error;
};

// Starts a download without waiting for it.
QCoro::Task<> start(CacheManager& cache, Outcome& outcome, QString loopId, std::optional<QUrl> directURL,
                    std::optional<QString> variant)
{
    // The id, address and variant are taken by value because the coroutine outlives the caller's
    // expression; the cache and the outcome are references and must outlive the coroutine. The
    // body runs at once up to its first suspension, so the download is under way when start()
    // returns.
    try {
        const QString filename = loopId + ".mp4";
        co_await cache.download(loopId, filename, 1, directURL, variant);
    } catch (...) {
        // Nobody awaits the returned task, so an exception left in it would be lost; it is kept
        // here instead.
        outcome.error = std::current_exception();
    }
    // Set after the error on both paths, so a reader that sees done can rely on error being final.
    outcome.done = true;
}

void download(CacheManager& cache, const QString& loopId, std::optional<QUrl> directURL,
              std::optional<QString> variant = std::nullopt, qint64 version = 1)
{
    // Blocks until the download has finished and rethrows its exception here, which is what
    // errorOf() catches.
    awaitTask(cache.download(loopId, loopId + ".mp4", version, directURL, variant));
}

// The error a call throws; fails the test when it throws none.
template<typename Call>
std::exception_ptr errorOf(Call call)
{
    // Returns null when the call ends normally. The failure itself comes from the QVERIFY with
    // which the caller checks the result.
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Rethrowing is the way to ask an exception_ptr for its type. A null pointer must not be rethrown,
// hence the check. No value can mean either no error or an error of another type, so callers that
// need to tell them apart check the pointer as well.
std::optional<CacheManager::CacheError> cacheErrorOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CacheManager::CacheError& cacheError) {
        return cacheError;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<AtomicFile::WriteError> writeErrorOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AtomicFile::WriteError& writeError) {
        return writeError;
    } catch (...) {
    }
    return std::nullopt;
}

// Gives an empty text for a null pointer. Something thrown that does not derive from
// std::exception passes on to the caller.
QString messageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    }
    return {};
}

// A missing file reads as empty, so a comparison with non-empty bytes also proves that the file is
// there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixed times in UTC, n minutes after a common start. Eviction goes by age, so a smaller n means
// an earlier candidate: minute(0) is older than minute(19) by nineteen minutes.
QDateTime minute(int n)
{
    return QDateTime(QDate(2026, 11, 1), QTime(8, 0), QTimeZone::utc()).addSecs(60 * n);
}

std::optional<QString> variantOf(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Each test has a CacheFixture of its own, with its folders, clock, display assignments and
// download links. storeLoop() writes a video file and adds its entry to the manifest object,
// writeManifest() puts the manifest on disk, and make() constructs the cache, which tidies the
// folder as it starts. A relaunch is cache.reset() followed by another make() on the same folders;
// the reset comes first so that two caches never share them.
class tst_CacheManager : public QObject
{
    Q_OBJECT

private slots:
    void needsDownload_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("cachedVariant"); // empty: none
        QTest::addColumn<QString>("desired");       // empty: none
        QTest::addColumn<bool>("needed");
        QTest::newRow("not cached") << false << "" << "1080" << true;
        // With equal suffixes the larger number serves the smaller, so a stored 2160 is enough for
        // 1440 but a stored 1080 is not enough for 2160. The suffixes have to agree: 1440 and
        // 1440-30 do not replace each other in either direction.
        QTest::newRow("1080 for 2160") << true << "1080" << "2160" << true;
        QTest::newRow("2160 for 1440") << true << "2160" << "1440" << false;
        QTest::newRow("1440-30 for 1080-30") << true << "1440-30" << "1080-30" << false;
        QTest::newRow("1080-30 for 2160-30") << true << "1080-30" << "2160-30" << true;
        QTest::newRow("1440 for 1440-30") << true << "1440" << "1440-30" << true;
        QTest::newRow("1440-30 for 1440") << true << "1440-30" << "1440" << true;
        QTest::newRow("none for none") << true << "" << "" << false;
        // The rule is not symmetric. An entry without a variant satisfies a request for 1080,
        // whereas a stored 1080 does not satisfy a request for the default file.
        QTest::newRow("none for 1080") << true << "" << "1080" << false;
        QTest::newRow("1080 for none") << true << "1080" << "" << true;
        QTest::newRow("2160-30 for none") << true << "2160-30" << "" << true;
    }
    void needsDownload()
    {
        QFETCH(bool, cached);
        QFETCH(QString, cachedVariant);
        QFETCH(QString, desired);
        QFETCH(bool, needed);
        CacheFixture fixture;
        CacheManifest manifest;
        if (cached)
            fixture.storeLoop(manifest, "dunes", minute(0), 1, variantOf(cachedVariant));
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        QCOMPARE(cache->needsDownload("dunes", variantOf(desired)), needed);
    }

    void loopIds_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<bool>("valid");
        QTest::newRow("slug") << "ocean-calm_2" << true;
        // Letters and digits are judged by Unicode, not ASCII, so accents and an Arabic-Indic
        // digit are accepted; the rejected rows hold blanks, dots and slashes, or nothing.
        QTest::newRow("accented letters and digits") << "café-ñandú_٣" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << "ocean calm" << false;
        QTest::newRow("climbs out") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("dot") << "a.b" << false;
    }
    void loopIds()
    {
        QFETCH(QString, loopId);
        QFETCH(bool, valid);
        CacheFixture fixture;
        StubHttpServer server;
        const auto cache = fixture.make();
        const auto downloadError = cacheErrorOf(errorOf([&] { download(*cache, loopId, QUrl(server.baseUrl())); }));
        // A well-formed id that is not stored gives FileNotFound and a malformed one
        // InvalidLoopId, so the form is checked before the file is looked for.
        const auto playbackError = cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL(loopId)); }));
        QVERIFY(playbackError);
        QCOMPARE(playbackError->kind(), valid ? Kind::FileNotFound : Kind::InvalidLoopId);
        QCOMPARE(playbackError->loopId(), loopId);
        if (!valid) {
            QVERIFY(downloadError);
            QCOMPARE(downloadError->kind(), Kind::InvalidLoopId);
            // A malformed id is refused before a request goes out, even though the caller supplied
            // a complete address.
            QVERIFY(server.requests.isEmpty());
        }
    }

    void evictIgnoresHostileIds()
    {
        CacheFixture fixture;
        const auto cache = fixture.make();
        // The cache folder lies directly under the fixture's root, so "../x" with the .mp4 suffix
        // would name exactly this file. evict() has to leave it alone, and does so without
        // throwing.
        const QString outside = TestFiles::write(QDir(fixture.root.path()), "x.mp4", "not the cache's");
        cache->evict("../x");
        QVERIFY(QFile::exists(outside));
    }

    // A readable manifest that leaves stored videos out (empty, or saved before they arrived)
    // costs none of them: they are adopted with one log line, and only partial downloads in tmp
    // and unfinished manifest writes go. An entry whose file is gone is dropped.
    void startAdoptsUnlistedFilesAndEmptiesTmp_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty manifest") << QStringList();
        QTest::newRow("one of three listed") << QStringList({ "kept" });
    }
    void startAdoptsUnlistedFilesAndEmptiesTmp()
    {
        QFETCH(QStringList, listed);
        CacheFixture fixture;
        CacheManifest manifest;
        for (const char* id : { "kept", "dunes", "tide" })
            fixture.storeLoop(manifest, id, minute(0), 3, QStringLiteral("1080"));
        // keys() returns a list of its own, so entries can be removed from the map while the loop
        // runs. The files stay on disk, which makes them the unlisted ones.
        for (const QString& id : manifest.entries.keys())
            if (!listed.contains(id))
                manifest.entries.remove(id);
        // The opposite case: stored and listed like the others, then its file is taken away, so
        // that an entry without a file remains.
        fixture.storeLoop(manifest, "gone", minute(0));
        QFile::remove(fixture.cacheDir() + "/gone.mp4");
        fixture.writeManifest(manifest.toJson());
        TestFiles::write(QDir(fixture.cacheDir()), "notes.txt", "not a video");
        // The manifest's name with a random suffix is how an atomic write names its temporary
        // file. It has to go, while notes.txt, which belongs to nobody here, has to stay.
        TestFiles::write(QDir(fixture.cacheDir()), "cache-manifest.json.Xy12ab", "left by an interrupted write");
        // The temporary folder gets a nested folder and a hidden file besides the partial
        // download, because a clean-up that lists plain files alone would leave both.
        QDir().mkpath(fixture.tmpDir() + "/folder/inner");
        TestFiles::write(QDir(fixture.tmpDir()), "dunes.mp4.download", "partial");
        TestFiles::write(QDir(fixture.tmpDir()), ".hidden", "partial");
        TestFiles::write(QDir(fixture.tmpDir() + "/folder/inner"), "file", "x");

        std::unique_ptr<CacheManager> cache;
        {
            LogCapture log;
            cache = fixture.make();
            // One line in either row, although the empty manifest makes three files to adopt and
            // the other two.
            QCOMPARE(log.lines().filter("[CacheManager] adopted").size(), 1);
            QCOMPARE(log.lines().filter("[CacheManager] dropped 1 cache manifest entry without a stored file: gone").size(), 1);
        }
        QCOMPARE(fixture.cacheFiles(), QStringList({ "cache-manifest.json", "dunes.mp4", "kept.mp4", "notes.txt", "tide.mp4" }));
        QCOMPARE(cache->manifest().entries.keys(), QStringList({ "dunes", "kept", "tide" }));
        QVERIFY(!cache->isCached("gone"));
        // Read back from disk: the adoption was saved during the start and not just held in
        // memory.
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.keys(),
                 QStringList({ "dunes", "kept", "tide" }));
        // Adopted entries learn their version from the catalog; listed ones keep theirs.
        QCOMPARE(cache->manifest().entries.value("tide").version, CacheEntry::unknownVersion);
        // The entry kept its version 3 where the manifest listed it; where the file was adopted,
        // nothing on disk tells the version.
        QCOMPARE(cache->manifest().entries.value("kept").version, listed.contains("kept") ? 3 : CacheEntry::unknownVersion);
        QCOMPARE(QDir(fixture.tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        struct stat info {};
        // The emptied folder must exist again and be open to its owner alone, whatever the
        // process's umask.
        QCOMPARE(::stat(QFile::encodeName(fixture.tmpDir()).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);

        // The next start finds everything listed and says nothing.
        cache.reset();
        // Silence here proves that the first start saved its result; had it not, the same files
        // would be adopted again with another line.
        LogCapture quiet;
        cache = fixture.make();
        QCOMPARE(cache->manifest().entries.size(), 3);
        QVERIFY2(quiet.lines().filter("[CacheManager]").isEmpty(), qPrintable(quiet.lines().join('\n')));
    }

    // Something else than a file under a stored video's name, listed or not, can never play: the
    // start clears it with its entry in one line (a link or FIFO removed, a folder set aside with
    // what it holds, a link's target untouched), adopts nothing of it, and the loop downloads again.
    void unusableStoredFileIsClearedAtStart_data()
    {
        QTest::addColumn<SpecialFiles::Kind>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("outcome");
        for (const auto& [name, kind] : SpecialFiles::all()) {
            // A folder may hold things of the user's, so it is renamed; the other kinds hold no
            // content of their own and are removed. The closing bracket in the second text pins it
            // to the end of the log's parenthesis.
            const QString outcome = kind == SpecialFiles::Kind::folder ? "set aside as aurora.unreadable-" : "removed)";
            QTest::addRow("%s, listed", name) << kind << true << outcome;
            QTest::addRow("%s, unlisted", name) << kind << false << outcome;
        }
    }
    void unusableStoredFileIsClearedAtStart()
    {
        QFETCH(SpecialFiles::Kind, kind);
        QFETCH(bool, listed);
        QFETCH(QString, outcome);
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "kept", minute(0));
        fixture.storeLoop(manifest, "aurora", minute(1));
        // Just the entry goes; what lies under the video's name stays for the start to find.
        if (!listed)
            manifest.entries.remove("aurora");
        fixture.writeManifest(manifest.toJson());
        const QString stored = fixture.cacheDir() + "/aurora.mp4";
        QVERIFY(SpecialFiles::put(kind, stored));
        if (kind == SpecialFiles::Kind::folder)
            TestFiles::write(QDir(stored), "inner.txt", "the user's");

        std::unique_ptr<CacheManager> cache;
        {
            LogCapture log;
            cache = fixture.make();
            const QStringList lines = log.lines().filter("[CacheManager]");
            // One line in both rows. A listed video must not produce a second line about an entry
            // without a file, since its entry went together with what was cleared.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains("[CacheManager] cleared 1 stored video(s) that are not regular files; their "
                                            "loops download again when played: aurora.mp4 (" + outcome),
                     qPrintable(lines.first()));
        }
        QCOMPARE(cache->manifest().entries.keys(), QStringList({ "kept" }));
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.keys(),
                 QStringList({ "kept" }));
        // Both questions are needed: exists() follows a link and says no for a dangling one, and
        // isSymLink() still sees it.
        QVERIFY(!QFileInfo::exists(stored) && !QFileInfo(stored).isSymLink());
        // QDir::System makes the listing include FIFOs and broken links, which QDir leaves out
        // otherwise; anything of that sort set aside by mistake would be counted.
        const QStringList asides = QDir(fixture.cacheDir()).entryList({ "aurora.unreadable-*" }, QDir::AllEntries | QDir::System);
        QCOMPARE(asides.size(), kind == SpecialFiles::Kind::folder ? 1 : 0);
        if (!asides.isEmpty())
            QCOMPARE(readAll(fixture.cacheDir() + "/" + asides.first() + "/inner.txt"), QByteArray("the user's"));
        QVERIFY(cache->needsDownload("aurora", std::optional<QString>("1080")));

        StubHttpServer server;
        server.enqueue(200, "aurora again");
        // Set after the cache was made, which works because the fixture's link function is looked
        // up when a download asks for it. Without a direct address the download below takes this
        // route.
        fixture.links = [&](const QString& loopId, const auto&) { return QUrl(server.baseUrl() + "files/" + loopId); };
        download(*cache, "aurora", std::nullopt, QStringLiteral("1080"));
        // The new file takes the very path that was blocked, which shows that nothing was left in
        // the way.
        QCOMPARE(awaitTask(cache->playbackURL("aurora")), QUrl::fromLocalFile(stored));
        QCOMPARE(readAll(stored), QByteArray("aurora again"));

        // The next start finds everything in order and says nothing.
        cache.reset();
        LogCapture quiet;
        cache = fixture.make();
        QCOMPARE(cache->manifest().entries.keys(), QStringList({ "aurora", "kept" }));
        QVERIFY2(quiet.lines().filter("[CacheManager]").isEmpty(), qPrintable(quiet.lines().join('\n')));
    }

    // A link under a stored video's name is no file the cache stored, whatever it points to: at
    // start and at play only the link goes, in one line; what it points to is never adopted,
    // played or deleted.
    void linkGoesWithoutItsTarget_data()
    {
        QTest::addColumn<bool>("toFolder");
        QTest::addColumn<bool>("listed");
        QTest::newRow("to a folder") << true << false;
        QTest::newRow("to a file, unlisted") << false << false;
        QTest::newRow("to a file, listed") << false << true;
    }
    void linkGoesWithoutItsTarget()
    {
        QFETCH(bool, toFolder);
        QFETCH(bool, listed);
        CacheFixture fixture;
        QTemporaryDir elsewhere;
        const QString precious = TestFiles::write(QDir(elsewhere.path()), "precious.mp4", "the user's");
        const QString target = toFolder ? elsewhere.path() : precious;
        CacheManifest manifest;
        if (listed)
            fixture.storeLoop(manifest, "dunes", minute(0));
        fixture.writeManifest(manifest.toJson());
        const QString stored = fixture.cacheDir() + "/dunes.mp4";
        // For the listed row storeLoop() has just written a real file here, and a link cannot be
        // created over an existing name.
        QFile::remove(stored);
        QVERIFY(QFile::link(target, stored));
        // Announced before make(), since the message comes during the start. QTest fails the test
        // if an ignored message does not turn up, so this also asserts that the line is written.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cleared 1 stored video.*dunes.mp4 \\(removed\\)"));
        const auto cache = fixture.make();
        QVERIFY(!QFileInfo(stored).isSymLink());
        QCOMPARE(readAll(precious), QByteArray("the user's"));
        QVERIFY(!cache->isCached("dunes"));
        QVERIFY(!CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.contains("dunes"));

        // Put there while the cache runs, it is cleared at play.
        QVERIFY(QFile::link(target, stored));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cleared 1 stored video.*dunes.mp4 \\(removed\\)"));
        const auto error = cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL("dunes")); }));
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::FileNotFound);
        QVERIFY(!QFileInfo(stored).isSymLink());
        // Comparing the content, not just the existence, also rules out that something was written
        // through the link.
        QCOMPARE(readAll(precious), QByteArray("the user's"));
    }

    // A stored file replaced behind the cache's back by something that cannot play fails that
    // play, goes with its entry (one line, observers told), and the next play downloads it.
    void unusableStoredFileAtPlayIsCleared_data()
    {
        SpecialFiles::addRows();
    }
    void unusableStoredFileAtPlayIsCleared()
    {
        QFETCH(SpecialFiles::Kind, kind);
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "dunes", minute(0));
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        // Replaced after make(), so the tidying at start has already passed and playbackURL() is
        // the one to find it.
        QVERIFY(SpecialFiles::put(kind, cache->storedFilePath("dunes")));
        QSignalSpy changed(cache.get(), &CacheManager::cacheChanged);

        LogCapture log;
        const auto error = cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL("dunes")); }));
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::FileNotFound);
        QCOMPARE(log.lines().filter("[CacheManager] cleared 1 stored video(s)").size(), 1);
        // One signal for the loss as a whole, not one for the file and another for the entry.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!cache->isCached("dunes"));
        QVERIFY(cache->needsDownload("dunes", std::nullopt));
        QVERIFY(!QFileInfo::exists(cache->storedFilePath("dunes")));
        // Read from disk, so the entry was dropped there too and will not come back with the next
        // start.
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.size(), 0);
    }

    // Lines about many stored files name the first few and the count, however many there are.
    void manyFilesMakeShortLines()
    {
        CacheFixture fixture;
        CacheManifest manifest;
        // From 0 to 2499 the remainder 0 comes up 834 times, 1 and 2 come up 833 times each.
        // Remainder 1 puts a FIFO in the file's place, 2 deletes the file and keeps the entry, 0
        // keeps the file and drops the entry, so one start meets all three kinds of repair.
        for (int n = 0; n < 2500; ++n) {
            // Padding to four digits makes the order by name the order by number, so the first
            // three names in each line are predictable.
            const QString id = QStringLiteral("loop-%1").arg(n, 4, 10, QLatin1Char('0'));
            fixture.storeLoop(manifest, id, minute(0));
            if (n % 3 == 1)
                QVERIFY(SpecialFiles::put(SpecialFiles::Kind::fifo, fixture.cacheDir() + "/" + id + ".mp4"));
            else if (n % 3 == 2)
                QFile::remove(fixture.cacheDir() + "/" + id + ".mp4");
            else
                manifest.entries.remove(id);
        }
        fixture.writeManifest(manifest.toJson());
        LogCapture log;
        const auto cache = fixture.make();
        const QStringList lines = log.lines().filter("[CacheManager]");
        // One line for each kind of repair, each naming three and counting the rest: 833 - 3 = 830
        // and 834 - 3 = 831. They are compared in order, cleared, then dropped, then adopted.
        QCOMPARE(lines.size(), 3);
        const QStringList expected{ "cleared 833 stored video(s) that are not regular files; their loops download again when "
                                    "played: loop-0001.mp4 (removed), loop-0004.mp4 (removed), loop-0007.mp4 (removed) and "
                                    "830 more",
                                    "dropped 833 cache manifest entries without a stored file: loop-0002, loop-0005, "
                                    "loop-0008 and 830 more",
                                    "adopted 834 stored file(s) the cache manifest did not list: loop-0000, loop-0003, "
                                    "loop-0006 and 831 more" };
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(lines.at(i).endsWith(expected.at(i)), qPrintable(lines.at(i)));
        // Just the adopted files remain; the loops that were cleared or dropped have no entry
        // left.
        QCOMPARE(cache->manifest().entries.size(), 834);
    }

    // A manifest that cannot be read costs no stored video: it goes aside at once under a new
    // name, one line says so, and the files are listed again from the folder.
    void unreadableManifestAdoptsTheStoredFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder"); // a folder in the manifest's place
        CacheManifest good;
        good.entries.insert("good", { "good", "good.mp4", 9, minute(1), minute(1), 1, std::nullopt });
        QByteArray wrongType = good.toJson();
        // These edits rely on the exact text toJson() writes. If the text did not match, the
        // manifest would stay readable and the row would fail for want of a log line.
        wrongType.replace("\"fileSizeBytes\":9", "\"fileSizeBytes\":\"nine\"");
        QByteArray secondEntry = good.toJson();
        // The added entry lacks nearly all its fields while the one beside it is sound. One bad
        // entry makes the whole manifest count as unreadable.
        secondEntry.replace("{\"entries\":{", "{\"entries\":{\"broken\":{\"loopId\":\"broken\"},");
        const QByteArray whole = good.toJson();
        // Well-formed JSON, refused for its size alone: 9 MiB of padding against a limit of 8 MiB.
        QByteArray huge = "{\"entries\":{},\"padding\":\"" + QByteArray(9 * 1024 * 1024, 'p') + "\"}";
        // The length is given because the data starts with a zero byte, where a C string would
        // end: two escaped bytes and seven letters make 9.
        QTest::newRow("junk") << QByteArray("\x00\x01garbage", 9) << false;
        QTest::newRow("one field of the wrong type") << wrongType << false;
        QTest::newRow("one defective entry of two") << secondEntry << false;
        QTest::newRow("truncated") << whole.left(whole.size() / 2) << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("a folder in its place") << QByteArray() << true;
        QTest::newRow("over 8 MiB") << huge << false;
    }
    void unreadableManifestAdoptsTheStoredFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        CacheFixture fixture;
        CacheManifest manifest;
        // The manifest object is filled here but not written; what reaches the disk is the row's
        // bytes, so the two videos are known by their files alone.
        fixture.storeLoop(manifest, "good", minute(1));
        fixture.storeLoop(manifest, "broken", minute(2));
        // The blanks make this no valid loop id, so the file cannot become an entry, and it must
        // not be deleted either.
        TestFiles::write(QDir(fixture.cacheDir()), "not an id.mp4", "kept, not listed");
        const QString manifestPath = fixture.cacheDir() + "/cache-manifest.json";
        if (folder)
            QVERIFY(QDir().mkpath(manifestPath + "/inner"));
        else
            fixture.writeManifest(bytes);
        const QDateTime modified(QDate(2026, 3, 8), QTime(7, 30, 15), QTimeZone::utc());
        QFile good(fixture.cacheDir() + "/good.mp4");
        // An adopted entry takes its dates from the file's modification time, cut to whole
        // seconds: 7:30:15.250 on disk is expected as 7:30:15. setFileTime() needs the file to be
        // open.
        QVERIFY(good.open(QIODevice::ReadWrite) && good.setFileTime(modified.addMSecs(250), QFileDevice::FileModificationTime));
        good.close();

        std::unique_ptr<CacheManager> cache;
        {
            LogCapture log;
            cache = fixture.make();
            const QStringList lines = log.lines().filter("[CacheManager] cache manifest unreadable");
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains("set aside as cache-manifest.unreadable-"), qPrintable(lines.first()));
        }
        QVERIFY(cache->isCached("good"));
        QVERIFY(cache->isCached("broken"));
        QCOMPARE(cache->manifest().entries.size(), 2);
        const CacheEntry adopted = cache->manifest().entries.value("good");
        QCOMPARE(adopted.fileSizeBytes, QFileInfo(good).size());
        QCOMPARE(adopted.lastPlayedDate, modified);
        QCOMPARE(adopted.downloadDate, modified);
        // The file does not tell its variant, so none is recorded. An entry without a variant
        // satisfies a request for 2160, so adopted videos are not all fetched again.
        QCOMPARE(adopted.variant, std::nullopt);
        QVERIFY(!cache->needsDownload("good", std::optional<QString>("2160")));

        // Nothing deleted; the unreadable manifest kept aside, and a readable one in its place.
        const QStringList asides = QDir(fixture.cacheDir()).entryList({ "cache-manifest.unreadable-*" });
        QCOMPARE(asides.size(), 1);
        // The manifest is kept by renaming, so a folder comes back with its content and a file
        // byte for byte.
        if (folder)
            QVERIFY(QFileInfo(fixture.cacheDir() + "/" + asides.first() + "/inner").isDir());
        else
            QCOMPARE(readAll(fixture.cacheDir() + "/" + asides.first()), bytes);
        QVERIFY(QFile::exists(fixture.cacheDir() + "/not an id.mp4"));
        QCOMPARE(CacheManifest::fromJson(readAll(manifestPath))->entries.keys(), QStringList({ "broken", "good" }));

        // The next start reads what was adopted; the catalog then names the versions, and only
        // a loop that left it goes.
        cache.reset();
        cache = fixture.make();
        // Whole entries are compared: what was saved and read back is what the first start
        // adopted, dates included.
        QCOMPARE(cache->manifest().entries.value("good"), adopted);
        Loop listed;
        listed.id = "good";
        listed.version = 4;
        // The adopted entry has no known version, so the catalog's 4 is written into it; it is not
        // treated as out of date and removed. The other loop is missing from the list and goes.
        cache->reconcile({ listed });
        QVERIFY(cache->isCached("good"));
        QCOMPARE(cache->manifest().entries.value("good").version, 4);
        QVERIFY(!cache->isCached("broken"));
        QVERIFY(QFile::exists(cache->storedFilePath("good")));

        // A second damaged manifest goes aside beside the first, never over it.
        cache.reset();
        fixture.writeManifest("damaged again");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[CacheManager\\] cache manifest unreadable"));
        cache = fixture.make();
        // Two names now, so the name for setting aside differs from one time to the next.
        QCOMPARE(QDir(fixture.cacheDir()).entryList({ "cache-manifest.unreadable-*" }).size(), 2);
        QVERIFY(cache->isCached("good"));
    }

    // A disk that fills up at the first byte, mid-file or just short of the end keeps the
    // previous manifest, and says why.
    void fullDiskKeepsThePreviousManifest_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("at the first byte") << qint64(0);
        QTest::newRow("mid-file") << qint64(100);
        // The size of the manifest is not known yet when the table is built, so -1 is a marker
        // that the test replaces with that size less one.
        QTest::newRow("one byte short") << qint64(-1);
    }
    void fullDiskKeepsThePreviousManifest()
    {
        QFETCH(qint64, limit);
        CacheFixture fixture;
        CacheManifest manifest;
        for (const char* id : { "dunes", "tide", "ember" })
            fixture.storeLoop(manifest, id, minute(1));
        fixture.writeManifest(manifest.toJson());
        const QByteArray before = readAll(fixture.cacheDir() + "/cache-manifest.json");
        const auto cache = fixture.make();
        if (limit < 0)
            limit = before.size() - 1;

        LogCapture log;
        {
            // The size limit makes writes fail as on a full disk and ends with the scope. Both
            // plays must still succeed, since awaitTask() would throw otherwise: not being able to
            // save the time of a play is logged and does not stop the play.
            FileSizeLimit::Scoped full(limit);
            awaitTask(cache->playbackURL("dunes"));
            awaitTask(cache->playbackURL("tide"));
        }
        QCOMPARE(readAll(fixture.cacheDir() + "/cache-manifest.json"), before);
        // The failed write leaves no temporary file beside the manifest either.
        QCOMPARE(fixture.cacheFiles(), QStringList({ "cache-manifest.json", "dunes.mp4", "ember.mp4", "tide.mp4" }));
        QVERIFY2(log.contains("[CacheManager] cache manifest not saved: File too large"), qPrintable(log.lines().join('\n')));

        // Space again: the next save writes what memory holds.
        cache->evict("ember");
        const auto saved = CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"));
        QCOMPARE(saved->entries.keys(), QStringList({ "dunes", "tide" }));
        QCOMPARE(saved->entries.value("tide").lastPlayedDate, cache->manifest().entries.value("tide").lastPlayedDate);
    }

    void downloadStoresFileAndEntry_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("variant");
        QTest::newRow("direct URL, no variant") << true << "";
        QTest::newRow("download link, variant") << false << "1440-30";
        QTest::newRow("download link, default file") << false << "";
    }
    void downloadStoresFileAndEntry()
    {
        QFETCH(bool, direct);
        QFETCH(QString, variant);
        CacheFixture fixture;
        StubHttpServer server;
        const QByteArray body(200 * 1024, 'm');
        server.enqueue(200, body);
        fixture.links = [&](const QString& loopId, const auto&) { return QUrl(server.baseUrl() + "files/" + loopId); };
        const auto cache = fixture.make();
        QList<double> progress;
        // The value -1 marks a moment without an entry, so the list shows not just the progress
        // but also its disappearance.
        connect(cache.get(), &CacheManager::downloadProgressChanged, this,
                [&] { progress.append(cache->downloadProgress().value("dunes", -1)); });

        // The original name has a capital letter and the id does not. The file is stored under the
        // id, and the original name is just recorded in the entry.
        awaitTask(cache->download("dunes", "Dunes.mp4", 4, direct ? std::optional(QUrl(server.baseUrl() + "d")) : std::nullopt,
                                  variantOf(variant)));

        // A direct address asks for no download link. Otherwise there is one request, noted as
        // loop and variant, for example "dunes/1440-30".
        QCOMPARE(fixture.linkRequests, direct ? QStringList() : QStringList { "dunes/" + (variant.isEmpty() ? "default" : variant) });
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(readAll(fixture.cacheDir() + "/dunes.mp4"), body);
        // The transfer went through the temporary folder, and nothing of it stays there.
        QCOMPARE(QDir(fixture.tmpDir()).entryList(QDir::Files), QStringList());
        const CacheEntry entry = cache->manifest().entries.value("dunes");
        QCOMPARE(entry.loopId, QString("dunes"));
        QCOMPARE(entry.originalFilename, QString("Dunes.mp4"));
        QCOMPARE(entry.version, 4);
        QCOMPARE(entry.variant, variantOf(variant));
        QCOMPARE(entry.fileSizeBytes, body.size());
        QVERIFY(entry.lastPlayedDate.isValid() && entry.downloadDate >= entry.lastPlayedDate);
        // Progress ends at 1, then the entry goes and observers hear of it.
        QVERIFY(progress.contains(1.0));
        // The last signal comes after the entry was removed, so an observer that redraws on each
        // signal ends without a progress bar.
        QCOMPARE(progress.last(), -1.0);
        QVERIFY(cache->downloadProgress().isEmpty());
        // The file on disk holds the same record.
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.value("dunes").version, 4);
        const QUrl played = awaitTask(cache->playbackURL("dunes"));
        QCOMPARE(played, QUrl::fromLocalFile(fixture.cacheDir() + "/dunes.mp4"));
    }

    void simultaneousRequestsShareOneTransfer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("success") << 200;
        QTest::newRow("failure") << 503;
    }
    void simultaneousRequestsShareOneTransfer()
    {
        QFETCH(int, status);
        CacheFixture fixture;
        StubHttpServer server;
        server.enqueue(status, "shared body");
        // Holding the reply keeps the first transfer open, so the second request is certain to
        // come while it runs.
        server.hold();
        fixture.links = [&](const QString&, const auto& variant) { return QUrl(server.baseUrl() + variant.value_or("none")); };
        const auto cache = fixture.make();
        Outcome first, second;
        start(*cache, first, "dunes", std::nullopt, QStringLiteral("1080"));
        // Another variant of the same loop joins the running transfer all the same. The link was
        // asked for 1080, so that is what gets stored, and the caller who wanted 2160 has to ask
        // again.
        start(*cache, second, "dunes", std::nullopt, QStringLiteral("2160"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        // Released once the request has arrived at the server, so both callers are waiting by
        // then.
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(first.done && second.done, 20000);

        // Counted again at the end, because a second transfer might have started after the first
        // one finished.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(fixture.linkRequests, QStringList { "dunes/1080" });
        if (status == 200) {
            QVERIFY(!first.error && !second.error);
            QCOMPARE(cache->manifest().entries.value("dunes").variant, std::optional<QString>("1080"));
        } else {
            // The one failure reaches both callers, each with the server's status.
            QCOMPARE(cacheErrorOf(first.error)->statusCode(), status);
            QCOMPARE(cacheErrorOf(second.error)->statusCode(), status);
            QVERIFY(!cache->isCached("dunes"));
        }
        // The next request starts a new download.
        server.enqueue(200, "again");
        // The finished transfer must be forgotten after success and failure alike. After a success
        // the loop is already stored, and download() fetches it anyway; whether that is needed is
        // for needsDownload() to say.
        download(*cache, "dunes", QUrl(server.baseUrl()));
        QCOMPARE(server.requests.size(), 2);
    }

    void failedDownloadsStoreNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("statusCode"); // of downloadFailed; -1: another error
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "404" << 404 << "";
        QTest::newRow("cut off early") << "cutOff" << -1 << "";
        // An address that is turned down before any request reports DownloadFailed with status 0,
        // as no server answered. The rows with -1 expect an error of another type, which may be
        // checked by its message.
        QTest::newRow("file URL") << "fileURL" << 0 << "";
        QTest::newRow("plain http elsewhere") << "remoteHttp" << 0 << "";
        QTest::newRow("link to a file") << "fileLink" << -1 << "HTTP 0: Invalid URL in response";
        QTest::newRow("link to plain http elsewhere") << "remoteLink" << -1 << "HTTP 0: Invalid URL in response";
        QTest::newRow("link request fails") << "noLink" << -1 << "no download link in this test";
    }
    void failedDownloadsStoreNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, statusCode);
        QFETCH(QString, message);
        CacheFixture fixture;
        StubHttpServer server;
        const QString local = TestFiles::write(QDir(fixture.root.path()), "local.mp4", "a local file");
        // The direct address stays for the two rows that reach the server, and is replaced or
        // dropped in the others. The last row leaves the fixture's own link function in place,
        // which fails with the message in the table.
        std::optional<QUrl> direct = QUrl(server.baseUrl());
        if (kind == "404")
            server.enqueue(404, "not found");
        else if (kind == "cutOff")
            server.enqueue({ 200, QByteArray(256 * 1024, 'c'), {}, StubHttpServer::Delivery::CutOff, 64 * 1024 });
        else if (kind == "fileURL")
            direct = QUrl::fromLocalFile(local);
        else if (kind == "remoteHttp")
            direct = QUrl("http://example.com/dunes.mp4");
        else
            direct = std::nullopt;
        if (kind == "fileLink")
            fixture.links = [&](const auto&, const auto&) { return QUrl::fromLocalFile(local); };
        if (kind == "remoteLink")
            fixture.links = [&](const auto&, const auto&) { return QUrl("http://192.0.2.1/dunes.mp4"); };
        const auto cache = fixture.make();
        QList<double> progress;
        connect(cache.get(), &CacheManager::downloadProgressChanged, this,
                [&] { progress.append(cache->downloadProgress().value("dunes", -1)); });

        const std::exception_ptr error = errorOf([&] { download(*cache, "dunes", direct); });
        QVERIFY(error);
        const auto cacheError = cacheErrorOf(error);
        if (statusCode >= 0) {
            QVERIFY2(cacheError, qPrintable(messageOf(error)));
            QCOMPARE(cacheError->kind(), Kind::DownloadFailed);
            QCOMPARE(cacheError->statusCode(), statusCode);
        } else {
            QVERIFY(!cacheError);
            if (!message.isEmpty())
                QCOMPARE(messageOf(error), message);
        }
        QVERIFY(!cache->isCached("dunes"));
        // Not even a manifest: a start on an empty folder writes none, and neither does a failed
        // download.
        QCOMPARE(fixture.cacheFiles(), QStringList());
        QCOMPARE(QDir(fixture.tmpDir()).entryList(QDir::Files), QStringList());
        QVERIFY(cache->downloadProgress().isEmpty());
        // The other rows fail before any data arrives, so there may be no progress to look at;
        // here part of the file had come in.
        if (kind == "cutOff") // the progress it had published went with it
            QCOMPARE(progress.last(), -1.0);
        // Neither a refused address nor a missing link leads to a request.
        if (kind != "404" && kind != "cutOff")
            QVERIFY(server.requests.isEmpty());
    }

    // A download whose manifest save fails (a disk that fills up at the manifest, which is larger
    // than this download) is dropped with the disk's cause: the files and the manifest agree in
    // memory, on disk and after a relaunch, an older variant of the loop still plays, and nothing
    // plays from the new file.
    void manifestSaveFailingDropsTheDownload_data()
    {
        QTest::addColumn<bool>("olderVariant");
        QTest::newRow("a new loop") << false;
        QTest::newRow("over an older variant") << true;
    }
    void manifestSaveFailingDropsTheDownload()
    {
        QFETCH(bool, olderVariant);
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "tide", minute(0));
        if (olderVariant)
            fixture.storeLoop(manifest, "dunes", minute(1), 1, QStringLiteral("1080"));
        fixture.writeManifest(manifest.toJson());
        const QByteArray manifestBefore = readAll(fixture.cacheDir() + "/cache-manifest.json");
        // The files and the manifest as they stand now are what a failed download must give back,
        // so both are kept for comparison.
        const QStringList filesBefore = fixture.cacheFiles();
        StubHttpServer server;
        // Small on purpose: 64 bytes fit under the limit of half the manifest's size, so the video
        // itself is stored and the save of the manifest is the step that fails.
        const QByteArray body(64, 'n');
        server.enqueue(200, body);
        auto cache = fixture.make();
        const qsizetype entriesBefore = cache->manifest().entries.size();

        std::exception_ptr error;
        {
            FileSizeLimit::Scoped full(manifestBefore.size() / 2);
            error = errorOf([&] { download(*cache, "dunes", QUrl(server.baseUrl()), QStringLiteral("2160"), 2); });
        }
        QVERIFY(error);
        const std::optional<AtomicFile::WriteError> writeError = writeErrorOf(error);
        // The error names the disk as the cause, not the download; a CacheError would give no
        // value here and fail the check.
        QVERIFY2(writeError && writeError->isOutOfSpace(), qPrintable(messageOf(error)));
        QCOMPARE(writeError->cause(), QString("File too large"));
        QCOMPARE(cache->manifest().entries.size(), entriesBefore);
        QCOMPARE(cache->isCached("dunes"), olderVariant);
        // For a new loop this means that the file which had already arrived was removed again.
        QCOMPARE(fixture.cacheFiles(), filesBefore);
        QCOMPARE(readAll(fixture.cacheDir() + "/cache-manifest.json"), manifestBefore);
        QCOMPARE(QDir(fixture.tmpDir()).entryList(QDir::Files), QStringList());
        if (olderVariant) {
            // The older file has to be back, not just listed: its name is the same as the new
            // one's, so a store that simply overwrote it would have lost it.
            QCOMPARE(readAll(cache->storedFilePath("dunes")), QByteArray("video of dunes"));
            QCOMPARE(cache->manifest().entries.value("dunes").variant, std::optional<QString>("1080"));
            QCOMPARE(awaitTask(cache->playbackURL("dunes")), QUrl::fromLocalFile(cache->storedFilePath("dunes")));
        } else {
            QCOMPARE(cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL("dunes")); }))->kind(), Kind::FileNotFound);
        }

        // A relaunch finds the same: nothing to adopt, nothing to drop.
        cache.reset();
        LogCapture log;
        cache = fixture.make();
        // Silence means files and manifest agree. A video left without an entry would be adopted
        // here, and an entry left without a video would be dropped, each with a line.
        QVERIFY2(log.lines().filter("[CacheManager]").isEmpty(), qPrintable(log.lines().join('\n')));
        QCOMPARE(cache->isCached("dunes"), olderVariant);
        QCOMPARE(fixture.cacheFiles(), filesBefore);

        // With space back the download stores file and entry together.
        server.enqueue(200, body);
        // The same request as before succeeds now, so the failure left nothing behind that blocks
        // the loop.
        download(*cache, "dunes", QUrl(server.baseUrl()), QStringLiteral("2160"), 2);
        QCOMPARE(readAll(cache->storedFilePath("dunes")), body);
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.value("dunes").variant,
                 std::optional<QString>("2160"));
    }

    void unwritableTargetIsAFileSystemError_data()
    {
        QTest::addColumn<bool>("cacheIsAFile");
        QTest::addColumn<QString>("named"); // the path the error names, under the cache folder
        QTest::newRow("a folder where the file goes") << false << "/dunes.mp4";
        QTest::newRow("the cache folder a plain file") << true << "/cache-manifest.json";
    }
    void unwritableTargetIsAFileSystemError()
    {
        QFETCH(bool, cacheIsAFile);
        QFETCH(QString, named);
        CacheFixture fixture;
        StubHttpServer server;
        server.enqueue(200, "video");
        const auto cache = fixture.make();
        if (cacheIsAFile) {
            // Done after make(), so the cache started with a proper folder and finds a plain file
            // of the same name when it wants to store.
            QDir(fixture.cacheDir()).removeRecursively();
            TestFiles::write(QDir(fixture.root.path()), "cache", "not a folder");
        } else {
            // A folder that is not empty cannot be replaced by renaming a file onto it, and it
            // must survive the attempt.
            QDir().mkpath(fixture.cacheDir() + "/dunes.mp4/inside");
        }
        const std::exception_ptr error = errorOf([&] { download(*cache, "dunes", QUrl(server.baseUrl())); });
        QVERIFY(error);
        QVERIFY(!cacheErrorOf(error));
        // The message has to carry the path that could not be written. With the cache folder
        // turned into a file, that is the manifest's path and not the video's.
        QVERIFY2(messageOf(error).contains(fixture.cacheDir() + named), qPrintable(messageOf(error)));
        QVERIFY(!cache->isCached("dunes"));
        QCOMPARE(QDir(fixture.tmpDir()).entryList(QDir::Files), QStringList());
        if (!cacheIsAFile)
            QVERIFY(QFile::exists(fixture.cacheDir() + "/dunes.mp4/inside"));
    }

    // A store that fails after the file arrived leaves the older file and its entry in place,
    // so the loop still plays and can be downloaded again.
    void failedStoreKeepsTheOlderFile()
    {
        CacheFixture fixture;
        const QString otherVolume = QStringLiteral("/dev/shm");
        struct stat shm {}, cacheVolume {};
        // A rename works within one volume. With the temporary folder on another, the video
        // arrives completely and then cannot be moved into place, which is the failure wanted
        // here. The device numbers tell whether the two places really differ; where they do not,
        // the test is skipped.
        if (::stat(otherVolume.toUtf8().constData(), &shm) != 0
            || ::stat(QFile::encodeName(fixture.root.path()).constData(), &cacheVolume) != 0 || shm.st_dev == cacheVolume.st_dev)
            QSKIP("needs /dev/shm on a volume other than the temporary folder's, so that a rename fails");
        QTemporaryDir tmpElsewhere(otherVolume + "/tavro-test-XXXXXX");
        CacheManifest manifest;
        fixture.storeLoop(manifest, "dunes", minute(0), 1, QStringLiteral("1080"));
        fixture.writeManifest(manifest.toJson());
        StubHttpServer server;
        server.enqueue(200, "version two");
        // The downloads go to the other volume while the cache folder stays in the fixture.
        const auto cache = fixture.make(tmpElsewhere.path());

        const std::exception_ptr error = errorOf([&] { download(*cache, "dunes", QUrl(server.baseUrl()), QStringLiteral("2160"), 2); });
        QVERIFY(error && !cacheErrorOf(error));
        QCOMPARE(readAll(fixture.cacheDir() + "/dunes.mp4"), QByteArray("video of dunes"));
        // Still version 1, not the requested 2: the entry is not changed before the file is in
        // place.
        QCOMPARE(cache->manifest().entries.value("dunes").version, 1);
        QCOMPARE(awaitTask(cache->playbackURL("dunes")), QUrl::fromLocalFile(fixture.cacheDir() + "/dunes.mp4"));
        // The file that had arrived is removed from the temporary folder, although it could not be
        // stored.
        QCOMPARE(QDir(tmpElsewhere.path()).entryList(QDir::Files), QStringList());
    }

    void eviction_data()
    {
        QTest::addColumn<QStringList>("assignedToDisplays");
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<QString>("playedJustBefore");
        QTest::addColumn<QString>("downloaded");
        QTest::addColumn<QStringList>("evicted");
        QTest::addColumn<int>("countAfter");
        // Twenty loops are stored and the limit is 20, so one more pushes one out: 20 + 1 - 1 =
        // 20.
        QTest::newRow("oldest goes") << QStringList() << "" << "" << "new" << QStringList { "loop00" } << 20;
        QTest::newRow("shown and inherited loops are spared")
            << QStringList { "loop00" } << "loop01" << "" << "new" << QStringList { "loop02" } << 20;
        QTest::newRow("a play moves the oldest back") << QStringList() << "" << "loop00" << "new" << QStringList { "loop01" } << 20;
        // The loop being downloaded is counted as if it were new, although it replaces its own
        // file. One loop goes to make room and none is added, which leaves 20 - 1 = 19.
        QTest::newRow("a re-download counts itself")
            << QStringList() << "" << "" << "loop05" << QStringList { "loop00" } << 19;
        QStringList all;
        for (int n = 0; n < 20; ++n)
            all.append(QStringLiteral("loop%1").arg(n, 2, 10, QLatin1Char('0')));
        // Loops shown on a display are not evicted even for the limit's sake, so the count may
        // rise to 21.
        QTest::newRow("every loop shown") << all << "" << "" << "new" << QStringList() << 21;
    }
    void eviction()
    {
        QFETCH(QStringList, assignedToDisplays);
        QFETCH(QString, inherited);
        QFETCH(QString, playedJustBefore);
        QFETCH(QString, downloaded);
        QFETCH(QStringList, evicted);
        QFETCH(int, countAfter);
        CacheFixture fixture;
        CacheManifest manifest;
        // Played one minute apart, so loop00 is the oldest and the order of eviction is the order
        // of the names.
        for (int n = 0; n < 20; ++n)
            fixture.storeLoop(manifest, QStringLiteral("loop%1").arg(n, 2, 10, QLatin1Char('0')), minute(n));
        fixture.writeManifest(manifest.toJson());
        // Displays are numbered from 1, list positions from 0.
        for (int display = 0; display < assignedToDisplays.size(); ++display)
            fixture.assignments.set(DisplayAssignments::Assignment::loop(assignedToDisplays[display]), display + 1);
        if (!inherited.isEmpty())
            fixture.assignments.setForAll(DisplayAssignments::Assignment::loop(inherited), {});
        StubHttpServer server;
        server.enqueue(200, "new video");
        const auto cache = fixture.make();
        QSignalSpy changes(cache.get(), &CacheManager::cacheChanged);
        // The play stamps loop00 with the fixture's clock, which makes loop01 the oldest.
        if (!playedJustBefore.isEmpty())
            awaitTask(cache->playbackURL(playedJustBefore));

        download(*cache, downloaded, QUrl(server.baseUrl()), QStringLiteral("2160"));

        QCOMPARE(cache->manifest().entries.size(), countAfter);
        QVERIFY(cache->isCached(downloaded));
        // The loop runs over the loops stored at the beginning and checks entry and file together,
        // so neither may go without the other.
        for (const QString& loopId : manifest.entries.keys()) {
            QCOMPARE(cache->isCached(loopId), !evicted.contains(loopId));
            QCOMPARE(QFile::exists(cache->storedFilePath(loopId)), !evicted.contains(loopId));
        }
        // The play in one of the rows adds nothing to this count: stamping a time is saved but not
        // announced.
        QCOMPARE(changes.size(), evicted.size() + 1); // each eviction, then the store
    }

    void evictedByDownloadOnlyAfterArrival()
    {
        CacheFixture fixture;
        CacheManifest manifest;
        for (int n = 0; n < 20; ++n)
            fixture.storeLoop(manifest, QStringLiteral("loop%1").arg(n), minute(n));
        fixture.writeManifest(manifest.toJson());
        StubHttpServer server;
        // The server refuses, so no video arrives. With the limit already reached, a cache that
        // made room before the transfer would be down to 19 now.
        server.enqueue(500, "busy");
        const auto cache = fixture.make();
        QVERIFY(errorOf([&] { download(*cache, "new", QUrl(server.baseUrl())); }));
        QCOMPARE(cache->manifest().entries.size(), 20);
    }

    void playbackURL()
    {
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "dunes", minute(0));
        fixture.storeLoop(manifest, "gone", minute(0));
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();

        QCOMPARE(awaitTask(cache->playbackURL("dunes")), QUrl::fromLocalFile(fixture.cacheDir() + "/dunes.mp4"));
        const QDateTime stamped = cache->manifest().entries.value("dunes").lastPlayedDate;
        // The stamp comes from the fixture's clock, and it is on disk as soon as the play has
        // returned.
        QCOMPARE(stamped, fixture.clock);
        const auto saved = CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"));
        QCOMPARE(saved->entries.value("dunes").lastPlayedDate, stamped);

        // A file the manifest does not list never plays.
        TestFiles::write(QDir(fixture.cacheDir()), "unlisted.mp4", "arrived behind the cache's back");
        QCOMPARE(cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL("unlisted")); }))->kind(), Kind::FileNotFound);

        // Removed after the start, which would have dropped the entry itself. A file that is
        // merely missing fails the play but keeps its entry, unlike something unusable in its
        // place, which is cleared together with the entry.
        QFile::remove(fixture.cacheDir() + "/gone.mp4"); // behind the cache's back
        const auto error = cacheErrorOf(errorOf([&] { awaitTask(cache->playbackURL("gone")); }));
        QCOMPARE(error->kind(), Kind::FileNotFound);
        QCOMPARE(error->loopId(), QString("gone"));
        QVERIFY(cache->isCached("gone"));
    }

    void reconcile_data()
    {
        QTest::addColumn<qint64>("cachedVersion");
        QTest::addColumn<qint64>("catalogVersion"); // 0: not in the catalog
        QTest::addColumn<bool>("kept");
        // A QTest column takes values of exactly its own type, and qint64 is a long long, hence
        // the suffix.
        QTest::newRow("catalog version rose") << 2ll << 3ll << false;
        // Just a rise counts: a stored version above the catalog's is left alone.
        QTest::newRow("cached version newer") << 3ll << 2ll << true;
        QTest::newRow("same version") << 2ll << 2ll << true;
        QTest::newRow("left the catalog") << 2ll << 0ll << false;
    }
    // An entry that could not be decoded is unknown, not gone: its file stays.
    void reconcileSparesUnreadableEntries()
    {
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "playing", minute(0));
        fixture.storeLoop(manifest, "gone", minute(0));
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        // The catalog's list is empty, so both loops would go; the second argument names the ids
        // to spare, and the other one shows that the rest is still removed.
        cache->reconcile({}, { "playing" });
        QVERIFY(cache->isCached("playing"));
        QVERIFY(QFile::exists(cache->storedFilePath("playing")));
        QVERIFY(!cache->isCached("gone"));
    }

    void reconcile()
    {
        QFETCH(qint64, cachedVersion);
        QFETCH(qint64, catalogVersion);
        QFETCH(bool, kept);
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "dunes", minute(0), cachedVersion);
        fixture.storeLoop(manifest, "other", minute(0), 1);
        fixture.writeManifest(manifest.toJson());
        // Being on screen protects a loop from eviction but not from the catalog: a withdrawn or
        // outdated version goes even while it is assigned.
        fixture.assignments.setForAll(DisplayAssignments::Assignment::loop("dunes"), { 1 }); // on screen: no shelter
        const auto cache = fixture.make();

        QList<Loop> active;
        // The second loop stays in the catalog throughout, which shows that removing one leaves
        // its neighbours alone.
        Loop other;
        other.id = "other";
        active.append(other);
        if (catalogVersion > 0) {
            Loop dunes;
            dunes.id = "dunes";
            dunes.version = catalogVersion;
            active.append(dunes);
        }
        cache->reconcile(active);
        QCOMPARE(cache->isCached("dunes"), kept);
        QCOMPARE(QFile::exists(cache->storedFilePath("dunes")), kept);
        QVERIFY(cache->isCached("other"));
        QCOMPARE(CacheManifest::fromJson(readAll(fixture.cacheDir() + "/cache-manifest.json"))->entries.contains("dunes"), kept);

        // An empty catalog removes every stored loop, and the manifest file stays behind with no
        // entries.
        cache->reconcile({});
        QVERIFY(cache->manifest().entries.isEmpty());
        QCOMPARE(fixture.cacheFiles(), QStringList { "cache-manifest.json" });
    }
};

// No windows are involved, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_CacheManager)
#include "tst_CacheManager.moc"
