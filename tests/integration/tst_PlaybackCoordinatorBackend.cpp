// The playback coordinator against the local backend (scripts/peers start): the seeded catalog
// from the document database, download links from the cloud functions, files from the catalog
// file server; a real engine with fake players on fake displays.
#include "playback/PlaybackCoordinator.h"
#include "support/LocalBackendUser.h"
#include "support/PlayPathsRig.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QtTest>

namespace {

// Displays 1 (1080 pixels high) and 2 (1440): paid loops are fetched as "1440".
struct BackendRig : PlayPathsRig
{
    // Declared in the derived struct so that it is built after everything in PlayPathsRig and
    // destroyed before it: it is given raw pointers to the cache, screens and defaults there, and
    // its lambda reads the play paths from this rig.
    PlaybackCoordinator coordinator{{&cache(), engine.screens.get(), engine.defaults.get(), [this] { return playPaths(); }}};

    explicit BackendRig(const LocalBackendUser& user)
        : PlayPathsRig(
              [&user](CatalogStub& stub) {
                  const DocumentStore::Configuration configuration = LocalBackendUser::documentStoreConfiguration();
                  stub.store = std::make_unique<DocumentStore>(configuration, stub.cacheFixture.http);
                  stub.catalog = std::make_unique<LoopCatalog>(*stub.store, *stub.cache);
                  stub.catalog->startListening();
                  // Loops are looked up by id in the delivered snapshot, so nothing can be
                  // requested before it has arrived.
                  QTRY_VERIFY_WITH_TIMEOUT(stub.catalog->hasDeliveredSnapshot(), 30000);
                  // Links are asked for under this user's account. Both captures are references,
                  // so the user must outlive the rig; the tests pass the member m_user, which
                  // does.
                  stub.cacheFixture.asyncLinks = [&user, &stub](QString loopId, std::optional<QString> variant) {
                      return user.downloadLink(stub.cacheFixture.http, loopId, variant);
                  };
              },
              EngineFixture::twoDisplays())
    {
    }

    Loop loop(const QString& id) const { return *catalog.catalog->loop(id); }
};

} // namespace

class tst_PlaybackCoordinatorBackend : public QObject
{
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;
    LocalBackendUser m_user;

    // Counts one event per display a loop starts on: a request for display 2 alone adds one,
    // setOnAll on the two displays adds two.
    int played(const QString& loopId) const { return int(m_analytics.count("tavro_loop_played", "loop_id", loopId)); }

private slots:
    void initTestCase()
    {
        TavroAnalytics::setClient(&m_analytics);
        m_user = LocalBackendUser::signUp(QStringLiteral("coordinator"));
        // An empty token is how a failed sign-up shows. Failing in initTestCase makes Qt Test skip
        // the cases, which would otherwise wait out their timeouts.
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
    }
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }
    void init() { m_analytics.events.clear(); }

    void twoQuickRequestsShareOneTransferAndBothPlay()
    {
        BackendRig rig(m_user);
        rig.coordinator.set(rig.loop("winter-pines"), 2, AppDelegate::PlaySource::hero);
        // No event loop turn lies between the two calls, so this one arrives while the first is
        // still under way and has to join its transfer.
        rig.coordinator.set(rig.loop("winter-pines"), 2, AppDelegate::PlaySource::hero);
        QCOMPARE(rig.coordinator.workingLoopIds(), QSet<QString>{"winter-pines"});
        QTRY_COMPARE_WITH_TIMEOUT(played("winter-pines"), 2, 30000);
        QTRY_VERIFY(rig.coordinator.workingLoopIds().isEmpty());
        // One entry for two plays shows the shared transfer. It is read after both plays have been
        // counted, when a second link request would already be in the list.
        QCOMPARE(rig.catalog.cacheFixture.linkRequests, QStringList{"winter-pines/1440"});
        QCOMPARE(rig.loopOn(2), QStringLiteral("winter-pines"));
        QVERIFY(!rig.coordinator.errorMessage());
    }

    void aMissingFileIsShownUntilTheNextRequest()
    {
        BackendRig rig(m_user);
        rig.coordinator.setOnAll(rig.loop("broken-file"), AppDelegate::PlaySource::hero);
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator.errorMessage().has_value(), 30000);
        QVERIFY2(rig.coordinator.errorMessage()->contains("404"), qPrintable(*rig.coordinator.errorMessage()));
        QVERIFY(rig.coordinator.workingLoopIds().isEmpty());
        QVERIFY(rig.eng().urlPerDisplay().isEmpty());
        rig.coordinator.setOnAll(rig.loop("ocean-calm"), AppDelegate::PlaySource::hero);
        // Checked without waiting: making the new request clears the old error at once, before its
        // own file has arrived.
        QVERIFY(!rig.coordinator.errorMessage());
        QTRY_COMPARE_WITH_TIMEOUT(rig.loopOn(1), QStringLiteral("ocean-calm"), 30000);
    }

    // What is fetched, and how: the download links asked for ("" none), and the variant cached.
    void downloadSource_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<bool>("capTo30");
        QTest::addColumn<QString>("cachedBefore"); // a variant already cached, "" none
        QTest::addColumn<QString>("linkRequests");
        QTest::addColumn<QString>("cachedVariant"); // "-" for the default file
        QTest::newRow("free loop from its permanent address") << "aurora-drift" << false << "" << "" << "-";
        QTest::newRow("free loop without a permanent address") << "winter-frost" << false << "" << "winter-frost/default" << "-";
        QTest::newRow("cap on: the 30 fps form") << "winter-pines" << true << "" << "winter-pines/1440-30" << "1440-30";
        // The one link here is the test's own download of the 2160 file before the request; the
        // coordinator adds none and plays that file, though 1440 would be enough.
        QTest::newRow("a higher tier cached is kept") << "winter-pines" << false << "2160" << "winter-pines/2160" << "2160";
        // The first link is again the test's own; the coordinator then asks for 1440, because 1080
        // is too low for display 2, and the cache entry changes to that variant.
        QTest::newRow("a lower tier cached is replaced") << "winter-pines" << false << "1080" << "winter-pines/1080 winter-pines/1440" << "1440";
    }
    void downloadSource()
    {
        QFETCH(QString, loopId);
        QFETCH(bool, capTo30);
        QFETCH(QString, cachedBefore);
        QFETCH(QString, linkRequests);
        QFETCH(QString, cachedVariant);
        BackendRig rig(m_user);
        rig.engine.defaults->setValue("frameRateCap30", capTo30);
        if (!cachedBefore.isEmpty())
            awaitTask(rig.cache().download(loopId, loopId + ".mp4", 1, std::nullopt, cachedBefore));
        rig.coordinator.setOnAll(rig.loop(loopId), AppDelegate::PlaySource::hero);
        QTRY_COMPARE_WITH_TIMEOUT(rig.loopOn(1), loopId, 30000);
        QCOMPARE(rig.catalog.cacheFixture.linkRequests.join(' '), linkRequests);
        QCOMPARE(rig.cache().manifest().entries.value(loopId).variant.value_or("-"), cachedVariant);
        QCOMPARE(played(loopId), 2);
    }
};

QTEST_MAIN(tst_PlaybackCoordinatorBackend)
#include "tst_PlaybackCoordinatorBackend.moc"
