// The HTTP client's cache: fresh replies come from it without a request, file downloads are never
// kept, and the memory copy stays within its budget and never outlives a newer reply.
#include "platform/net/HttpCache.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/StubHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkCacheMetaData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps a reply fresh for longer than the test takes, so a repeated GET may be answered without
// asking the server.
const QByteArray freshForAMinute = "Cache-Control: max-age=60\r\n";

QNetworkCacheMetaData metaData(const QUrl& url)
{
    QNetworkCacheMetaData data;
    data.setUrl(url);
    data.setSaveToDisk(true);
    data.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(60));
    return data;
}

// Follows the order a network cache expects: prepare hands out a device, the body is written to
// it, and insert takes it back along with its ownership. A failed QVERIFY leaves this helper only,
// not the test that called it.
void store(HttpCache& cache, const QUrl& url, const QByteArray& body)
{
    QIODevice* device = cache.prepare(metaData(url));
    QVERIFY(device);
    device->write(body);
    cache.insert(device);
}

// The caller owns the device that data returns, hence the unique_ptr. The marker text tells a miss
// from a stored body that is empty.
QByteArray read(HttpCache& cache, const QUrl& url)
{
    std::unique_ptr<QIODevice> device(cache.data(url));
    return device ? device->readAll() : QByteArray("<none>");
}

} // namespace

class tst_HttpCache : public QObject
{
    Q_OBJECT

private slots:
    void freshRepliesComeFromTheCacheAndDownloadsAreNotKept()
    {
        QTemporaryDir dir;
        StubHttpServer server;
        HttpClient http;
        http.installCache(1024 * 1024, 16 * 1024 * 1024, dir.filePath("http"));
        const QUrl url(server.baseUrl() + "notices.json");
        server.enqueue(200, "[1]", freshForAMinute);
        QCOMPARE(awaitTask(http.get(url)).body, QByteArray("[1]"));
        QCOMPARE(awaitTask(http.get(url)).body, QByteArray("[1]"));
        // Two GETs but one request: the second body came from the cache.
        QCOMPARE(server.requests.size(), 1);

        // The same freshness header as above, yet both downloads reach the server, so a reply is
        // queued for each and the count goes from 1 to 3.
        const QUrl video(server.baseUrl() + "loop.mp4");
        server.enqueue(200, "video bytes", freshForAMinute);
        server.enqueue(200, "video bytes", freshForAMinute);
        QCOMPARE(awaitTask(http.download(video, dir.filePath("a.mp4"), {})), 200);
        QCOMPARE(awaitTask(http.download(video, dir.filePath("b.mp4"), {})), 200);
        QCOMPARE(server.requests.size(), 3);
    }

    void memoryCopiesStayWithinTheBudget()
    {
        QTemporaryDir dir;
        // Ten bytes hold two of the four-byte bodies below but not three, so reading a third has
        // to push one out.
        HttpCache cache(10);
        cache.setCacheDirectory(dir.path());
        const QUrl a("http://127.0.0.1/a"), b("http://127.0.0.1/b"), c("http://127.0.0.1/c");
        store(cache, a, "aaaa");
        store(cache, b, "bbbb");
        store(cache, c, "cccc");
        QCOMPARE(read(cache, a), QByteArray("aaaa"));
        QCOMPARE(read(cache, b), QByteArray("bbbb"));
        QCOMPARE(cache.memoryUsed(), 8);
        QCOMPARE(read(cache, c), QByteArray("cccc")); // a, read least recently, leaves memory
        QCOMPARE(cache.memoryUsed(), 8);
        // Now b is the one read least recently and makes room, leaving c and a at 8 bytes.
        QCOMPARE(read(cache, a), QByteArray("aaaa")); // from disk again
        QCOMPARE(cache.memoryUsed(), 8);

        // A body larger than the whole budget stays on disk only.
        store(cache, b, "a body of more than ten bytes");
        QCOMPARE(read(cache, b), QByteArray("a body of more than ten bytes"));
        QVERIFY(cache.memoryUsed() <= 10);
    }

    void aNewerReplyReplacesTheMemoryCopy()
    {
        QTemporaryDir dir;
        HttpCache cache(1024);
        cache.setCacheDirectory(dir.path());
        const QUrl url("http://127.0.0.1/manifest");
        store(cache, url, "old");
        // This read matters: it gives the cache the chance to hold the old body in memory, which
        // the next store must then replace.
        QCOMPARE(read(cache, url), QByteArray("old"));
        store(cache, url, "new");
        QCOMPARE(read(cache, url), QByteArray("new"));
        QVERIFY(cache.remove(url));
        QCOMPARE(read(cache, url), QByteArray("<none>"));
        // Removal has to give back the memory too, not just make the next read miss.
        QCOMPARE(cache.memoryUsed(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_HttpCache)
#include "tst_HttpCache.moc"
