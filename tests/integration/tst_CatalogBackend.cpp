// The live catalog and the download cache against the local backend (scripts/peers start): the
// seeded catalog from the document database, download links from the cloud functions, files
// from the catalog file server.
#include "catalog/LoopCatalog.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/LocalBackendUser.h"
#include "support/SeasonText.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>

namespace {

// The fallback applies when the variable is not set; one that is set but empty gives an empty
// string.
QString env(const char* name, const char* fallback)
{
    return qEnvironmentVariable(name, QString::fromLatin1(fallback));
}

// Used for both the store's configuration and the path in writeDocument, so that the listener
// reads the project the test writes to.
const QString project = QStringLiteral("demo-tavro");

// Gives nullopt both when nothing is thrown and when another kind of exception is, so a caller's
// QVERIFY on the result fails in either case.
std::optional<CacheManager::CacheError> cacheErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CacheManager::CacheError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Tests build a CacheFixture and make their CacheManager from it, so cached files and manifests
// are not shared between them. What they do share is the seeded backend and one user, signed up in
// initTestCase, whose account obtains the download links. The seeded catalog is only read; the one
// test that writes documents does so in a collection of its own.
class tst_CatalogBackend : public QObject
{
    Q_OBJECT

    QString m_firestore = QStringLiteral("http://%1/").arg(env("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
    // Has no slash at the end, so paths added to it start with one; m_firestore is the other way
    // round. The catalog test also expects the seeded permanent URL to begin with exactly this
    // text.
    QString m_files = env("TAVRO_CATALOG_FILES_URL", "http://127.0.0.1:9180");
    QNetworkAccessManager m_admin;
    LocalBackendUser m_user;

    // Turns the asynchronous call into a blocking one by running a local event loop until the
    // reply has finished. If no HTTP answer arrives, the status attribute is invalid and *status
    // becomes 0.
    QJsonDocument request(const QByteArray& verb, const QString& url, const QJsonObject& body, const QByteArray& bearer = {},
                          int* status = nullptr)
    {
        QNetworkRequest networkRequest { QUrl(url) };
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!bearer.isEmpty())
            networkRequest.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply* reply = m_admin.sendCustomRequest(networkRequest, verb, QJsonDocument(body).toJson());
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // deleteLater only takes effect once control is back in an event loop, so the reply can
        // still be read below.
        reply->deleteLater();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll());
    }

    DocumentStore::Configuration storeConfiguration(std::chrono::milliseconds interval = DocumentStore::defaultPollInterval)
    {
        DocumentStore::Configuration configuration;
        configuration.baseURL = QUrl(m_firestore);
        configuration.projectId = project;
        configuration.pollInterval = interval;
        return configuration;
    }

    // A PATCH without an update mask creates the document or replaces it whole, so the same id can
    // be written again to change it.
    void writeDocument(const QString& collection, const QString& id, qint64 sortOrder, const QString& title)
    {
        // The REST interface wraps each value in its type, and 64-bit integers travel as strings:
        // a sort order of 7 becomes {"integerValue": "7"}.
        const QJsonObject fields { { "active", QJsonObject { { "booleanValue", true } } },
                                   { "sortOrder", QJsonObject { { "integerValue", QString::number(sortOrder) } } },
                                   { "title", QJsonObject { { "stringValue", title } } } };
        int status = 0;
        // "owner" is the emulator's administrator token, which bypasses the security rules.
        request("PATCH", QStringLiteral("%1v1/projects/%2/databases/(default)/documents/%3/%4").arg(m_firestore, project, collection, id),
                { { "fields", fields } }, "owner", &status);
        QCOMPARE(status, 200);
    }

