// Three catalog loops cached and listed, each stored file then replaced by something that cannot
// play: a FIFO, a link to /dev/zero, a folder. The real cache, catalog (the local backend, scripts/
// peers start), application delegate and engine with mpv players on an Xvfb screen split into
// monitors A and B: the start clears all three with their entries in one line, and "Set on all
// displays" of each loop downloads it again and plays it on both monitors.
#include "platform/media/LoopPlayer.h"
#include "support/BackendAppRig.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"

#include <QtTest>

namespace {

// A catalog loop of the local backend for each kind of unusable file, at its catalog version.
struct Replaced
{
    QString loopId;
    qint64 version;
    SpecialFiles::Kind kind;
};

const QList<Replaced> replaced{ { QStringLiteral("aurora-drift"), 2, SpecialFiles::Kind::fifo },
                                { QStringLiteral("winter-pines"), 1, SpecialFiles::Kind::zeroLink },
                                { QStringLiteral("ocean-calm"), 1, SpecialFiles::Kind::folder } };

} // namespace

class tst_UnusableCachedLoopOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    QStringList m_startLines;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;

    WallpaperEngine& engine() const { return m_app.engine(); }

    // Each loop listed with a stored file, which is then replaced.
    void replaceStoredFiles()
    {
        CacheManifest manifest;
        const QDateTime stored(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
        for (const Replaced& loop : replaced) {
            m_app.cacheFixture.storeLoop(manifest, loop.loopId, stored, loop.version, QStringLiteral("1080"));
            QVERIFY(SpecialFiles::put(loop.kind, QDir(m_app.cacheFixture.cacheDir()).filePath(loop.loopId + ".mp4")));
        }
        m_app.cacheFixture.writeManifest(manifest.toJson());
    }

    // The cache starts over the replaced files; what it logs meanwhile is kept.
    std::unique_ptr<CacheManager> startCacheOverReplacedFiles(CacheFixture& fixture)
    {
        LogCapture log;
        std::unique_ptr<CacheManager> cache = fixture.make();
        m_startLines = log.lines().filter(QStringLiteral("[CacheManager]"));
        return cache;
    }

private slots:
    void initTestCase()
    {
        replaceStoredFiles();
        if (QTest::currentTestFailed())
            return;
        const QString problem = m_app.startServices(
            QStringLiteral("unusable-cache"), {.makeCache = [this](CacheFixture& fixture) { return startCacheOverReplacedFiles(fixture); }});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(m_app.cache);
        m_app.startApplication();
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_coordinator = m_app.newCoordinator();
    }

    void cleanupTestCase()
    {
        m_coordinator.reset();
        m_app.delegate.reset();
    }

    void startClearsEveryReplacedFileInOneLine()
    {
        QCOMPARE(m_startLines.size(), 1);
        const QString line = m_startLines.first();
        QVERIFY2(line.contains("[CacheManager] cleared 3 stored video(s) that are not regular files; their loops download "
                               "again when played: aurora-drift.mp4 (removed), ocean-calm.mp4 (set aside as "
                               "ocean-calm.unreadable-"),
                 qPrintable(line));
        QVERIFY2(line.endsWith("winter-pines.mp4 (removed)"), qPrintable(line));
        QCOMPARE(m_app.cache->manifest().entries.size(), 0);
        QFile saved(QDir(m_app.cacheFixture.cacheDir()).filePath("cache-manifest.json"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(CacheManifest::fromJson(saved.readAll())->entries.size(), 0);
    }

    void setOnAllDownloadsAndPlays_data()
    {
        QTest::addColumn<QString>("loopId");
        for (const Replaced& loop : replaced)
            QTest::newRow(qPrintable(loop.loopId)) << loop.loopId;
    }
    void setOnAllDownloadsAndPlays()
    {
        QFETCH(QString, loopId);
        const std::optional<Loop> loop = m_app.catalog->loop(loopId);
        QVERIFY(loop);
        m_coordinator->setOnAll(*loop, PlaySource::detailPanel);
        const QList<quint32> both = m_app.displaysNamed({"A", "B"});
        QTRY_COMPARE_WITH_TIMEOUT(m_app.displaysShowing(loopId), both, EngineRig::deadline);
        QCOMPARE(m_coordinator->errorMessage(loopId), std::nullopt);
        const QString stored = m_app.cache->storedFilePath(loopId);
        QVERIFY(QFileInfo(stored).isFile() && !QFileInfo(stored).isSymLink());
        QVERIFY(m_app.cache->isCached(loopId));
        // Each monitor's player shows the new file's frames and fails not.
        for (quint32 display : both) {
            QCOMPARE(engine().urlPerDisplay().value(display), QUrl::fromLocalFile(stored));
            QTRY_VERIFY_WITH_TIMEOUT(engine().player(display) && engine().player(display)->isReadyForDisplay(),
                                     EngineRig::deadline);
            QVERIFY(!engine().player(display)->hasFailed());
        }
        QTRY_COMPARE_WITH_TIMEOUT(engine().renderingDisplays().size(), 2, EngineRig::deadline);
    }
};

QTEST_MAIN(tst_UnusableCachedLoopOnDisplays)
#include "tst_UnusableCachedLoopOnDisplays.moc"
