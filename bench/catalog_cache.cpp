// Catalog and cache benchmark helper (driven by catalog_cache.py):
//   bench_catalog_cache decode <loops> <runs>   decode a query reply of that many loops and apply it
//   bench_catalog_cache download <url> <runs>   download the URL into a fresh cache, seconds per run
#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "platform/backend/DocumentStore.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// Sort orders descend, so the rows arrive in the reverse of their sorted order: of 24 rows, loop-0
// gets 24 and loop-23 gets 1. Seasons repeat every 12 rows, and every seventh row from loop-0 is
// free.
QByteArray queryReply(int count)
{
    QByteArray json = "[";
    for (int n = 0; n < count; ++n) {
        const QByteArray id = "loop-" + QByteArray::number(n);
        const QByteArray url = "\"https://files.example.com/loops/" + id + "/";
        json += "{\"document\":{\"name\":\"projects/p/databases/(default)/documents/loops/" + id + "\",\"fields\":{"
            "\"title\":{\"stringValue\":\"Loop " + QByteArray::number(n) + "\"},"
            "\"thumbnailUrl\":{\"stringValue\":" + url + "thumb.jpg\"},"
            "\"previewUrl\":{\"stringValue\":" + url + "preview.mp4\"},"
            "\"filename\":{\"stringValue\":\"" + id + ".mp4\"},"
            "\"season\":{\"stringValue\":\"Season " + QByteArray::number(n % 12) + "\"},"
            "\"free\":{\"booleanValue\":" + (n % 7 == 0 ? "true" : "false") + "},"
            "\"sortOrder\":{\"integerValue\":\"" + QByteArray::number(count - n) + "\"},"
            "\"version\":{\"integerValue\":\"2\"},"
            "\"tags\":{\"arrayValue\":{\"values\":[{\"stringValue\":\"calm\"},{\"stringValue\":\"sea\"}]}},"
            "\"videoUrls\":{\"mapValue\":{\"fields\":{"
            "\"1080\":{\"stringValue\":" + url + "1080.mp4\"},\"1440\":{\"stringValue\":" + url + "1440.mp4\"},"
            "\"2160\":{\"stringValue\":" + url + "2160.mp4\"},\"1080-30\":{\"stringValue\":" + url + "1080-30.mp4\"}}}}"
            "}},\"readTime\":\"2026-12-01T00:00:00Z\"},";
    }
    // Takes off the last row's comma; count must be at least 1, or this would remove the opening
    // bracket.
    json.chop(1);
    return json + "]";
}

// Sorts its own copy, so the caller's list keeps its order. An even count yields the upper middle
// value: of 1, 2, 3 and 4, index 2 gives 3. The list must not be empty, so runs has to be at least
// 1.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Both paths lie under dir and http is passed as a pointer, so the two must outlive the manager
// built from this.
CacheManager::Dependencies cacheIn(const QTemporaryDir& dir, HttpClient& http)
{
    CacheManager::Dependencies dependencies;
    dependencies.cacheDir = dir.filePath(QStringLiteral("cache"));
    dependencies.tmpDir = dir.filePath(QStringLiteral("tmp"));
    dependencies.http = &http;
    return dependencies;
}

// The reply is built once, outside the timing. One cache serves all the runs, so later runs
// reconcile the same loops again.
int decode(int count, int runs)
{
    const QByteArray reply = queryReply(count);
    QTemporaryDir dir;
    HttpClient http;
    CacheManager cache(cacheIn(dir, http));
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QList<Loop> loops;
        for (const auto& document : DocumentStore::decodeQueryReply(reply))
            if (auto loop = Loop::fromDocument(document.id, document.data))
                loops.append(*loop);
        QHash<QString, Loop> index;
        for (const Loop& loop : loops)
            index.insert(loop.id, loop);
        const auto groups = LoopCatalog::groupBySeason(loops);
        cache.reconcile(loops);
        times.append(timer.nsecsElapsed() / 1e6);
        // Checked after the time is taken. A row that Loop::fromDocument rejects makes the count
        // fall short, and fewer than 12 rows cannot fill 12 seasons; either ends the benchmark
        // with 1.
        if (loops.size() != count || groups.size() != 12)
            return 1;
    }
    QTextStream(stdout) << "decode_ms " << median(times) << " bytes " << reply.size() << "\n";
    return 0;
}

int download(const QUrl& url, int runs)
{
    HttpClient http;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        // A new directory for each run keeps an earlier download from being reused; declared
        // before the cache, it is removed after the cache is destroyed.
        QTemporaryDir dir;
        CacheManager cache(cacheIn(dir, http));
        QEventLoop loop;
        bool failed = false;
        QElapsedTimer timer;
        timer.start();
        // The lambda has a name because the coroutine reaches its captures through the lambda
        // object, which must live until the download has finished; loop.exec() below holds this
        // scope open that long.
        auto task = [&]() -> QCoro::Task<> {
            // Caught here so that loop.quit() is reached after a failure too; otherwise exec()
            // would keep waiting.
            try {
                const QString loopId = QStringLiteral("bench");
                const QString filename = QStringLiteral("bench.mp4");
                co_await cache.download(loopId, filename, 1, url, std::nullopt);
            } catch (const std::exception& error) {
                QTextStream(stderr) << error.what() << "\n";
                failed = true;
            }
            loop.quit();
        };
        task();
        loop.exec();
        if (failed)
            return 1;
        times.append(timer.nsecsElapsed() / 1e9);
    }
    QTextStream(stdout) << "download_s " << median(times) << "\n";
    return 0;
}

} // namespace

// Exit codes: 0 for a printed result, 1 for a failed check or download, 2 for wrong arguments.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("decode"))
        return decode(arguments[2].toInt(), arguments[3].toInt());
    if (arguments.size() == 4 && arguments[1] == QLatin1String("download"))
        return download(QUrl(arguments[2]), arguments[3].toInt());
    QTextStream(stderr) << "usage: bench_catalog_cache decode <loops> <runs> | download <url> <runs>\n";
    return 2;
}