    // The returned function keeps a reference to the fixture, so it must not outlive it. Storing
    // it in that same fixture, as the tests do, meets this.
    CacheManager::DownloadLinkProvider linksFor(CacheFixture& fixture)
    {
        return [this, &fixture](QString loopId, std::optional<QString> variant) {
            return m_user.downloadLink(fixture.http, loopId, variant);
        };
    }

private slots:
    void initTestCase()
    {
        m_user = LocalBackendUser::signUp(QStringLiteral("cache"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
    }

    // Checks the same data twice: first as the raw query returns it, then as LoopCatalog filters
    // and groups it.
    void catalogQueryAndSeasons()
    {
        CacheFixture fixture;
        const auto cache = fixture.make();
        DocumentStore store(storeConfiguration(), fixture.http);
        QList<DocumentStore::Document> first;
        {
            // The query takes documents whose "active" is true, ordered by "sortOrder". On an
            // error there are no documents, and value_or keeps the list received before.
            auto registration = store.addSnapshotListener(
                { "loops", "active", true, "sortOrder" }, [&](const auto& documents, const auto&) { first = documents.value_or(first); });
            QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty(), 30000);
        }
        QStringList ids;
        for (const auto& document : first)
            ids.append(document.id);
        // The inactive retired-glow is absent, but nameless-file is still here: the query does not
        // look at the other fields.
        QCOMPARE(ids, QStringList({ "ocean-calm", "city-lights", "amber-fields", "aurora-drift", "winter-pines", "nameless-file",
                                    "forest-rain", "broken-file", "streaming-loop", "winter-frost", "desert-wind" }));

        LoopCatalog catalog(store, *cache);
        catalog.startListening();
        QTRY_VERIFY_WITH_TIMEOUT(!catalog.isLoading(), 30000);
        // Ten loops remain of the eleven ids above, since nameless-file is dropped. The order
        // within a season is not that of the query: winter-pines comes first there, but second
        // here.
        QCOMPARE(seasonText(catalog.loopsBySeason()),
                 QString("Dunes: streaming-loop desert-wind forest-rain broken-file | Aurora: aurora-drift | "
                         "Winter: winter-frost winter-pines | autumn: amber-fields | Other: ocean-calm city-lights"));
        const auto aurora = catalog.loop("aurora-drift");
        QVERIFY(aurora);
        QCOMPARE(aurora->version, 2);
        QVERIFY(aurora->free);
        QCOMPARE(aurora->permanentVideoUrl, std::optional(m_files + "/loops/aurora-drift/default.mp4"));
        QCOMPARE(catalog.loop("forest-rain")->sortOrder, 7);
        QCOMPARE(catalog.loop("city-lights")->version, 1);
        QCOMPARE(catalog.loop("ocean-calm")->tags, QStringList());
        QVERIFY(!catalog.loop("nameless-file"));
        // Missing for another reason than nameless-file: it is inactive, so the query never
        // delivers it.
        QVERIFY(!catalog.loop("retired-glow"));
        QCOMPARE(catalog.freeLoops().size(), 3);
    }

    void listenerFollowsChanges()
    {
        // A new name for each run keeps documents from earlier runs out of the expected lists.
        const QString collection = "catalogTest" + QUuid::createUuid().toString(QUuid::Id128);
        writeDocument(collection, "one", 1, "One");
        HttpClient http;
        // Polling every 200 ms lets the listener notice each write quickly.
        DocumentStore::Configuration configuration = storeConfiguration(std::chrono::milliseconds(200));
        configuration.headers = { { "Authorization", "Bearer owner" } };
        DocumentStore store(configuration, http);
        QList<QStringList> deliveries;
        auto registration = store.addSnapshotListener({ collection, "active", true, "sortOrder" }, [&](const auto& documents, const auto& error) {
            // A failed check returns from the lambda, so the documents below are only dereferenced
            // when there is no error.
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            QStringList titles;
            for (const auto& document : *documents)
                titles.append(document.data.value("title").toString());
            deliveries.append(titles);
        });
        // Polls that find no change must not be delivered: a second {"One"} would take the place
        // of deliveries[1] and fail the comparison below.
        QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), 1, 30000);
        QCOMPARE(deliveries[0], QStringList { "One" });
        // Sort order 0 puts the new document ahead of "One", although it was written later.
        writeDocument(collection, "zero", 0, "Zero");
        QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), 2, 30000);
        QCOMPARE(deliveries[1], QStringList({ "Zero", "One" }));
        // Same id, so this replaces the first document: the list keeps two titles and its order.
        writeDocument(collection, "one", 1, "One again");
        QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), 3, 30000);
        QCOMPARE(deliveries[2], QStringList({ "Zero", "One again" }));
    }

    // Each row fills either the variant or the direct path, which decides whether the cache has to
    // ask for a download link.
    void paidAndFreeDownloads_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<QString>("variant");     // through "downloadToken"; empty with a direct URL
        QTest::addColumn<QString>("directPath");  // on the file server
        QTest::addColumn<bool>("lengthKnown");
        QTest::newRow("paid loop through a download link") << "winter-pines" << "1080" << "" << true;
        QTest::newRow("free loop from its permanent URL") << "aurora-drift" << "" << "/loops/aurora-drift/default.mp4" << true;
        QTest::newRow("a stream without a length") << "streaming-loop" << "" << "/stream/loops/streaming-loop/default.mp4" << false;
    }
    void paidAndFreeDownloads()
    {
        QFETCH(QString, loopId);
        QFETCH(QString, variant);
        QFETCH(QString, directPath);
        QFETCH(bool, lengthKnown);
        CacheFixture fixture;
        fixture.asyncLinks = linksFor(fixture);
        const auto cache = fixture.make();
        QList<double> progress;
        int notices = 0;
        // The signal also arrives when the loop has no progress entry. Such a call counts as a
        // notice but adds no value to the list.
        connect(cache.get(), &CacheManager::downloadProgressChanged, this, [&] {
            ++notices;
            if (cache->downloadProgress().contains(loopId))
                progress.append(cache->downloadProgress().value(loopId));
        });

        // Empty columns become nullopt, so the cache gets either a direct URL or a variant, never
        // both.
        awaitTask(cache->download(loopId, loopId + ".mp4", 1,
                                  directPath.isEmpty() ? std::nullopt : std::optional(QUrl(m_files + directPath)),
                                  variant.isEmpty() ? std::nullopt : std::optional(variant)));

        // A paid loop asks for exactly one link, recorded as "winter-pines/1080"; a direct URL
        // asks for none.
        QCOMPARE(fixture.linkRequests, variant.isEmpty() ? QStringList() : QStringList { loopId + "/" + variant });
        QVERIFY(cache->isCached(loopId));
        const qint64 size = QFileInfo(cache->storedFilePath(loopId)).size();
        QVERIFY(size > 1000);
        QCOMPARE(cache->manifest().entries.value(loopId).fileSizeBytes, size);
        // Without a length there is no total to divide by, so no fraction may be reported, not
        // even a final 1.0.
        if (lengthKnown)
            QCOMPARE(progress.last(), 1.0);
        else
            QVERIFY(progress.isEmpty());
        QVERIFY(notices > 0); // observers learn of the stored loop either way
        QVERIFY(cache->downloadProgress().isEmpty());
    }

    // The catalog lists broken-file but the file server does not have it, so the failure comes
    // from the download itself and has to carry the HTTP status.
    void missingFileIs404()
    {
        CacheFixture fixture;
        fixture.asyncLinks = linksFor(fixture);
        const auto cache = fixture.make();
        const auto error = cacheErrorOf([&] { awaitTask(cache->download("broken-file", "b.mp4", 1, std::nullopt, QStringLiteral("1080"))); });
        QVERIFY(error);
        QCOMPARE(error->kind(), CacheManager::CacheError::Kind::DownloadFailed);
        QCOMPARE(error->statusCode(), 404);
        // A failed download leaves neither a partial file nor a manifest.
        QCOMPARE(fixture.cacheFiles(), QStringList());
    }

    // The cache holds 20 loops. Loops 0 and 1 are protected by display assignments and loop 2 has
    // just been played, so loop 3 is the oldest one that may go when loop 20 arrives.
    void twentyFirstLoopEvictsTheLeastRecentlyPlayedUnprotected()
    {
        CacheFixture fixture;
        const auto cache = fixture.make();
        const QUrl file(m_files + "/loops/ocean-calm/1080.mp4");
        // Pads the number to two digits, so id(3) is "evict-03".
        auto id = [](int n) { return QStringLiteral("evict-%1").arg(n, 2, 10, QLatin1Char('0')); };
        // Loop 0 is assigned to a single display and loop 1 to all of them, so both ways of
        // assigning are shown to protect a loop.
        fixture.assignments.set(DisplayAssignments::Assignment::loop(id(0)), 1);
        fixture.assignments.setForAll(DisplayAssignments::Assignment::loop(id(1)), {});
        // Downloaded one after the other, so that a lower number means an older entry.
        for (int n = 0; n < 20; ++n)
            awaitTask(cache->download(id(n), id(n) + ".mp4", 1, file, std::nullopt));
        QCOMPARE(cache->manifest().entries.size(), 20);
        awaitTask(cache->playbackURL(id(2))); // now the most recently played

        awaitTask(cache->download(id(20), id(20) + ".mp4", 1, file, std::nullopt));
        QCOMPARE(cache->manifest().entries.size(), 20);
        QVERIFY(cache->isCached(id(0)) && cache->isCached(id(1)) && cache->isCached(id(2)));
        QVERIFY(!cache->isCached(id(3)));
        QVERIFY(!QFile::exists(cache->storedFilePath(id(3))));
        QCOMPARE(fixture.cacheFiles().size(), 21); // 20 files and the manifest
    }

    void catalogReconcilesTheCache()
    {
        CacheFixture fixture;
        CacheManifest manifest;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        fixture.storeLoop(manifest, "aurora-drift", now, 1); // the catalog has version 2
        fixture.storeLoop(manifest, "retired-glow", now, 1); // inactive
        fixture.storeLoop(manifest, "ocean-calm", now, 1);   // current
        // Written before make(), so that the cache starts with these three loops already in its
        // manifest.
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        DocumentStore store(storeConfiguration(), fixture.http);
        LoopCatalog catalog(store, *cache);
        catalog.startListening();
        // Once loading has ended the catalog must have removed the stale entries, so the checks
        // below do not wait again.
        QTRY_VERIFY_WITH_TIMEOUT(!catalog.isLoading(), 30000);
        QVERIFY(!cache->isCached("aurora-drift"));
        QVERIFY(!cache->isCached("retired-glow"));
        QVERIFY(cache->isCached("ocean-calm"));
        // The files must go along with their entries: only the manifest and the current loop
        // remain on disk.
        QCOMPARE(fixture.cacheFiles(), QStringList({ "cache-manifest.json", "ocean-calm.mp4" }));
    }
};

// Creates a QCoreApplication without a GUI; its event handling drives the replies, the polling and
// the timed waits.
QTEST_GUILESS_MAIN(tst_CatalogBackend)
#include "tst_CatalogBackend.moc"
