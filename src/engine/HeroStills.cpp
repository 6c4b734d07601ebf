/*
 * Delivers a loop's still from disk if the stored file decodes, otherwise from the network, and
 * then keeps the downloaded bytes. fetch runs the steps in that order; readFile and decode do
 * their work on the thread pool, while download turns a failed request into empty bytes. Empty
 * bytes decode to a null image, so each failure reaches the caller as a null image and not as an
 * exception from download. The helpers are static because the object may be gone after a wait.
 */
#include "engine/HeroStills.h"

#include "engine/CachedLoopSource.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/net/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

constexpr const char* logType = "HeroStills";
// Far above any still a catalog serves; a larger reply is a transport error.
constexpr qint64 maxStillBytes = 64 * 1024 * 1024;

QImage decodeImage(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

// A file that cannot be read gives empty bytes, which decode turns into a null image; fetch then
// goes on to the download.
QByteArray readWholeFile(const QString& path)
{
    return RegularFile::readOrLog(path, maxStillBytes, lcEngine, logType).value_or(QByteArray());
}

} // namespace

HeroStills::HeroStills(QString directory, CachedLoopSource* loops, HttpClient& http)
    : m_directory(std::move(directory))
    , m_loops(loops)
    , m_http(http)
{
}

QString HeroStills::filePath(const QString& loopId) const
{
    // An id with these parts could name a file outside the directory. An empty path does not stop
    // fetch: the still is downloaded but neither looked for on disk nor kept.
    if (loopId.isEmpty() || loopId.contains(QLatin1Char('/')) || loopId.contains(QLatin1String("..")))
        return {};
    return QDir(m_directory).filePath(loopId + QStringLiteral(".img"));
}

QCoro::Task<QImage> HeroStills::fetch(QString loopId)
{
    // Everything used after a wait is copied first: the owner may be gone by then.
    const QString path = filePath(loopId);
    // Only the reference is copied, so the HTTP client must outlive every running fetch.
    HttpClient& http = m_http;
    // The address is asked for even when the still may be on disk, because m_loops must not be
    // used after a wait.
    const std::optional<QString> address = m_loops ? m_loops->heroStillUrl(loopId) : std::nullopt;

    if (!path.isEmpty()) {
        const QByteArray storedBytes = co_await readFile(path);
        const QImage stored = co_await decode(storedBytes);
        // A stored file that does not decode is passed over, and a successful download replaces
        // it.
        if (!stored.isNull())
            co_return stored;
    }
    if (!address)
        co_return QImage();
    // Strict parsing makes a malformed address an invalid URL instead of repairing it.
    const QUrl url(*address, QUrl::StrictMode);
    if (!HttpClient::isAllowed(url)) {
        Log::info(lcEngine, logType, QStringLiteral("hero still of loop %1 refused: not an address this app fetches").arg(loopId));
        co_return QImage();
    }

    const QByteArray bytes = co_await download(http, url, loopId);
    const QImage image = co_await decode(bytes);
    if (image.isNull())
        co_return QImage();
    // Comes after the decode check, so a reply that is not an image is not written to disk. The
    // bytes are stored as received, without encoding them again.
    if (!path.isEmpty())
        store(path, bytes);
    co_return image;
}

QCoro::Task<QByteArray> HeroStills::download(HttpClient& http, QUrl url, QString loopId)
{
    HttpRequestOptions options;
    // Limits the reply to the same size that readWholeFile accepts, so a still that was kept can
    // be read back.
    options.maxReplyBytes = maxStillBytes;
    std::optional<HttpResponse> response;
    try {
        response = co_await http.get(url, {}, options);
    } catch (const Error& error) {
        Log::info(lcEngine, logType, QStringLiteral("hero still of loop %1 failed: %2").arg(loopId, error.message()));
        co_return QByteArray();
    }
    // A response without a status code counts as 0 and therefore fails the 2xx check.
    const int status = response->statusCode.value_or(0);
    if (status < 200 || status > 299) {
        Log::info(lcEngine, logType, QStringLiteral("hero still of loop %1 failed: HTTP status %2").arg(loopId).arg(status));
        co_return QByteArray();
    }
    co_return response->body;
}

QCoro::Task<QImage> HeroStills::decode(QByteArray bytes)
{
    // Saves a trip through the thread pool when the read or the download gave nothing.
    if (bytes.isEmpty())
        co_return QImage();
    // A function and its argument rather than a capturing lambda: GCC 12 destroys a lambda temporary
    // inside a co_await expression twice.
    QImage image = co_await QtConcurrent::run(&decodeImage, bytes);
    co_return image;
}

QCoro::Task<QByteArray> HeroStills::readFile(QString path)
{
    QByteArray bytes = co_await QtConcurrent::run(&readWholeFile, path);
    co_return bytes;
}

void HeroStills::store(const QString& path, const QByteArray& bytes)
{
    // A failed write only costs a download next time.
    const QString failure = AtomicFile::tryWrite(path, bytes);
    if (!failure.isEmpty())
        Log::info(lcEngine, "HeroStills", QStringLiteral("still not kept: %1").arg(failure));
}
