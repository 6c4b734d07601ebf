// The user's own videos in a temporary data folder: listing, stable ids, imports with free
// names and upright thumbnails, failed copies that change nothing, imports killed mid-copy that
// leave nothing behind, removal.
#include "catalog/UserVideoLibrary.h"
#include "platform/core/AppPaths.h"
#include "support/AwaitTask.h"
#include "support/KilledImport.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

// Keeps the library's order, so a comparison with a fixed list checks the sorting too; tests that
// don't care about order sort the result or look names up in it.
QStringList filenames(const UserVideoLibrary& library)
{
    QStringList names;
    for (const UserVideo& video : library.videos())
        names.append(video.filename);
    return names;
}

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are included, so a leftover under a dotted name would show up as well. The
// thumbnails folder counts as an entry too.
QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// QFile::copy refuses to overwrite, so an earlier file of that name goes first. A failed QVERIFY
// marks the test as failed but returns from this helper alone; the calling test runs on.
void copyInto(const QString& source, const QString& folder, const QString& name)
{
    QFile::remove(QDir(folder).filePath(name));
    QVERIFY(QFile::copy(source, QDir(folder).filePath(name)));
}

// The limits are wide because video and JPEG compression shift colours. No colour passes both
// tests, and a mixture such as red 200 with blue 200 passes neither.
bool reddish(const QColor& c) { return c.red() > 150 && c.blue() < 100; }
bool bluish(const QColor& c) { return c.blue() > 150 && c.red() < 100; }

} // namespace

// The tests share one clip, made once, and one folder, emptied before each of them. A library
// lists the folder when it is constructed, so a test puts its files there first; a second library
// on the same folder plays the part of the next launch.
class TestUserVideoLibrary : public QObject
{
    Q_OBJECT

    QString m_clip;
    QString m_videosDir;

private slots:
    void initTestCase()
    {
        // Has to come before the first AppPaths call: init() deletes the user-videos folder with
        // all its contents, and test mode is what points QStandardPaths away from the user's real
        // data.
        QStandardPaths::setTestModeEnabled(true);
        m_clip = TestMedia::testPattern(320, 180, 30, 2.0);
        QVERIFY2(!m_clip.isEmpty(), "ffmpeg (scripts/setup installs it) could not make the test clip");
    }

    // A library gone at a test's end may leave thumbnails still being written on the pool; the
    // next test's fresh folder must not race them.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void init()
    {
        // The first call finds the path to delete; the second, after the deletion, provides the
        // folder again for the tests to copy into.
        m_videosDir = AppPaths::subdirectory("user-videos");
        QVERIFY(QDir(m_videosDir).removeRecursively());
        m_videosDir = AppPaths::subdirectory("user-videos");
    }

    void stableIdFollowsTheName()
    {
        const QUuid id = UserVideoLibrary::stableID("clip.mp4");
        QCOMPARE(UserVideoLibrary::stableID("clip.mp4"), id);
        QVERIFY(UserVideoLibrary::stableID("clip-1.mp4") != id);
        QVERIFY(UserVideoLibrary::stableID("Clip.mp4") != id);
        // The id reports itself as random (version 4) although it is computed from the name.
        QCOMPARE(id.version(), QUuid::Random);
        QCOMPARE(id.variant(), QUuid::DCE);
        // The first 16 bytes of SHA-256("clip.mp4") with the version and variant bits set.
        const QByteArray digest = QCryptographicHash::hash("clip.mp4", QCryptographicHash::Sha256);
        const QByteArray bytes = id.toRfc4122();
        QCOMPARE(bytes.left(6), digest.left(6));
        // The low half of byte 6 comes from the digest, the high half is the version: a digest
        // byte of 0xA7 would give 0x07 | 0x40 = 0x47. Byte 8 carries the variant bits, which the
        // variant check above covers.
        QCOMPARE(quint8(bytes[6]), quint8((quint8(digest[6]) & 0x0F) | 0x40));
        QCOMPARE(bytes.mid(9, 7), digest.mid(9, 7));

        UserVideo video;
        video.id = id;
        QCOMPARE(video.idText(), id.toString(QUuid::WithoutBraces).toUpper());
    }

