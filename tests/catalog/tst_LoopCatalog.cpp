// The live catalog: season grouping and order, and how results and errors from the document
// database reach its published lists and the download cache.
#include "catalog/LoopCatalog.h"
#include "support/CacheFixture.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "support/SeasonText.h"
#include "support/StubHttpServer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Fills in just the four fields that the groupBySeason rows vary; the others keep the defaults of
// Loop. A row mentions `free` only where it matters.
Loop loop(const QString& id, const QString& season, qint64 sortOrder, bool free = false)
{
    Loop loop;
    loop.id = id;
    loop.season = season;
    loop.sortOrder = sortOrder;
    loop.free = free;
    return loop;
}

// Wraps one document the way the database's query reply lists it: the id is the last segment of
// `name`. `fields` is pasted in as raw JSON, so the caller supplies valid text, including the
// commas between fields, and an id that needs no escaping.
QByteArray documentJson(const QString& id, const QString& fields)
{
    return "{\"document\":{\"name\":\"projects/p/databases/(default)/documents/loops/" + id.toUtf8() + "\",\"fields\":{"
        + fields.toUtf8() + "}}}";
}

// The fields that make an entry listable in these tests; the "nameless" entry below lacks
// `filename` and is left out of the lists. There is no trailing comma, so whatever is appended has
// to begin with one.
const QString required = QString::fromLatin1("\"title\":{\"stringValue\":\"T\"},\"thumbnailUrl\":{\"stringValue\":\"https://t\"},\"filename\":{\"stringValue\":\"f.mp4\"}");

} // namespace

// Every test that needs a catalog builds its own server, fixture, store and catalog as locals, in
// that order. Locals are destroyed in reverse, so the catalog goes before the store and cache it
// was given.
class tst_LoopCatalog : public QObject
{
    Q_OBJECT

private slots:
    void groupBySeason_data()
    {
        QTest::addColumn<QList<Loop>>("loops");
        QTest::addColumn<QString>("expected");
        // Three seasons tie at 5, so their names decide: 'A' (0x41), 'W' (0x57), 'a' (0x61). A
        // comparison that ignored case would put autumn before Winter. Other comes last although
        // its sortOrder of 1 is the smallest.
        QTest::newRow("equal smallest sortOrder by code point, Other last")
            << QList<Loop> { loop("o", "", 1), loop("w", "Winter", 5), loop("a", "autumn", 5), loop("au", "Aurora", 5) }
            << "Aurora: au | Winter: w | autumn: a | Other: o";
        // The merged group is sorted as one: e (1) comes before x (2), although x is first in the
        // input.
        QTest::newRow("empty season and \"Other\" share the last group")
            << QList<Loop> { loop("x", "Other", 2), loop("e", "", 1), loop("d", "Dunes", 9) } << "Dunes: d | Other: e x";
        // free50 leads in spite of its 50, because `free` is compared before sortOrder; then come
        // 0 and 1.
        QTest::newRow("free first, then sortOrder")
            << QList<Loop> { loop("paid1", "S", 1), loop("free50", "S", 50, true), loop("paid0", "S", 0) }
            << "S: free50 paid0 paid1";
        // The ids are deliberately out of alphabetical order, so falling back on the id would give
        // a b c and fail.
        QTest::newRow("ties keep the result's order")
            << QList<Loop> { loop("b", "S", 3), loop("a", "S", 3), loop("c", "S", 3) } << "S: b a c";
        // Z counts as min(10, 2) = 2 and so precedes Y at 4. Taking the sortOrder of Z's first
        // loop, 10, would put Y first.
        QTest::newRow("groups by their smallest sortOrder")
            << QList<Loop> { loop("z1", "Z", 10), loop("y", "Y", 4), loop("z2", "Z", 2) } << "Z: z2 z1 | Y: y";
        // No loops means no groups at all, not an empty Other group.
        QTest::newRow("nothing") << QList<Loop>() << "";
    }
    void groupBySeason()
    {
        QFETCH(QList<Loop>, loops);
        QFETCH(QString, expected);
        // The grouping is a static function, so these rows need neither server nor catalog.
        // seasonText flattens the groups to "season: ids", joined by " | ", which puts group order
        // and loop order into one comparison.
        QCOMPARE(seasonText(LoopCatalog::groupBySeason(loops)), expected);
    }

