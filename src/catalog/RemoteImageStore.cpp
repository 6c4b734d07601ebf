#include "catalog/RemoteImageStore.h"

#include "catalog/InFlightImage.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A whole decoded picture scaled down to `target`. A fast pass to twice the target comes first, so
// the smoothing pass reads a few times the target's pixels rather than every pixel of a huge source.
QImage reduced(const QImage& whole, QSize target)
{
    QImage image = whole;
    const QSize twice = target * 2;
    if (image.width() > 2 * twice.width() || image.height() > 2 * twice.height())
        image = image.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Reads the declared size from the header first: an absurd one is refused before any pixel is
// decoded, and a large one is decoded scaled down to what is drawn.
LoadedImage decode(QByteArray encoded, QSize drawnPixels)
{
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (RemoteImageStore::isAbsurdSize(declared))
        return {};
    // A second guard for a decoder that finds more pixels than its header declared.
    reader.setAllocationLimit(int(RemoteImageStore::maxDeclaredPixels * 4 / (1024 * 1024)) + 1);
    const QSize target = RemoteImageStore::decodedSize(declared, drawnPixels);
    if (target == declared)
        return LoadedImage { reader.read(), declared };
    // JPEG decodes at a fraction of its size by itself; other formats decode whole, then shrink.
    if (reader.format() == "jpeg") {
        reader.setScaledSize(target);
        return LoadedImage { reader.read(), declared };
    }
    const QImage whole = reader.read();
    return LoadedImage { whole.isNull() ? QImage() : reduced(whole, target), declared };
}

std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes)
{
    return RegularFile::readOrLog(path, maxBytes, lcCatalog, "RemoteImageStore");
}

} // namespace

RemoteImageStore& RemoteImageStore::shared()
{
    // Lives to the end of the process, like the fetches that may still hold it.
    static RemoteImageStore* store = new RemoteImageStore;
    return *store;
}

RemoteImageStore::RemoteImageStore(QObject* parent)
    : RemoteImageStore(Dependencies {}, parent)
{
}

