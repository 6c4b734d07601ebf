// Catalog loops listed in the cache whose stored files are damaged, the manifest's sizes matching
// them: a clip cut short (its index lost) and random bytes. The real cache, catalog (the local
// backend, scripts/peers start), application delegate and engine with mpv players on an Xvfb screen
// split into monitors A and B. Stored as the wallpaper of A and of B at launch, each file leaves the
// cache in one line and the loop is downloaded again and plays; set on all displays while those
// play, each leaves the cache the same way, both displays keep what they showed, the stored choice
// goes back, the card names the failure, and the next "Set on all displays" downloads and plays it.
#include "catalog/CacheManifest.h"
#include "catalog/CatalogText.h"
#include "engine/WallpaperWindow.h"
#include "platform/media/LoopPlayer.h"
#include "shell/CatalogLoopSource.h"
#include "support/BackendAppRig.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using Assignment = DisplayAssignments::Assignment;

enum class Damage { cutShort, randomBytes };

// A catalog loop of the local backend at its catalog version, what its stored file is, and the
// monitor that has it as its wallpaper at launch (none: set on all displays later).
struct Damaged
{
    QString loopId;
    qint64 version;
    Damage damage;
    QString storedOn;
};

const QList<Damaged> damaged{{QStringLiteral("aurora-drift"), 2, Damage::cutShort, QStringLiteral("A")},
                             {QStringLiteral("winter-pines"), 1, Damage::randomBytes, QStringLiteral("B")},
                             {QStringLiteral("ocean-calm"), 1, Damage::cutShort, QString()},
                             {QStringLiteral("city-lights"), 1, Damage::randomBytes, QString()}};

constexpr qint64 damagedSize = 100000;

QByteArray damagedBytes(Damage damage)
{
    if (damage == Damage::randomBytes) {
        QByteArray bytes(damagedSize, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }
    QFile clip(TestMedia::testPattern(1280, 720, 30, 6.0));
    if (!clip.open(QIODevice::ReadOnly) || clip.size() <= damagedSize)
        return {};
    return clip.read(damagedSize);
}

} // namespace

