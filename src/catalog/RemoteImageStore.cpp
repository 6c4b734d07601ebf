#include "catalog/RemoteImageStore.h"

#include "catalog/InFlightImage.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/net/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

namespace {

QImage decode(const QByteArray& encoded)
{
    return QImage::fromData(encoded);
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
}

RemoteImageStore::~RemoteImageStore() = default;

std::optional<LoadedImage> RemoteImageStore::cachedImage(const QUrl& url) const
{
    if (const QImage* image = m_memory.object(url))
        return LoadedImage { *image };
    return std::nullopt;
}

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::image(QUrl url)
{
    if (std::optional<LoadedImage> hit = cachedImage(url))
        co_return hit;
    std::shared_ptr<InFlightImage> flight = m_inFlight.value(url);
    if (!flight) {
        flight = std::make_shared<InFlightImage>();
        m_inFlight.insert(url, flight);
        // Runs on its own: a caller that goes away neither cancels it nor its other waiters.
        runFetch(flight, url);
    }
    if (!flight->isDone())
        co_await qCoro(flight.get(), &InFlightImage::finished);
    co_return flight->result();
}

QCoro::Task<> RemoteImageStore::runFetch(std::shared_ptr<InFlightImage> flight, QUrl url)
{
    QPointer<RemoteImageStore> self(this);
    std::optional<LoadedImage> result = co_await fetch(url);
    if (self)
        m_inFlight.remove(url);
    // Failures are not remembered: the next request for the URL starts a new fetch.
    flight->finish(std::move(result));
}

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::fetch(QUrl url)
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
    co_return co_await decodeAndKeep(url, *encoded);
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

QCoro::Task<std::optional<LoadedImage>> RemoteImageStore::decodeAndKeep(QUrl url, QByteArray encoded)
{
    QPointer<RemoteImageStore> self(this);
    const QImage image = co_await QtConcurrent::run(decode, encoded);
    if (image.isNull())
        co_return std::nullopt;
    if (self)
        m_memory.insert(url, new QImage(image), qMax<qsizetype>(encoded.size(), 1));
    co_return LoadedImage { image };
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