    void errorBeforeFirstResultEndsLoadingAndPrintsALine()
    {
        StubHttpServer server;
        server.enqueue(500, "down");
        CacheFixture fixture;
        const auto cache = fixture.make();
        DocumentStore::Configuration configuration { QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1) };
        DocumentStore store(configuration, fixture.http);
        LoopCatalog catalog(store, *cache);
        // Has to exist before startListening(), or the error line could be printed uncaptured.
        StdoutCapture output;
        catalog.startListening();
        // The reply arrives through the event loop, which the QTRY macros keep running. The 20 s
        // is a ceiling for slow machines, not a delay.
        QTRY_VERIFY_WITH_TIMEOUT(!catalog.isLoading(), 20000);
        QVERIFY(catalog.loops().isEmpty());
        QVERIFY(catalog.loopsBySeason().isEmpty());
        // An empty list after an error says nothing about which loops exist.
        QVERIFY(!catalog.hasDeliveredSnapshot());
        // Together with the newline count this pins the whole output: it starts with the error
        // line and nothing follows that line.
        QVERIFY2(output.text().startsWith("[LoopCatalog] listener error: "), qPrintable(output.text()));
        QCOMPARE(output.text().count('\n'), 1);

        // A reply with a read time and no document is a valid empty result. The lists look the
        // same as after the error; hasDeliveredSnapshot() is what tells the two apart.
        server.enqueue(200, "[{\"readTime\":\"2026-12-01T00:00:00Z\"}]");
        store.pollNow();
        QTRY_VERIFY_WITH_TIMEOUT(catalog.hasDeliveredSnapshot(), 20000);
        QVERIFY(catalog.loops().isEmpty());
    }

    void resultsReplaceTheListsAndReconcileTheCache()
    {
        StubHttpServer server;
        // Three entries, two usable: b is free, has version 2 and no season; "nameless" has no
        // filename; a belongs to Dunes.
        const QByteArray first = "[" + documentJson("b", required + ",\"free\":{\"booleanValue\":true},\"version\":{\"integerValue\":\"2\"}")
            + "," + documentJson("nameless", "\"title\":{\"stringValue\":\"T\"},\"thumbnailUrl\":{\"stringValue\":\"https://t\"}")
            + "," + documentJson("a", required + ",\"season\":{\"stringValue\":\"Dunes\"}") + "]";
        server.enqueue(200, first);
        server.enqueue(200, first); // the replaced subscription's poll may have gone out
        // Meant for the pollNow() further down. Replies are used up in order, so both copies of
        // `first` have to be consumed before that call, which the wait for two requests ensures.
        server.enqueue(200, "[{\"readTime\":\"2026-12-01T00:00:00Z\"}]");
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "a", QDateTime::currentDateTimeUtc());
        fixture.storeLoop(manifest, "b", QDateTime::currentDateTimeUtc(), 1); // the catalog has version 2
        // The manifest has to be on disk before make() builds the cache that is expected to know a
        // and b.
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        DocumentStore::Configuration configuration { QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1) };
        DocumentStore store(configuration, fixture.http);
        LoopCatalog catalog(store, *cache);
        QStringList signalOrder;
        // A listener finds the listed loops by id as soon as it hears of them (a resumed playlist
        // that waited for the first listing plays them from there).
        QList<bool> foundWhenTold;
        // Looks the loop up inside the handler, because a check made after the signal could not
        // show whether the lookup was already up to date when the signal went out.
        connect(&catalog, &LoopCatalog::loopsChanged, this, [&] {
            signalOrder << "loops";
            foundWhenTold << catalog.loop("a").has_value();
        });
        connect(&catalog, &LoopCatalog::freeLoopsChanged, this, [&] { signalOrder << "free"; });
        connect(&catalog, &LoopCatalog::loopsBySeasonChanged, this, [&] { signalOrder << "seasons"; });
        connect(&catalog, &LoopCatalog::isLoadingChanged, this, [&] { signalOrder << "loading"; });

        catalog.startListening();
        catalog.startListening(); // still one subscription
        QVERIFY(!catalog.hasDeliveredSnapshot());
        QTRY_VERIFY_WITH_TIMEOUT(!catalog.isLoading(), 20000);
        QVERIFY(catalog.hasDeliveredSnapshot());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 20000);
        // Leaves time for a surplus request or a second round of signals to show up; either would
        // break the exact comparisons that follow.
        QTest::qWait(200);
        // Each signal is sent once, although startListening() ran twice and two requests went out.
        // Loading ends last, so whoever waits for it finds all the lists filled.
        QCOMPARE(signalOrder, QStringList({ "loops", "free", "seasons", "loading" }));
        QCOMPARE(foundWhenTold, QList<bool>({ true }));
        QCOMPARE(catalog.loops().size(), 2);
        QCOMPARE(catalog.loops()[0].id, QString("b"));
        QCOMPARE(catalog.freeLoops().size(), 1);
        // b has no season and therefore lands in Other.
        QCOMPARE(seasonText(catalog.loopsBySeason()), QString("Dunes: a | Other: b"));
        QVERIFY(catalog.loop("a"));
        QVERIFY(!catalog.loop("nameless"));
        QVERIFY(cache->isCached("a"));
        // The cached copy of b has version 1 and the catalog lists 2, so it no longer counts as
        // cached; a is still listed and stays.
        QVERIFY(!cache->isCached("b"));

        store.pollNow();
        QTRY_VERIFY_WITH_TIMEOUT(catalog.loops().isEmpty(), 20000);
        QVERIFY(catalog.freeLoops().isEmpty());
        QVERIFY(catalog.loopsBySeason().isEmpty());
        QVERIFY(!catalog.loop("a")); // in an earlier result only
        // The handler ran once more, and by then the lookup no longer knew a.
        QCOMPARE(foundWhenTold, QList<bool>({ true, false }));
        // An empty live result is taken at its word: a is listed nowhere now, so it leaves the
        // cache.
        QVERIFY(!cache->isCached("a"));
        QCOMPARE(server.requests.size(), 3);

        catalog.stopListening();
        store.pollNow();
        // That no request comes cannot be waited for, only given time to be disproved.
        QTest::qWait(200);
        QCOMPARE(server.requests.size(), 3);
    }

    // A launch whose catalog does not answer lists the loops of the last live result, stored on
    // disk, and deletes nothing from the cache for them; the live result replaces them as a whole,
    // reconciles the cache and is stored in turn.
    void theStoredListingStandsInUntilTheLiveOne()
    {
        StubHttpServer server;
        server.enqueue(500, "down");
        CacheFixture fixture;
        CacheManifest manifest;
        // Covers the cases that reconciling treats differently: a is up to date, "older" is
        // outdated, and "gone" is not listed.
        fixture.storeLoop(manifest, "a", QDateTime::currentDateTimeUtc());
        fixture.storeLoop(manifest, "older", QDateTime::currentDateTimeUtc(), 1); // stored listing: version 2
        fixture.storeLoop(manifest, "gone", QDateTime::currentDateTimeUtc()); // in no listing
        fixture.writeManifest(manifest.toJson());
        const auto cache = fixture.make();
        // The test writes the listing through this object and hands the same one to the catalog,
        // so the read at the end sees what the catalog stored.
        const StoredListing stored(fixture.root.filePath(QLatin1String(StoredListing::fileName)));
        const QVariantMap fields { { "title", "T" }, { "thumbnailUrl", "https://t" }, { "filename", "f.mp4" } };
        QVariantMap newer = fields;
        newer.insert("version", qint64(2));
        QVERIFY(stored.write({ { "a", fields }, { "older", newer } }));
        DocumentStore::Configuration configuration { QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1) };
        DocumentStore store(configuration, fixture.http);
        LoopCatalog catalog(store, *cache, stored);
        // Created before listening starts, so that it counts both changes: on with the stored
        // listing, off with the live one.
        QSignalSpy storedShown(&catalog, &LoopCatalog::showsStoredListingChanged);
        LogCapture log;
        StdoutCapture output;

        catalog.startListening();
        QTRY_VERIFY_WITH_TIMEOUT(catalog.showsStoredListing(), 20000);
        // A stored listing counts as a delivered snapshot too, unlike the empty lists after an
        // error.
        QVERIFY(catalog.hasDeliveredSnapshot());
        QCOMPARE(catalog.loops().size(), 2);
        QVERIFY(catalog.loop("older"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        // Waiting for the error line first makes the checks below speak for the time after the
        // failure: the stored listing outlives it.
        QTRY_VERIFY_WITH_TIMEOUT(output.text().contains("listener error"), 20000);
        QVERIFY(catalog.showsStoredListing());
        QCOMPARE(catalog.loops().size(), 2);
        for (const char* loopId : { "a", "older", "gone" })
            QVERIFY2(cache->isCached(loopId) && QFile::exists(cache->storedFilePath(loopId)), loopId);

        server.enqueue(200, "[" + documentJson("a", required) + "," + documentJson("b", required + ",\"version\":{\"integerValue\":\"3\"}") + "]");
        store.pollNow();
        QTRY_VERIFY_WITH_TIMEOUT(!catalog.showsStoredListing(), 20000);
        QCOMPARE(storedShown.size(), 2);
        QVERIFY(catalog.loop("b"));
        QVERIFY(!catalog.loop("older"));
        QVERIFY(cache->isCached("a"));
        // Only the live result removes files: "older" and "gone" are in neither of its entries.
        QVERIFY(!cache->isCached("older"));
        QVERIFY(!cache->isCached("gone"));
        QCOMPARE(log.lines().filter("the live catalog is back").size(), 1);
        const auto kept = stored.read();
        QVERIFY(kept);
        QCOMPARE(kept->size(), 2);
        QCOMPARE(kept->at(1).id, QString("b"));
        // Decoding the stored data again shows that the version survives the trip to disk as the
        // number 3.
        QCOMPARE(Loop::fromDocument(kept->at(1).id, kept->at(1).data)->version, 3);
        catalog.stopListening();
    }

    // One bad field in the entry of the loop on screen: the loop is unknown, not gone. Its file
    // stays through every poll, and one line names it.
    void anUndecodableEntryKeepsItsCachedFile()
    {
        StubHttpServer server;
        // The title of dunes is an integer where a string is expected, so the entry exists but
        // cannot be decoded; tide is sound.
        const QByteArray result = "[" + documentJson("dunes", "\"title\":{\"integerValue\":\"7\"},\"thumbnailUrl\":{\"stringValue\":\"https://t\"},\"filename\":{\"stringValue\":\"f.mp4\"}")
            + "," + documentJson("tide", required) + "]";
        // More replies than the polls the test asks for, all the same, so it does not matter which
        // poll gets which.
        for (int poll = 0; poll < 4; ++poll)
            server.enqueue(200, result);
        CacheFixture fixture;
        CacheManifest manifest;
        fixture.storeLoop(manifest, "dunes", QDateTime::currentDateTimeUtc());
        fixture.storeLoop(manifest, "gone", QDateTime::currentDateTimeUtc());
        fixture.writeManifest(manifest.toJson());
        fixture.assignments.setForAll(DisplayAssignments::Assignment::loop("dunes"), { 1 });
        const auto cache = fixture.make();
        DocumentStore::Configuration configuration { QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1) };
        DocumentStore store(configuration, fixture.http);
        LoopCatalog catalog(store, *cache);

        LogCapture log;
        catalog.startListening();
        QTRY_VERIFY_WITH_TIMEOUT(catalog.hasDeliveredSnapshot(), 20000);
        // The removal of "gone" proves that the cache has been reconciled. Before that, finding
        // dunes still cached would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!cache->isCached("gone"), 20000);
        QCOMPARE(catalog.unreadableLoopIds(), QSet<QString>({ "dunes" }));
        QVERIFY(!catalog.loop("dunes"));
        QVERIFY(cache->isCached("dunes"));
        QVERIFY(QFile::exists(cache->storedFilePath("dunes")));

        // Taken before the poll, so that the wait below looks for one request more than whatever
        // number has been made so far.
        const qsizetype requests = server.requests.size();
        store.pollNow();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() > requests, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(catalog.loops().size(), 1, 20000);
        QVERIFY(cache->isCached("dunes"));
        QVERIFY(QFile::exists(cache->storedFilePath("dunes")));
        // Exactly one line, however many polls have delivered the same bad entry by now.
        QCOMPARE(log.lines().filter("[LoopCatalog] catalog entry dunes unreadable").size(), 1);
        catalog.stopListening();
    }
};

// A core application without a GUI is enough, but it is needed: replies and timers depend on its
// event loop.
QTEST_GUILESS_MAIN(tst_LoopCatalog)
#include "tst_LoopCatalog.moc"
