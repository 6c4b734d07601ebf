/*
 * Checks which frame rates need a cap and how long a cached answer stays valid. The rate tests
 * pass generated clips through MediaInspector to needsCap(). The cache tests store an answer
 * together with the file's identity, then change or remove the file and look the path up again. A
 * lookup takes only the path, so the cache itself has to notice that the file on disk is no longer
 * the one the answer was stored for.
 */
#include "engine/FrameRateCapCache.h"
#include "platform/media/MediaInspector.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QtTest>

// The slots share one temporary directory and no init() empties it, so each test uses file names
// of its own, and "missing.mp4" and "other.mp4" must never be created.
class tst_FrameRateCapCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the full path. Writing a name again puts a new version of the file at the same path.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        return TestFiles::write(QDir(m_dir.path()), name, content);
    }

    // Setting a file time needs an open file. ReadWrite keeps the content, whereas WriteOnly alone
    // would truncate the file and change its size too.
    static bool setModified(const QString& path, const QDateTime& when)
    {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
    }

private slots:
    void onlyVideosAbove31FpsAreCapped_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("capped");
        QTest::newRow("24") << 24.0 << false;
        QTest::newRow("29.97") << 29.97 << false;
        QTest::newRow("30") << 30.0 << false;
        // The limit is exclusive: 31 stays uncapped and 32 is the first tested rate above it.
        QTest::newRow("31") << 31.0 << false;
        QTest::newRow("32") << 32.0 << true;
        QTest::newRow("60") << 60.0 << true;
    }

    void onlyVideosAbove31FpsAreCapped()
    {
        QFETCH(double, fps);
        QFETCH(bool, capped);
        // An empty path means that the clip could not be made, which is reported here before it
        // could look like a clip of unknown rate.
        const QString clip = TestMedia::testPattern(320, 240, fps, 1.0);
        QVERIFY2(!clip.isEmpty(), "ffmpeg (package ffmpeg) could not make the clip");
        QCOMPARE(FrameRateCapCache::needsCap(MediaInspector::inspect(clip).nominalFrameRate), capped);
    }

    void unknownRateIsNotCapped()
    {
        QVERIFY(!FrameRateCapCache::needsCap(std::nullopt));
        QVERIFY(!FrameRateCapCache::needsCap(MediaInspector::inspect(m_dir.filePath("missing.mp4")).nominalFrameRate));
    }

    void entryHoldsWhileFileIsUnchanged()
    {
        const QString path = writeFile(QStringLiteral("same.mp4"), QByteArray(1000, 'a'));
        const auto identity = FrameRateCapCache::fileIdentity(path);
        QVERIFY(identity);
        QCOMPARE(identity->size, 1000);

        FrameRateCapCache cache;
        // The answer has three states: nullopt for nothing known, false for known to need no cap,
        // and true for capped. Callers must not treat nullopt as false.
        QCOMPARE(cache.lookup(path), std::nullopt);
        cache.store(path, *identity, true);
        QCOMPARE(cache.lookup(path), true);
        cache.store(path, *identity, false);
        QCOMPARE(cache.lookup(path), false);
        QCOMPARE(cache.lookup(m_dir.filePath("other.mp4")), std::nullopt);
    }

    void fileChangeInvalidatesEntry_data()
    {
        QTest::addColumn<bool>("changeSize");
        QTest::addColumn<bool>("changeDate");
        QTest::newRow("size") << true << false;
        QTest::newRow("modification date") << false << true;
        QTest::newRow("both") << true << true;
    }

    void fileChangeInvalidatesEntry()
    {
        QFETCH(bool, changeSize);
        QFETCH(bool, changeDate);
        const QString path = writeFile(QStringLiteral("changing.mp4"), QByteArray(1000, 'a'));
        // An hour back, so the time set here cannot coincide with the time of a fresh write.
        const QDateTime original = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QVERIFY(setModified(path, original));

        FrameRateCapCache cache;
        cache.store(path, *FrameRateCapCache::fileIdentity(path), true);
        QCOMPARE(cache.lookup(path), true);

        // The content changes in each row, but only size and date count. The date row keeps 1000
        // bytes, the other two write 1001.
        writeFile(QStringLiteral("changing.mp4"), QByteArray(changeSize ? 1001 : 1000, 'b'));
        // Rewriting moved the modification time, so the size row sets it back; otherwise the date
        // alone could invalidate the entry. The date rows differ by a single millisecond, which
        // the identity must still tell apart.
        QVERIFY(setModified(path, changeDate ? original.addMSecs(1) : original));
        QCOMPARE(cache.lookup(path), std::nullopt);

        // A new probe of the new version replaces the stale entry.
        cache.store(path, *FrameRateCapCache::fileIdentity(path), false);
        QCOMPARE(cache.lookup(path), false);
    }

    void removedFileHasNoEntry()
    {
        const QString path = writeFile(QStringLiteral("gone.mp4"), QByteArray(10, 'a'));
        FrameRateCapCache cache;
        cache.store(path, *FrameRateCapCache::fileIdentity(path), true);
        QVERIFY(QFile::remove(path));
        QCOMPARE(FrameRateCapCache::fileIdentity(path), std::nullopt);
        QCOMPARE(cache.lookup(path), std::nullopt);
        // A directory exists but has no identity, just like a missing file.
        QCOMPARE(FrameRateCapCache::fileIdentity(m_dir.path()), std::nullopt);
    }

    void clearForgetsEverything()
    {
        const QString first = writeFile(QStringLiteral("one.mp4"), "1");
        const QString second = writeFile(QStringLiteral("two.mp4"), "22");
        FrameRateCapCache cache;
        cache.store(first, *FrameRateCapCache::fileIdentity(first), true);
        cache.store(second, *FrameRateCapCache::fileIdentity(second), false);
        cache.clear();
        QCOMPARE(cache.lookup(first), std::nullopt);
        QCOMPARE(cache.lookup(second), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_FrameRateCapCache)
#include "tst_FrameRateCapCache.moc"
