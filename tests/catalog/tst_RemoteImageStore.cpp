// Catalog images against a loopback stub server: retries and their waits, shared fetches, the
// memory bound in decoded bytes, large images decoded at the drawn size, absurd sizes refused, and
// which URLs are read at all.
#include "catalog/RemoteImageStore.h"
#include "platform/core/AppPaths.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

namespace {

// A PNG followed by `padding` bytes that decoders ignore: the cost of an entry is the encoded size.
QByteArray paddedPng(const QColor& colour, qsizetype padding = 0)
{
    // A PNG ends with its own end chunk, so the zeros after it do not change the picture.
    return TestFiles::png(colour) + QByteArray(padding, '\0');
}

// Queues replies written as "503", "200" (an image), "text" (200 with a body that is no image) or
// "cut" (a reply cut off mid-body, which the client throws for).
void enqueueAll(StubHttpServer& server, const QStringList& replies)
{
    // Replies are served in the order queued, so the list reads as the story of one fetch: {
    // "503", "200" } fails once and then succeeds.
    for (const QString& reply : replies) {
        // The words are tested first because the last branch turns what remains into a status
        // number, "404" into 404. The 64 KiB of padding on "cut" gives a body long enough to be
        // broken off partway.
        if (reply == QLatin1String("text"))
            server.enqueue(200, "<html>not an image</html>", "Content-Type: text/html\r\n");
        else if (reply == QLatin1String("cut"))
            server.enqueue({ 200, paddedPng(Qt::red, 64 * 1024), {}, StubHttpServer::Delivery::CutOff, 100 });
        else if (reply == QLatin1String("200"))
            server.enqueue(200, paddedPng(Qt::red), "Content-Type: image/png\r\n");
        else
            server.enqueue(reply.toInt(), "failure");
    }
}

// Without an image this returns an invalid QColor, which equals none of the expected colours. A
// missing image thus fails the comparison instead of dereferencing an empty optional.
QColor firstPixel(const std::optional<LoadedImage>& loaded)
{
    return loaded ? loaded->image.pixelColor(0, 0) : QColor();
}

} // namespace

class TestRemoteImageStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests and points QStandardPaths at its test locations, so that files
    // written below do not land among the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fetchesWithRetries_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<bool>("expectImage");
        QTest::addColumn<int>("expectedRequests");
        // The sum of the waits between requests: one retry gives 500, two give 500 + 1500 = 2000.
        QTest::addColumn<int>("minimumWaitMs");

        QTest::newRow("200") << QStringList { "200" } << true << 1 << 0;
        QTest::newRow("503 then 200: one retry after 0.5 s") << QStringList { "503", "200" } << true << 2 << 500;
        QTest::newRow("429 then 200") << QStringList { "429", "200" } << true << 2 << 500;
        QTest::newRow("408, 500, 200: waits 0.5 s and 1.5 s") << QStringList { "408", "500", "200" } << true << 3 << 2000;
        QTest::newRow("cut off twice, then 200") << QStringList { "cut", "cut", "200" } << true << 3 << 2000;
        // 404 and 403 are final answers, whereas 408, 429, 500 and 503 in the other rows are worth
        // another try.
        QTest::newRow("404: one request") << QStringList { "404" } << false << 1 << 0;
        QTest::newRow("403: one request") << QStringList { "403" } << false << 1 << 0;
        // Three requests are the limit. There are two waits between them, hence 2000 ms, the same
        // as for a success on the third.
        QTest::newRow("503 three times") << QStringList { "503", "503", "503" } << false << 3 << 2000;
        QTest::newRow("cut off three times") << QStringList { "cut", "cut", "cut" } << false << 3 << 2000;
        // The transfer succeeded and only decoding failed; the same bytes would fail again.
        QTest::newRow("200 that is no image: no retry") << QStringList { "text" } << false << 1 << 0;
    }

    void fetchesWithRetries()
    {
        QFETCH(QStringList, replies);
        QFETCH(bool, expectImage);
        QFETCH(int, expectedRequests);
        QFETCH(int, minimumWaitMs);

        StubHttpServer server;
        enqueueAll(server, replies);
        RemoteImageStore store;
        const QUrl url(server.baseUrl() + "thumb.png");

        QElapsedTimer clock;
        clock.start();
        // Waits for the whole task, including its retries, so the request count below is final.
        const std::optional<LoadedImage> loaded = awaitTask(store.image(url));
        QCOMPARE(loaded.has_value(), expectImage);
        QCOMPARE(server.requests.size(), expectedRequests);
        // The 50 ms allow for timers that fire slightly early. There is no upper limit, since a
        // slow machine may take longer; in the rows with 0 the check always holds.
        QVERIFY2(clock.elapsed() >= minimumWaitMs - 50, qPrintable(QString::number(clock.elapsed())));
        // cachedImage() answers at once, without a fetch, so it shows whether the result was kept:
        // images are, failures are not.
        QCOMPARE(store.cachedImage(url).has_value(), expectImage);
        if (expectImage) {
            QCOMPARE(firstPixel(loaded), QColor(Qt::red));
            // From memory now: no further request.
            QVERIFY(awaitTask(store.image(url)).has_value());
            QCOMPARE(server.requests.size(), expectedRequests);
        } else {
            // Failures are not remembered: the next request fetches again.
            server.enqueue(200, paddedPng(Qt::blue));
            QCOMPARE(firstPixel(awaitTask(store.image(url))), QColor(Qt::blue));
            QCOMPARE(server.requests.size(), expectedRequests + 1);
        }
    }

    void requestsAreBareGets()
    {
        StubHttpServer server;
        server.enqueue(200, paddedPng(Qt::red));
        RemoteImageStore store;
        // The query has to reach the server unchanged, as part of the target.
        awaitTask(store.image(QUrl(server.baseUrl() + "still.png?v=2")));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().method, QByteArray("GET"));
        QCOMPARE(server.requests.first().target, QByteArray("/still.png?v=2"));
        QVERIFY(!server.requests.first().headers.contains("authorization"));
    }

    void simultaneousCallersShareOneFetch()
    {
        StubHttpServer server;
        // Replies are held back until release(), which keeps the first fetch open while the second
        // caller asks.
        server.hold();
        server.enqueue(200, paddedPng(Qt::green));
        RemoteImageStore store;
        const QUrl url(server.baseUrl() + "shared.png");

        std::optional<LoadedImage> first;
        std::optional<LoadedImage> second;
        int finished = 0;
        // The coroutine reaches its captures through this lambda and writes into the test's
        // locals, so all of them have to outlive it. The wait for `finished` to reach 2 ensures
        // that on the passing path.
        auto ask = [&](std::optional<LoadedImage>& into) -> QCoro::Task<> {
            into = co_await store.image(url);
            ++finished;
        };
        // The returned task is dropped on purpose: a QCoro task starts when called and runs on
        // without its handle. Using awaitTask here would block, since the reply is still held.
        ask(first);
        ask(second);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
        server.release();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 10000);
        // Counted again now that both callers are done, because a second fetch could have started
        // after the release.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(firstPixel(first), QColor(Qt::green));
        QCOMPARE(first->image, second->image);
    }

    // The bound counts decoded bytes: four flat pictures of 20 MiB each (a few kilobytes as PNG)
    // asked for whole cannot all stay.
    void memoryIsBoundByDecodedBytes()
    {
        StubHttpServer server;
        // 2560 × 2048 pixels at 4 bytes each are 20,971,520 bytes, or 20 MiB. Three make 60 MiB
        // and four 80, so the expected count of three depends on memoryCostLimit lying between
        // those; changing the limit means changing this test.
        const QSize whole(2560, 2048);
        RemoteImageStore store;
        QList<QUrl> urls;
        for (int i = 0; i < 4; ++i) {
            server.enqueue(200, TestFiles::png(QColor(i * 60, 0, 0), whole));
            urls.append(QUrl(server.baseUrl() + QStringLiteral("big-%1.png").arg(i)));
            // Asking at the full size rules out a reduced decode, so each picture takes its full
            // 20 MiB.
            const std::optional<LoadedImage> loaded = awaitTask(store.image(urls.last(), whole));
            QVERIFY(loaded);
            QCOMPARE(loaded->image.size(), whole);
            // Checked after every image, so the bound has to hold all along and not just at the
            // end.
            QVERIFY(store.decodedBytes() <= RemoteImageStore::memoryCostLimit);
        }
        int kept = 0;
        for (const QUrl& url : urls)
            kept += store.cachedImage(url, whole).has_value() ? 1 : 0;
        QCOMPARE(kept, 3);
        // The newest image has to be among the three: the store makes room for it rather than
        // turning it away.
        QVERIFY(store.cachedImage(urls.last(), whole).has_value());

        // A dropped image is simply fetched again.
        const auto droppedAt = std::find_if(urls.cbegin(), urls.cend(),
                                            [&](const QUrl& url) { return !store.cachedImage(url, whole); });
        QVERIFY(droppedAt != urls.cend());
        const QUrl dropped = *droppedAt;
        // A small blue picture this time, told apart from the dark originals by its colour. It is
        // the fifth request after the four above.
        server.enqueue(200, paddedPng(Qt::blue));
        QCOMPARE(firstPixel(awaitTask(store.image(dropped, whole))), QColor(Qt::blue));
        QCOMPARE(server.requests.size(), 5);
    }

    // A catalog of 40 thumbnails that each declare 5000×5000: decoded no larger than they are
    // drawn, so all of them stay within the bound. In black and white, so that each decodes in
    // milliseconds; whole, each would still take 3 MB, the forty 120 MB.
    void oversizedThumbnailsStayUnderTheBound_data()
    {
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("a magnified tile") << QSize(264, 149);
        // QSize() is empty, which stands for "no size given"; the test then expects the decode for
        // largestDrawnPixels().
        QTest::newRow("the loop card (no size given)") << QSize();
    }

    void oversizedThumbnailsStayUnderTheBound()
    {
        QFETCH(QSize, drawn);
        const QSize declared(5000, 5000);
        // One bit per pixel: a row of 5000 pixels takes 625 bytes, padded to 628, so the whole
        // picture takes about 3.1 MB. Encoded once and used for all forty replies.
        const QByteArray thumbnail = TestFiles::png(Qt::white, declared, QImage::Format_Mono);
        StubHttpServer server;
        RemoteImageStore store;
        const QSize expected = RemoteImageStore::decodedSize(declared, drawn.isEmpty() ? RemoteImageStore::largestDrawnPixels() : drawn);
        // Guards the premise: if the expected decode were as large as the original, the test would
        // no longer show any reduction.
        QVERIFY(expected.width() < declared.width());
        QList<QUrl> urls;
        for (int i = 0; i < 40; ++i) {
            server.enqueue(200, thumbnail, "Content-Type: image/png\r\n");
            urls.append(QUrl(server.baseUrl() + QStringLiteral("thumb-%1.png").arg(i)));
            const std::optional<LoadedImage> loaded = awaitTask(store.image(urls.last(), drawn));
            QVERIFY(loaded);
            // fullSize still reports the declared 5000 × 5000, although the image itself is
            // smaller.
            QCOMPARE(loaded->fullSize, declared);
            QCOMPARE(loaded->image.size(), expected);
            QVERIFY2(store.decodedBytes() <= RemoteImageStore::memoryCostLimit, qPrintable(QString::number(store.decodedBytes())));
        }
        // Scrolling back finds them in memory while they fit: no further request.
        const qint64 each = store.cachedImage(urls.last(), drawn)->image.sizeInBytes();
        // Whether forty decodes fit depends on the drawn size. Where they do not, some have
        // rightly been dropped and would be fetched again, so the request count is checked only if
        // they fit.
        if (40 * each <= RemoteImageStore::memoryCostLimit) {
            for (const QUrl& url : urls)
                QVERIFY(awaitTask(store.image(url, drawn)));
            QCOMPARE(server.requests.size(), 40);
        }
    }

    // The declared size is read from the header and an absurd one refused, though the file is small
    // and Qt's own decoder would take it: in black and white, 41 megapixels decode to 5 MB.
    void refusesAbsurdDeclaredSizes_data()
    {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<bool>("expectImage");
        QTest::newRow("5000×5000") << QSize(5000, 5000) << true;
        // 7680 × 4320 is 33.2 million pixels and still accepted, so the pixel limit lies between
        // that and the 41 million of the next row.
        QTest::newRow("an 8K still") << QSize(7680, 4320) << true;
        // Both sides are well below 16384, so it is the pixel count alone that refuses this one.
        QTest::newRow("41 megapixels") << QSize(6400, 6400) << false;
        // Just 160,000 pixels, so only the length of the side can be the reason here.
        QTest::newRow("a side above 16384") << QSize(20000, 8) << false;
    }

    void refusesAbsurdDeclaredSizes()
    {
        QFETCH(QSize, declared);
        QFETCH(bool, expectImage);
        StubHttpServer server;
        server.enqueue(200, TestFiles::png(Qt::white, declared, QImage::Format_Mono));
        RemoteImageStore store;
        const QUrl url(server.baseUrl() + "still.png");
        // A drawn size far below the declared one does not rescue a picture: the refusal goes by
        // what the header declares, not by what the decode would take.
        const std::optional<LoadedImage> loaded = awaitTask(store.image(url, QSize(880, 495)));
        QCOMPARE(loaded.has_value(), expectImage);
        QCOMPARE(store.cachedImage(url, QSize(880, 495)).has_value(), expectImage);
        // Refused, not failed: no retry.
        QCOMPARE(server.requests.size(), 1);
        if (expectImage)
            QCOMPARE(loaded->image.size(), RemoteImageStore::decodedSize(declared, QSize(880, 495)));
    }

    // A decode for a tile does not serve the card: the card's ask fetches again (after the
    // tile's fetch, never beside it) and its larger decode then serves the tile too.
    void largerAskFetchesAgain()
    {
        const QSize declared(2000, 2000);
        StubHttpServer server;
        // Held until both asks are in, so that the card asks while the tile's fetch is still under
        // way.
        server.hold();
        // Two replies with the same picture, one for each of the two expected fetches.
        server.enqueue(200, TestFiles::png(Qt::red, declared, QImage::Format_Grayscale8));
        server.enqueue(200, TestFiles::png(Qt::red, declared, QImage::Format_Grayscale8));
        RemoteImageStore store;
        const QUrl url(server.baseUrl() + "thumb.png");

        std::optional<LoadedImage> tile;
        std::optional<LoadedImage> card;
        int finished = 0;
        auto ask = [&](std::optional<LoadedImage>& into, QSize drawn) -> QCoro::Task<> {
            into = co_await store.image(url, drawn);
            ++finished;
        };
        // The order matters: the smaller ask has to start the fetch. Both sizes are square like
        // the picture, so the decodes come out at exactly 200 and 800 pixels a side.
        ask(tile, QSize(200, 200));
        ask(card, QSize(800, 800));
        // One request although two callers are waiting: the card's fetch has not started yet.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
        server.release();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 10000);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(tile->image.size(), QSize(200, 200));
        QCOMPARE(card->image.size(), QSize(800, 800));
        // Asked for at 200, the store returns the 800 decode: an image larger than needed will do,
        // a smaller one will not.
        const std::optional<LoadedImage> again = store.cachedImage(url, QSize(200, 200));
        QVERIFY(again);
        QCOMPARE(again->image.size(), QSize(800, 800));
    }

    void readsOnlyAllowedSources_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("expectImage");

        QTest::newRow("file in the data folder") << "data" << true;
        QTest::newRow("file in the cache folder") << "cache" << true;
        QTest::newRow("file outside the application's folders") << "outside" << false;
        // The link's own path lies inside the data folder, so the row passes only if the link is
        // resolved before the folder is compared.
        QTest::newRow("link in the data folder to a file outside") << "link" << false;
        // Compared as bare text, "<folder>-other/still.png" starts with "<folder>". The comparison
        // has to end at a path separator.
        QTest::newRow("data folder's name as a prefix of another folder") << "sibling" << false;
        // Plain http as such is not refused, since the other tests fetch from the loopback server
        // that way; it is the other host that matters.
        QTest::newRow("plain http to another machine") << "remote-http" << false;
        QTest::newRow("another scheme") << "ftp" << false;
    }

    void readsOnlyAllowedSources()
    {
        QFETCH(QString, where);
        QFETCH(bool, expectImage);

        // Deleted together with its contents when the test function returns, so it has to live
        // until the image has been asked for.
        QTemporaryDir outside;
        const QString outsideFile = TestFiles::write(QDir(outside.path()), "outside.png", paddedPng(Qt::red));
        const QDir data(AppPaths::subdirectory("heroStills-test"));
        const QDir cache(AppPaths::cacheSubdirectory("heroStills"));
        QUrl url;
        if (where == "data")
            url = QUrl::fromLocalFile(TestFiles::write(data, "still.png", paddedPng(Qt::red)));
        else if (where == "cache")
            url = QUrl::fromLocalFile(TestFiles::write(cache, "still.png", paddedPng(Qt::red)));
        else if (where == "outside")
            url = QUrl::fromLocalFile(outsideFile);
        else if (where == "link") {
            const QString link = data.filePath("link.png");
            // A link left by an earlier run would make QFile::link fail, as it does not overwrite.
            // Removing it deletes the link, not the file it points to.
            QFile::remove(link);
            QVERIFY(QFile::link(outsideFile, link));
            url = QUrl::fromLocalFile(link);
        } else if (where == "sibling") {
            const QString sibling = AppPaths::appSupportDirectory() + "-other";
            QDir().mkpath(sibling);
            url = QUrl::fromLocalFile(TestFiles::write(QDir(sibling), "still.png", paddedPng(Qt::red)));
        } else if (where == "remote-http")
            url = QUrl("http://192.0.2.1/still.png");
        else
            url = QUrl("ftp://127.0.0.1/still.png");

        RemoteImageStore store;
        QElapsedTimer clock;
        clock.start();
        const std::optional<LoadedImage> loaded = awaitTask(store.image(url));
        QCOMPARE(loaded.has_value(), expectImage);
        // A refused URL is not tried again and again.
        QVERIFY(clock.elapsed() < 1000);
        // The refused files hold the same red picture as the allowed ones, so a refusal is due to
        // the location and not to the content.
        if (expectImage)
            QCOMPARE(firstPixel(loaded), QColor(Qt::red));
    }
};

QTEST_GUILESS_MAIN(TestRemoteImageStore)
#include "tst_RemoteImageStore.moc"
