// "Set on all displays" of catalog loops while another loop plays, on an Xvfb screen split into
// monitors A and B under openbox, over the local backend (scripts/peers start): the displays are
// read as fast as the X server hands them out from the click until the new loop shows, and no frame
// may show the bare surface of a display between the old loop and the new one. The backend's
// loops share one clip, so the engine's loopIdsPerDisplay tells which loop plays.
#include "engine/WallpaperWindow.h"
#include "playback/PlaybackCoordinator.h"
#include "support/BackendAppRig.h"
#include "support/ScreenTools.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace {

// The desktop's surface where nothing plays.
const QColor surface(26, 29, 35);
const QString firstLoop = QStringLiteral("aurora-drift");

// The whole shot is the bare surface: a grid of points over it, nearly all of them that colour.
bool showsBareSurface(const QImage& shot)
{
    int bare = 0;
    int points = 0;
    for (int y = shot.height() / 16; y < shot.height(); y += shot.height() / 8) {
        for (int x = shot.width() / 16; x < shot.width(); x += shot.width() / 8) {
            ++points;
            bare += ScreenTools::near(shot.pixelColor(x, y), surface, 6);
        }
    }
    return bare * 10 >= points * 9;
}

} // namespace

class tst_WallpaperChangeOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;

    WallpaperEngine& engine() const { return m_app.engine(); }

    // Every display plays the loop: its player has its first frame and no older picture is left.
    bool everyDisplayShows(const QString& loopId) const
    {
        for (quint32 display : engine().connectedDisplayIDs()) {
            const WallpaperWindow* window = engine().window(display);
            const LoopPlayer* player = engine().player(display);
            if (engine().loopIdsPerDisplay().value(display) != loopId || !window || !player
                || !player->isReadyForDisplay() || window->layers().size() != 1
                || window->playerLayer()->opacity() != 1.0)
                return false;
        }
        return true;
    }

    // Sets the loop on all displays and reads both monitors until it shows there, and a few times
    // after. Returns how many shots of each monitor were read; a bare one fails the test.
    int setOnAllWatchingTheDisplays(const QString& loopId)
    {
        const std::optional<Loop> loop = m_app.catalog->loop(loopId);
        if (!loop) {
            QTest::qFail("the catalog lacks the loop", __FILE__, __LINE__);
            return 0;
        }
        m_coordinator->setOnAll(*loop, PlaySource::hero);
        int shots = 0;
        int after = 0;
        for (QDeadlineTimer deadline(EngineRig::deadline); after < 10; ++shots) {
            if (deadline.hasExpired()) {
                QTest::qFail("the loop never showed on every display", __FILE__, __LINE__);
                return shots;
            }
            if (everyDisplayShows(loopId))
                ++after;
            for (const int monitorX : {0, 1920}) {
                const QImage shot = EngineRig::monitorShot(monitorX);
                if (showsBareSurface(shot)) {
                    EngineRig::monitorShot(monitorX, QStringLiteral("wallpaper-change-bare-") + loopId);
                    QTest::qFail(qPrintable(QStringLiteral("monitor at x=%1 showed its bare surface after %2 shots")
                                                .arg(monitorX)
                                                .arg(shots)),
                                 __FILE__, __LINE__);
                    return shots;
                }
            }
            QCoreApplication::processEvents();
        }
        return shots;
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("wallpaper-change"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.startApplication({.engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; }});
        QCOMPARE(engine().connectedDisplayIDs().size(), 2);
        m_coordinator = m_app.newCoordinator();

        // Empty displays show their surface until the first loop's first frame: that is allowed.
        QString seen;
        QVERIFY2(EngineRig::waitUntilShown({0, 1920}, surface, &seen), qPrintable(seen));
        m_coordinator->setOnAll(*m_app.catalog->loop(firstLoop), PlaySource::hero);
        QTRY_VERIFY_WITH_TIMEOUT(everyDisplayShows(firstLoop), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!showsBareSurface(EngineRig::monitorShot(0)) && !showsBareSurface(EngineRig::monitorShot(1920)),
                                 EngineRig::deadline);
        QVERIFY(m_app.cache->isCached(firstLoop));
    }

    void cleanupTestCase()
    {
        m_coordinator.reset();
        m_app.delegate.reset();
    }

    // In order: the second loop downloads first, then the first one plays again from the cache.
    void noDisplayShowsItsBareSurfaceBetweenLoops_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<bool>("cached");
        QTest::newRow("a loop that downloads") << QStringLiteral("winter-pines") << false;
        QTest::newRow("a cached loop") << firstLoop << true;
    }

    void noDisplayShowsItsBareSurfaceBetweenLoops()
    {
        QFETCH(QString, loopId);
        QFETCH(bool, cached);
        QCOMPARE(m_app.cache->isCached(loopId), cached);
        const int shots = setOnAllWatchingTheDisplays(loopId);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(shots > 10, qPrintable(QString::number(shots)));
        EngineRig::monitorShot(0, QStringLiteral("wallpaper-change-A-") + loopId);
        EngineRig::monitorShot(1920, QStringLiteral("wallpaper-change-B-") + loopId);
    }
};

QTEST_MAIN(tst_WallpaperChangeOnDisplays)
#include "tst_WallpaperChangeOnDisplays.moc"