    void listsOnlyVisibleVideos()
    {
        // All of these hold the same working clip, so the name alone decides: capitals in the
        // extension are accepted, while a leading dot or another extension is not.
        for (const char* name : { "a.mp4", "CLIP.MP4", "b.m4v", "c.mov", ".hidden.mp4", "notes.txt", "d.mkv" })
            copyInto(m_clip, m_videosDir, name);
        QVERIFY(QDir(m_videosDir).mkpath("sub"));
        QVERIFY(QDir(m_videosDir).mkpath("thumbnails"));
        copyInto(m_clip, m_videosDir + "/sub", "inner.mp4");
        copyInto(m_clip, m_videosDir + "/thumbnails", "e.mp4");

        UserVideoLibrary library;
        QStringList listed = filenames(library);
        // The order is not the point here. The sort goes by character code, which puts "CLIP.MP4"
        // before the small letters.
        listed.sort();
        QCOMPARE(listed, QStringList({ "CLIP.MP4", "a.mp4", "b.m4v", "c.mov" }));
        for (const UserVideo& video : library.videos()) {
            QCOMPARE(video.id, UserVideoLibrary::stableID(video.filename));
            QCOMPARE(video.fileURL, QUrl::fromLocalFile(QDir(m_videosDir).filePath(video.filename)));
            QVERIFY(video.dateAdded.isValid());
        }
        // Missing thumbnails are made in the background.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(library.videos().begin(), library.videos().end(),
                                             [](const UserVideo& v) { return v.thumbnailURL.has_value(); }),
                                 30000);
        // The thumbnail's name drops the video's extension and keeps its case.
        QVERIFY(QFile::exists(m_videosDir + "/thumbnails/CLIP.jpg"));
    }

    // A FIFO, a link to /dev/zero or a folder under a video's name is no video: never listed, and
    // named in one short line. The FIFO and the folder stay where they are (the folder is the
    // user's); a link goes, never what it points to.
    void specialFilesUnderAVideoNameAreSkipped_data()
    {
        SpecialFiles::addRows();
    }
    void specialFilesUnderAVideoNameAreSkipped()
    {
        QFETCH(SpecialFiles::Kind, kind);
        copyInto(m_clip, m_videosDir, "a.mp4");
        QStringList special;
        // Gives z00.mp4, z01.MOV, z02.mp4 and so on to z11.MOV. The padding to two digits makes
        // the order by name that of the numbers, which the log line below relies on; both
        // extensions occur among the names it spells out.
        for (int n = 0; n < 12; ++n)
            special.append(QStringLiteral("z%1.%2").arg(n, 2, 10, QLatin1Char('0')).arg(n % 2 ? "MOV" : "mp4"));
        for (const QString& name : special)
            QVERIFY(SpecialFiles::put(kind, QDir(m_videosDir).filePath(name)));

        // Capturing has to start before the library exists, as the line is logged while it is
        // constructed.
        LogCapture log;
        UserVideoLibrary library;
        QCOMPARE(filenames(library), QStringList({ "a.mp4" }));
        const QStringList lines = log.lines().filter("[UserVideoLibrary]");
        QCOMPARE(lines.size(), 1);
        const bool link = kind == SpecialFiles::Kind::zeroLink;
        const QString named = link ? QStringLiteral("%1 (link removed)") : QStringLiteral("%1");
        // The line spells out the first three names and counts the rest: 12 - 3 = 9. Just its end
        // is compared, so whatever the log puts in front does not matter.
        QVERIFY2(lines.first().endsWith("[UserVideoLibrary] skipped 12 video name(s) that hold no regular file: "
                                        + QStringList{named.arg("z00.mp4"), named.arg("z01.MOV"), named.arg("z02.mp4")}.join(", ")
                                        + " and 9 more"),
                 qPrintable(lines.first()));
        // The expected value is !link: a FIFO or a folder must still be there, a link must be
        // gone. isSymLink() looks at the link itself, exists() at what it points to.
        for (const QString& name : special)
            QCOMPARE(QFileInfo(QDir(m_videosDir).filePath(name)).isSymLink() || QFileInfo::exists(QDir(m_videosDir).filePath(name)), !link);
        // Waiting for the real video's thumbnail first gives the check below something to find:
        // a.jpg and no picture for any of the special names.
        QTRY_VERIFY_WITH_TIMEOUT(library.videos().first().thumbnailURL.has_value(), 30000);
        QCOMPARE(QDir(m_videosDir + "/thumbnails").entryList(QDir::Files), QStringList({ "a.jpg" }));
    }

    // A link to a video elsewhere is not the user's import: not listed, the link removed, the
    // video it names untouched byte for byte.
    void linkToAVideoIsNotAdopted()
    {
        QTemporaryDir elsewhere;
        copyInto(m_clip, elsewhere.path(), "precious.mp4");
        const QString precious = QDir(elsewhere.path()).filePath("precious.mp4");
        const QByteArray before = readAll(precious);
        const QString link = QDir(m_videosDir).filePath("linked.mp4");
        // The first argument is the existing video, the second the name of the new link.
        QVERIFY(QFile::link(precious, link));

        LogCapture log;
        UserVideoLibrary library;
        QCOMPARE(filenames(library), QStringList());
        QCOMPARE(log.lines().filter("[UserVideoLibrary] skipped 1 video name(s) that hold no regular file: linked.mp4 (link removed)").size(), 1);
        // Asks about the link itself; whether its target still exists is settled by the comparison
        // of bytes that follows.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(readAll(precious), before);
    }

    // Newest first by the files' birth times; a video that yields no frame is listed without a
    // thumbnail, and the next library tries again.
    void ordersByCreationAndRetriesThumbnails()
    {
        copyInto(m_clip, m_videosDir, "old.mp4");
        // The pauses keep the files' birth times apart; with equal times their order would be
        // undecided.
        QTest::qWait(20);
        TestFiles::write(QDir(m_videosDir), "broken.mp4", "not a video at all");
        QTest::qWait(20);
        copyInto(m_clip, m_videosDir, "new.mp4");

        UserVideoLibrary library;
        // Not every file system records birth times, and Qt then returns an invalid one; the order
        // is checked just where they exist.
        const bool birthTimes = QFileInfo(m_videosDir + "/old.mp4").birthTime().isValid();
        if (birthTimes)
            QCOMPARE(filenames(library), QStringList({ "new.mp4", "broken.mp4", "old.mp4" }));
        // Three videos give two pictures, since broken.mp4 yields none.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_videosDir + "/thumbnails").entryList(QDir::Files).size(), 2, 30000);
        // The picture can be on disk before the library has taken note of it, so its URL is waited
        // for separately. Videos are looked up by name because their position depends on the birth
        // times.
        QTRY_VERIFY_WITH_TIMEOUT(library.videos().at(filenames(library).indexOf("new.mp4")).thumbnailURL.has_value(), 10000);
        QVERIFY(!library.videos().at(filenames(library).indexOf("broken.mp4")).thumbnailURL);

        // A working video under the broken name: the next launch makes its thumbnail.
        copyInto(m_clip, m_videosDir, "broken.mp4");
        UserVideoLibrary relaunched;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_videosDir + "/thumbnails/broken.jpg"), 30000);
    }

    void importsUnderAFreeName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free name") << QStringList() << "clip.mov" << "clip.mov";
        // The lowest free number is taken: clip.mov and clip-1.mov exist, so the import becomes
        // clip-2.mov.
        QTest::newRow("taken twice") << QStringList { "clip.mov", "clip-1.mov" } << "clip.mov" << "clip-2.mov";
        QTest::newRow("case kept") << QStringList { "Clip.MOV" } << "Clip.MOV" << "Clip-1.MOV";
        // Needs a file system that tells capitals from small letters, where both names can stand
        // side by side.
        QTest::newRow("other case is another name") << QStringList { "clip.mov" } << "Clip.MOV" << "Clip.MOV";
        // The number goes before the last extension: "my.clip" + "-1" + ".mp4".
        QTest::newRow("dots in the base name") << QStringList { "my.clip.mp4" } << "my.clip.mp4" << "my.clip-1.mp4";
    }

    void importsUnderAFreeName()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, imported);
        QFETCH(QString, expected);

        for (const QString& name : present)
            copyInto(m_clip, m_videosDir, name);
        QTemporaryDir source;
        copyInto(m_clip, source.path(), imported);
        // Made after the files already present, so that it knows them, and before the spy, which
        // therefore counts from here on.
        UserVideoLibrary library;
        QSignalSpy changes(&library, &UserVideoLibrary::videosChanged);

        const std::optional<UserVideo> video = awaitTask(library.importVideo(QUrl::fromLocalFile(source.filePath(imported))));
        QVERIFY(video);
        QCOMPARE(video->filename, expected);
        QCOMPARE(video->id, UserVideoLibrary::stableID(expected));
        // The newest video comes first, so the import heads the list whatever was there before.
        QCOMPARE(library.videos().first(), *video);
        // The exact number is left open: thumbnails being made for the videos already present may
        // signal as well.
        QVERIFY(changes.size() >= 1);
        QFile copy(QDir(m_videosDir).filePath(expected));
        QFile original(m_clip);
        QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original.readAll());
        QVERIFY(qAbs(video->dateAdded.secsTo(QDateTime::currentDateTime())) < 60);

        // The thumbnail: a JPEG of the frame at 1 s, fitted in 480 × 270.
        QVERIFY(video->thumbnailURL);
        QImageReader reader(video->thumbnailURL->toLocalFile());
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // 320 × 180 already fits in the box, and a smaller frame is not enlarged.
        QCOMPARE(reader.size(), QSize(320, 180));
        QCOMPARE(video->thumbnailURL->toLocalFile(),
                 QDir(m_videosDir + "/thumbnails").filePath(QFileInfo(expected).completeBaseName() + ".jpg"));

        // A new library lists it with the same id.
        UserVideoLibrary relaunched;
        // Looked up by name, as this check is about the id and not about the position.
        const qsizetype index = filenames(relaunched).indexOf(expected);
        QVERIFY(index >= 0);
        QCOMPARE(relaunched.videos().at(index).id, video->id);
    }

    void largeVideoThumbnailFitsTheBox()
    {
        const QString large = TestMedia::testPattern(1280, 720, 30, 2.0);
        UserVideoLibrary library;
        const std::optional<UserVideo> video = awaitTask(library.importVideo(QUrl::fromLocalFile(large)));
        QVERIFY(video && video->thumbnailURL);
        // The frame is scaled by 480 / 1280 = 270 / 720 = 0.375, so it fills the box exactly and
        // keeps its proportions.
        QCOMPARE(QImageReader(video->thumbnailURL->toLocalFile()).size(), QSize(480, 270));
    }

    void rotatedClipGivesAnUprightThumbnail()
    {
        const QString rotated = TestMedia::leftRedRightBlue(90, 160, 90);
        QVERIFY(!rotated.isEmpty());
        UserVideoLibrary library;
        const std::optional<UserVideo> video = awaitTask(library.importVideo(QUrl::fromLocalFile(rotated)));
        QVERIFY(video && video->thumbnailURL);
        const QImage thumbnail(video->thumbnailURL->toLocalFile());
        // Higher than wide, and small enough to stay unscaled in the 480 × 270 box.
        QCOMPARE(thumbnail.size(), QSize(90, 160));
        // Turned a quarter: the halves lie above each other.
        const QColor top = thumbnail.pixelColor(45, 20);
        // Both samples lie on the middle column, 20 rows from the upper and the lower edge, so
        // each is well inside its half of 80 rows. Either order of the colours passes; the
        // direction of the turn is not what is tested.
        const QColor bottom = thumbnail.pixelColor(45, 140);
        QVERIFY2((reddish(top) && bluish(bottom)) || (bluish(top) && reddish(bottom)),
                 qPrintable(top.name() + " " + bottom.name()));
    }

    // Both names are taken before either copy starts.
    void twoQuickImportsOfOneName()
    {
        // Two files of one name need a folder each.
        QTemporaryDir first;
        QTemporaryDir second;
        copyInto(m_clip, first.path(), "clip.mp4");
        copyInto(m_clip, second.path(), "clip.mp4");
        UserVideoLibrary library;
        std::optional<UserVideo> a;
        std::optional<UserVideo> b;
        int done = 0;
        // The path is taken by value so that it lives in the coroutine, while library, done and
        // the result are references to locals of this test, which have to outlive both imports.
        // done counts finished imports, failed ones too; success is checked afterwards.
        auto run = [&](QString path, std::optional<UserVideo>& into) -> QCoro::Task<> {
            into = co_await library.importVideo(QUrl::fromLocalFile(path));
            ++done;
        };
        // A QCoro task starts at once and goes on when its Task object is dropped, so the second
        // import begins while the first may still be copying.
        run(first.filePath("clip.mp4"), a);
        run(second.filePath("clip.mp4"), b);
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 30000);
        QVERIFY(a && b);
        // Compared as a set: which of the two gets the plain name is left open.
        QCOMPARE(QSet<QString>({ a->filename, b->filename }), QSet<QString>({ "clip.mp4", "clip-1.mp4" }));
        QCOMPARE(library.videos().size(), 2);
    }

    void failedCopyChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("source removed after the pick") << "source-removed";
        QTest::newRow("source is a folder") << "source-folder";
        QTest::newRow("videos folder replaced by a file") << "folder-occupied";
    }

    void failedCopyChangesNothing()
    {
        QFETCH(QString, fault);
        copyInto(m_clip, m_videosDir, "kept.mp4");
        UserVideoLibrary library;
        // A thumbnail arriving later would change the list and emit videosChanged, which would
        // spoil the comparison with the state before and the count of zero signals.
        QTRY_VERIFY_WITH_TIMEOUT(library.videos().first().thumbnailURL.has_value(), 30000);
        const QList<UserVideo> before = library.videos();

        QTemporaryDir source;
        QString path = source.filePath("clip.mp4");
        // Here clip.mp4 is itself a folder. For "source-removed" the file is made and then
        // deleted, so the path names nothing by the time of the import.
        if (fault == "source-folder")
            QVERIFY(QDir().mkpath(path));
        else
            copyInto(m_clip, source.path(), "clip.mp4");
        if (fault == "source-removed")
            QVERIFY(QFile::remove(path));
        QString occupied;
        // The library has already listed the folder when it is moved aside and a plain file takes
        // its name, so the copy has nowhere to go.
        if (fault == "folder-occupied") {
            occupied = m_videosDir + ".moved";
            QVERIFY(QDir().rename(m_videosDir, occupied));
            QVERIFY(!TestFiles::write(QDir(AppPaths::appSupportDirectory()), "user-videos", "in the way").isEmpty());
        }
        const QStringList entriesBefore = fault == "folder-occupied" ? QStringList() : folderEntries(m_videosDir);

        LogCapture log;
        QSignalSpy changes(&library, &UserVideoLibrary::videosChanged);
        const std::optional<UserVideo> video = awaitTask(library.importVideo(QUrl::fromLocalFile(path)));
        QVERIFY(!video);
        QCOMPARE(library.videos(), before);
        QCOMPARE(changes.size(), 0);
        QVERIFY2(log.contains("[UserVideoLibrary] copy failed: "), qPrintable(log.lines().join('\n')));
        // Takes the file away and moves the real folder back, so that the next init() finds a
        // folder to empty.
        if (fault == "folder-occupied") {
            QVERIFY(QFile::remove(m_videosDir));
            QVERIFY(QDir().rename(occupied, m_videosDir));
        } else {
            // Hidden names are compared too, so a partial copy left behind would be noticed.
            QCOMPARE(folderEntries(m_videosDir), entriesBefore);
        }
    }

    // An import killed mid-copy (here by SIGKILL once its copy passed 2 MiB) shows nothing then or
    // at the next start; the next start removes its partial copy, and the empty file older
    // versions left under the video's name, with one log line. Other files stay.
    void importKilledMidCopyLeavesNothing()
    {
        copyInto(m_clip, m_videosDir, "kept.mp4");
        QVERIFY(!TestFiles::write(QDir(m_videosDir), "notes.txt", "the user's").isEmpty());
        // "backup" has six characters, just like the ending of a partial copy, but in small
        // letters only; the start must tell the two apart.
        QVERIFY(!TestFiles::write(QDir(m_videosDir), "kept.mp4.backup", "not a partial copy").isEmpty());
        QTemporaryDir source;
        const QString big = source.filePath("big.mp4");
        QFile bigFile(big);
        // Four times the size at which the import is killed, so the kill comes after a quarter of
        // the copy, well before its end.
        QVERIFY(bigFile.open(QIODevice::WriteOnly) && bigFile.write(QByteArray(4 * KilledImport::killedAfterBytes, 'v')) > 0);
        // Closing writes out what is still buffered; the import runs in another process and has to
        // find the whole file.
        bigFile.close();

        // The import runs in a child process, for which main() below has its own branch; the
        // result compared here is the signal that ended it.
        QCOMPARE(KilledImport::run(big), SIGKILL);
        // Killed mid-copy: a partial copy beside, nothing under the video's name.
        QStringList partial = QDir(m_videosDir).entryList({ "big.mp4.??????" }, QDir::Files);
        QCOMPARE(partial.size(), 1);
        QCOMPARE(QFileInfo(m_videosDir + "/" + partial.first()).size(), KilledImport::killedAfterBytes);
        // mkstemp's six characters may by chance be small letters only, a word the start leaves
        // alone ("clip.mp4.backup"); this one is given a capital.
        if (partial.first() == partial.first().toLower()) {
            // Replaces the last character: an ending "abcdef" becomes "abcdeZ". The list is
            // updated as well, since the log line expected below names this file.
            QVERIFY(QFile::rename(m_videosDir + "/" + partial.first(), m_videosDir + "/" + partial.first().chopped(1) + "Z"));
            partial[0] = partial.first().chopped(1) + "Z";
        }
        QVERIFY(!QFile::exists(m_videosDir + "/big.mp4"));
        // What older versions left as well: the name taken by an empty file.
        QVERIFY(!TestFiles::write(QDir(m_videosDir), "BIG.mp4", "").isEmpty());

        LogCapture log;
        UserVideoLibrary library;
        QCOMPARE(filenames(library), QStringList({ "kept.mp4" }));
        // Both leftovers share one line, the empty file first.
        QCOMPARE(log.lines().filter("[UserVideoLibrary] removed what interrupted imports left: BIG.mp4, " + partial.first()).size(), 1);
        // The thumbnail of kept.mp4 lies inside the thumbnails folder, so this list is the same
        // whether or not it has been written yet.
        QCOMPARE(folderEntries(m_videosDir), QStringList({ "kept.mp4", "kept.mp4.backup", "notes.txt", "thumbnails" }));
    }

    // A thumbnail that cannot be written is no thumbnail.
    void unwritableThumbnailGivesNone()
    {
        // A folder occupies the name the thumbnail would get, so no file can be written there,
        // whatever the permissions.
        QVERIFY(QDir().mkpath(m_videosDir + "/thumbnails/clip.jpg"));
        QTemporaryDir source;
        copyInto(m_clip, source.path(), "clip.mp4");
        UserVideoLibrary library;
        const std::optional<UserVideo> video = awaitTask(library.importVideo(QUrl::fromLocalFile(source.filePath("clip.mp4"))));
        // The import itself still succeeds; a missing picture does not undo the copy.
        QVERIFY(video);
        QVERIFY(!video->thumbnailURL);
    }

    void sameFileTwice()
    {
        UserVideoLibrary library;
        const QUrl source = QUrl::fromLocalFile(m_clip);
        const std::optional<UserVideo> first = awaitTask(library.importVideo(source));
        // Starts after the first import has finished, so here the name is taken by a complete file
        // and not by a copy still under way.
        const std::optional<UserVideo> second = awaitTask(library.importVideo(source));
        QVERIFY(first && second);
        const QString name = QFileInfo(m_clip).fileName();
        QCOMPARE(first->filename, name);
        QCOMPARE(second->filename, QFileInfo(m_clip).completeBaseName() + "-1.mp4");
        QCOMPARE(filenames(library), QStringList({ second->filename, first->filename }));
    }

    // clip.mov shares clip.jpg with clip.mp4: removing one takes the picture from both.
    void removeDeletesVideoAndThumbnail()
    {
        copyInto(m_clip, m_videosDir, "clip.mp4");
        copyInto(m_clip, m_videosDir, "clip.mov");
        copyInto(m_clip, m_videosDir, "other.mp4");
        UserVideoLibrary library;
        // Three videos, two pictures: clip.jpg for both clips and other.jpg.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_videosDir + "/thumbnails").entryList(QDir::Files).size(), 2, 30000);
        // All three must have their thumbnail before the spy is attached, or a late one would add
        // to the single signal expected from the removal.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(library.videos().begin(), library.videos().end(),
                                             [](const UserVideo& v) { return v.thumbnailURL.has_value(); }),
                                 30000);
        // A copy, since the library drops its own entry on removal and this one is passed in a
        // second time below.
        const UserVideo removed = library.videos().at(filenames(library).indexOf("clip.mp4"));
        const QStringList orderBefore = filenames(library);
        QSignalSpy changes(&library, &UserVideoLibrary::videosChanged);
        library.removeVideo(removed);
        // Checked without waiting: the signal is emitted before removeVideo returns.
        QCOMPARE(changes.size(), 1);
        QStringList expected = orderBefore;
        expected.removeAll("clip.mp4");
        QCOMPARE(filenames(library), expected);
        QVERIFY(!QFile::exists(m_videosDir + "/clip.mp4"));
        QVERIFY(!QFile::exists(m_videosDir + "/thumbnails/clip.jpg"));
        QVERIFY(QFile::exists(m_videosDir + "/clip.mov"));

        // Removing what is already gone only drops the entry.
        library.removeVideo(removed);
        QCOMPARE(filenames(library), expected);
    }
};

// Written out instead of a QTEST macro because this program is also the child that KilledImport
// starts. That case has to be settled before the application and the tests are set up. The
// optional itself is tested, not its number, so a child's exit code of 0 still ends the run here.
int main(int argc, char* argv[])
{
    if (const std::optional<int> childExit = KilledImport::runIfAsked(argc, argv, true))
        return *childExit;
    QCoreApplication app(argc, argv);
    TestUserVideoLibrary test;
    // Done by Qt's own test mains as well; it records where the source lies for QFINDTESTDATA.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_UserVideoLibrary.moc"