RemoteImageStore::RemoteImageStore(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_http(dependencies.http ? dependencies.http : &HttpClient::shared())
    , m_localFolders(dependencies.localFolders)
{
    if (m_localFolders.isEmpty())
        m_localFolders = { AppPaths::appSupportDirectory(), AppPaths::cacheDirectory() };
    m_memory.setMaxCost(memoryCostLimit);
    m_decoders.setMaxThreadCount(maxParallelDecodes);
}

RemoteImageStore::~RemoteImageStore() = default;

std::optional<LoadedImage> RemoteImageStore::cachedImage(const QUrl& url, QSize drawnPixels) const
{
    const LoadedImage* kept = m_memory.object(url);
    if (!kept || !covers(*kept, drawnPixels.isEmpty() ? largestDrawnPixels() : drawnPixels))
        return std::nullopt;
    return *kept;
}

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::image(QUrl url, QSize drawnPixels)
{
    if (drawnPixels.isEmpty())
        drawnPixels = largestDrawnPixels();
    QPointer<RemoteImageStore> self(this);
    std::optional<LoadedImage> result;
    // A running fetch for a smaller size is waited for, then the image is fetched at this size:
    // still one fetch per URL at a time. Two rounds at most: the second fetch is this caller's own.
    for (int round = 0; round < 2 && self; ++round) {
        if (std::optional<LoadedImage> hit = cachedImage(url, drawnPixels))
            co_return hit;
        std::shared_ptr<InFlightImage> flight = m_inFlight.value(url);
        if (!flight) {
            flight = std::make_shared<InFlightImage>();
            m_inFlight.insert(url, flight);
            // Runs on its own: a caller that goes away neither cancels it nor its other waiters.
            runFetch(flight, url, drawnPixels);
        }
        if (!flight->isDone())
            co_await qCoro(flight.get(), &InFlightImage::finished);
        result = flight->result();
        if (!result || covers(*result, drawnPixels))
            break;
    }
    co_return result;
}

QCoro::Task<> RemoteImageStore::runFetch(std::shared_ptr<InFlightImage> flight, QUrl url, QSize drawnPixels)
{
    QPointer<RemoteImageStore> self(this);
    std::optional<LoadedImage> result = co_await fetch(url, drawnPixels);
    if (self)
        m_inFlight.remove(url);
    // Failures are not remembered: the next request for the URL starts a new fetch.
    flight->finish(std::move(result));
}

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::fetch(QUrl url, QSize drawnPixels)
{
    if (!isAllowedSource(url))
        co_return std::nullopt;
    QPointer<RemoteImageStore> self(this);
    std::optional<QByteArray> encoded;
    if (url.isLocalFile())
        encoded = co_await readLocalFile(url);
    else
        encoded = co_await download(url);
    if (!self || !encoded)
        co_return std::nullopt;
    co_return co_await decodeAndKeep(url, *encoded, drawnPixels);
}

QCoro::Task<std::optional<QByteArray>> RemoteImageStore::download(QUrl url)
{
    QPointer<RemoteImageStore> self(this);
    HttpClient::RequestOptions options;
    options.maxReplyBytes = maxImageBytes;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if (attempt > 0) {
            // Precise: a coarse timer may end a wait up to 5 % early.
            QTimer wait;
            wait.setTimerType(Qt::PreciseTimer);
            wait.setSingleShot(true);
            wait.start(retryWait(attempt - 1));
            co_await wait;
        }
        if (!self)
            co_return std::nullopt;
        HttpClient::Headers noHeaders;
        std::optional<HttpResponse> response;
        try {
            response = co_await m_http->get(url, noHeaders, options);
        } catch (const NetworkError&) {
            continue;
        }
        const int status = response->statusCode.value_or(200);
        if (status >= 200 && status <= 299)
            co_return response->body;
        if (!isRetryableStatus(status))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> RemoteImageStore::readLocalFile(QUrl url)
{
    const QString path = url.toLocalFile();
    co_return co_await QtConcurrent::run(readWhole, path, maxImageBytes);
}

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::decodeAndKeep(QUrl url, QByteArray encoded, QSize drawnPixels)
{
    QPointer<RemoteImageStore> self(this);
    const LoadedImage loaded = co_await QtConcurrent::run(&m_decoders, decode, std::move(encoded), drawnPixels);
    if (loaded.image.isNull())
        co_return std::nullopt;
    if (self)
        keep(url, loaded);
    co_return loaded;
}

// Charged at its decoded size. A larger decode already kept stays: it serves this size too.
void RemoteImageStore::keep(const QUrl& url, const LoadedImage& loaded)
{
    if (const LoadedImage* kept = m_memory.object(url); kept && kept->image.sizeInBytes() > loaded.image.sizeInBytes())
        return;
    m_memory.insert(url, new LoadedImage(loaded), qMax<qsizetype>(loaded.image.sizeInBytes(), 1));
}

qint64 RemoteImageStore::decodedBytes() const
{
    qint64 total = 0;
    const QList<QUrl> urls = m_memory.keys();
    for (const QUrl& url : urls) {
        if (const LoadedImage* kept = m_memory.object(url))
            total += kept->image.sizeInBytes();
    }
    return total;
}

QSize RemoteImageStore::decodedSize(QSize fullSize, QSize drawnPixels)
{
    if (drawnPixels.isEmpty() || fullSize.isEmpty())
        return fullSize;
    const qint64 fullWidth = fullSize.width();
    const qint64 fullHeight = fullSize.height();
    // The axis that needs the larger scale decides; the other is rounded up. Whole numbers, so a
    // 16:9 picture drawn 16:9 comes out exactly at the drawn size.
    if (qint64(drawnPixels.width()) * fullHeight >= qint64(drawnPixels.height()) * fullWidth) {
        if (drawnPixels.width() >= fullWidth)
            return fullSize;
        return QSize(drawnPixels.width(), int((fullHeight * drawnPixels.width() + fullWidth - 1) / fullWidth));
    }
    if (drawnPixels.height() >= fullHeight)
        return fullSize;
    return QSize(int((fullWidth * drawnPixels.height() + fullHeight - 1) / fullHeight), drawnPixels.height());
}

bool RemoteImageStore::covers(const LoadedImage& loaded, QSize drawnPixels)
{
    if (!loaded.isReduced())
        return true;
    const QSize wanted = decodedSize(loaded.fullSize, drawnPixels);
    return loaded.image.width() >= wanted.width() && loaded.image.height() >= wanted.height();
}

bool RemoteImageStore::isAbsurdSize(QSize declared)
{
    return declared.isEmpty() || declared.width() > maxDeclaredSide || declared.height() > maxDeclaredSide
        || qint64(declared.width()) * declared.height() > maxDeclaredPixels;
}

QSize RemoteImageStore::largestDrawnPixels()
{
    qreal ratio = 1;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (const QScreen* screen : screens)
            ratio = std::max(ratio, screen->devicePixelRatio());
    }
    return QSize(int(std::ceil(largestFrame.width() * ratio)), int(std::ceil(largestFrame.height() * ratio)));
}

std::chrono::milliseconds RemoteImageStore::retryWait(int retry)
{
    // 0.5 s × 3^retry.
    int factor = 1;
    for (int i = 0; i < retry; ++i)
        factor *= 3;
    return std::chrono::milliseconds(500 * factor);
}

bool RemoteImageStore::isRetryableStatus(int status)
{
    return status == 408 || status == 429 || status >= 500;
}

bool RemoteImageStore::isAllowedSource(const QUrl& url) const
{
    if (!url.isLocalFile())
        return HttpClient::isAllowed(url);
    return AppPaths::isInsideFolders(url.toLocalFile(), m_localFolders);
}

#include "moc_RemoteImageStore.cpp"