class tst_DamagedCachedLoopOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    // Made once the test runs, over the test library's own message handler.
    std::unique_ptr<LogCapture> m_log;
    // What the application's engine plays catalog loops from.
    std::unique_ptr<CatalogLoopSource> m_loops;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;
    // Every message the coordinator gave for each loop, in order.
    QHash<QString, QStringList> m_messages;

    WallpaperEngine& engine() const { return m_app.engine(); }

    void storeDamagedFiles()
    {
        CacheManifest manifest;
        const QDateTime stored(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
        const QDir cache(m_app.cacheFixture.cacheDir());
        QVERIFY(QDir().mkpath(cache.path()));
        for (const Damaged& loop : damaged) {
            const QByteArray bytes = damagedBytes(loop.damage);
            QCOMPARE(bytes.size(), damagedSize);
            QFile file(cache.filePath(loop.loopId + ".mp4"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            manifest.entries.insert(loop.loopId, {loop.loopId, loop.loopId + ".mp4", damagedSize, stored, stored,
                                                  loop.version, QStringLiteral("1080")});
        }
        m_app.cacheFixture.writeManifest(manifest.toJson());
    }

    // The loop is gone from the cache in one line, and its damaged file with it (a download since
    // then stores a whole one).
    void verifyRemovedInOneLine(const QString& loopId) const
    {
        const QString line = QStringLiteral("[CacheManager] removed %1.mp4: the player cannot open or decode it").arg(loopId);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->lines().filter(line).size(), 1, EngineRig::deadline);
        if (QTest::currentTestFailed())
            qInfo().noquote() << m_log->lines().join('\n');
        const QFileInfo stored(m_app.cache->storedFilePath(loopId));
        QVERIFY(!stored.exists() || stored.size() != damagedSize);
    }

    // Both monitors play the loop from a whole file downloaded again.
    void verifyPlaysDownloadedAgain(const QString& loopId, const QList<quint32>& displays)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_app.displaysShowing(loopId), displays, EngineRig::deadline);
        QVERIFY(m_app.cache->isCached(loopId));
        QVERIFY(QFileInfo(m_app.cache->storedFilePath(loopId)).size() != damagedSize);
        for (quint32 display : displays) {
            QTRY_VERIFY_WITH_TIMEOUT(engine().player(display) && engine().player(display)->isReadyForDisplay(),
                                     EngineRig::deadline);
            QVERIFY(!engine().player(display)->hasFailed());
        }
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        storeDamagedFiles();
        if (QTest::currentTestFailed())
            return;
        const QString problem = m_app.startServices(QStringLiteral("damaged-cache"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const Damaged& loop : damaged)
            QVERIFY2(m_app.cache->isCached(loop.loopId), qPrintable(loop.loopId));
        for (const Damaged& loop : damaged) {
            if (!loop.storedOn.isEmpty())
                m_app.rig->assignments->set(Assignment::loop(loop.loopId), m_app.rig->displayNamed(loop.storedOn));
        }
        m_loops = std::make_unique<CatalogLoopSource>(*m_app.cache, *m_app.catalog);
        m_app.startApplication({.engine = [this](WallpaperEngine::Dependencies& deps) { deps.loops = m_loops.get(); }});
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_coordinator = m_app.newCoordinator();
        connect(m_coordinator.get(), &PlaybackCoordinator::errorMessageChanged, this, [this] {
            for (const Damaged& loop : damaged) {
                if (const std::optional<QString> message = m_coordinator->errorMessage(loop.loopId))
                    m_messages[loop.loopId].append(*message);
            }
        });
    }

    void cleanupTestCase()
    {
        m_coordinator.reset();
        m_app.delegate.reset();
        m_loops.reset();
    }

    // At launch: never a bare surface for good; the loop is downloaded again and plays there.
    void storedAtLaunchIsDownloadedAgain_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<QString>("monitor");
        for (const Damaged& loop : damaged) {
            if (!loop.storedOn.isEmpty())
                QTest::newRow(qPrintable(loop.loopId)) << loop.loopId << loop.storedOn;
        }
    }
    void storedAtLaunchIsDownloadedAgain()
    {
        QFETCH(QString, loopId);
        QFETCH(QString, monitor);
        verifyRemovedInOneLine(loopId);
        const quint32 display = m_app.rig->displayNamed(monitor);
        verifyPlaysDownloadedAgain(loopId, {display});
        QCOMPARE(m_app.delegate->storedAssignment(display), Assignment::loop(loopId));
        const QString title = m_app.catalog->loop(loopId)->title;
        QVERIFY2(m_messages.value(loopId).contains(QStringLiteral("Couldn't play %1").arg(CatalogText::isolated(title))),
                 qPrintable(m_messages.value(loopId).join(" | ")));
    }

    // Set on all displays over what plays: both keep it, the choice goes back, the card names the
    // failure; the next request downloads the loop and plays it on both.
    void setOnAllKeepsWhatPlays_data()
    {
        QTest::addColumn<QString>("loopId");
        for (const Damaged& loop : damaged) {
            if (loop.storedOn.isEmpty())
                QTest::newRow(qPrintable(loop.loopId)) << loop.loopId;
        }
    }
    void setOnAllKeepsWhatPlays()
    {
        QFETCH(QString, loopId);
        // Both monitors show what plays there: the picture the failure must keep.
        for (quint32 display : engine().connectedDisplayIDs()) {
            QTRY_VERIFY_WITH_TIMEOUT(engine().window(display)->layers().size() == 1
                                         && engine().window(display)->playerLayer()->hasPicture(),
                                     EngineRig::deadline);
        }
        const QHash<quint32, QString> before = engine().loopIdsPerDisplay();
        QCOMPARE(before.size(), 2);
        const std::optional<Loop> loop = m_app.catalog->loop(loopId);
        QVERIFY(loop);
        QSignalSpy unplayable(&engine(), &WallpaperEngine::cachedLoopUnplayable);
        m_coordinator->setOnAll(*loop, PlaySource::detailPanel);
        QTRY_COMPARE_WITH_TIMEOUT(unplayable.size(), 2, EngineRig::deadline);
        verifyRemovedInOneLine(loopId);
        QVERIFY(!m_app.cache->isCached(loopId));

        QCOMPARE(engine().loopIdsPerDisplay(), before);
        for (auto shown = before.cbegin(); shown != before.cend(); ++shown) {
            const quint32 display = shown.key();
            QVERIFY(engine().player(display)->isReadyForDisplay() && !engine().player(display)->hasFailed());
            QCOMPARE(engine().window(display)->layers().size(), 1);
            QCOMPARE(engine().window(display)->playerLayer()->player().get(), engine().player(display));
            QCOMPARE(m_app.delegate->storedAssignment(display), Assignment::loop(shown.value()));
        }
        QCOMPARE(m_coordinator->errorMessage(loopId),
                 QStringLiteral("Couldn't play %1").arg(CatalogText::isolated(loop->title)));
        QVERIFY(m_app.displaysShowing(loopId).isEmpty()); // no "ON" pill

        m_coordinator->setOnAll(*loop, PlaySource::detailPanel);
        verifyPlaysDownloadedAgain(loopId, m_app.displaysNamed({"A", "B"}));
        QCOMPARE(m_coordinator->errorMessage(loopId), std::nullopt);
    }
};

QTEST_MAIN(tst_DamagedCachedLoopOnDisplays)
#include "tst_DamagedCachedLoopOnDisplays.moc"
