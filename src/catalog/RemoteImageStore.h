#pragma once

#include "catalog/LoadedImage.h"
#include "platform/core/JoinAtQuit.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class HttpClient;
class InFlightImage;

// Catalog images (thumbnails, hero stills) fetched once per URL and kept decoded in memory for the
// life of the process. Simultaneous requests for one URL share one fetch; transient failures are
// retried a fixed number of times; failures are never remembered, so the next request tries again.
//
// The memory is bounded by decoded bytes. An image larger than where it is drawn is decoded scaled
// down to cover that size (callers give it in device pixels), and one that declares an absurd size
// is refused from its header, before any pixel is decoded. A request for a larger size than the kept
// decode covers fetches the image again and keeps the larger decode.
//
// Only https URLs (plain http to loopback) and local files inside the application's own folders
// are read; any other URL gives nothing without a request. Main thread only; decoding and file
// reads run on worker threads.
class RemoteImageStore : public QObject
{
    Q_OBJECT
public:
    // The memory cache's bound, counted in decoded bytes.
    static constexpr qint64 memoryCostLimit = 67'108'864;
    // One fetch makes at most this many requests.
    static constexpr int maxAttempts = 3;
    // A reply body above this is refused.
    static constexpr qint64 maxImageBytes = memoryCostLimit;
    // Images declaring more than this are refused before decoding: an 8K still (33 MP) passes, a
    // decompression bomb does not. The whole picture is decoded before it is scaled down, so this
    // also bounds what one decode holds for a moment (4 bytes a pixel).
    static constexpr qint64 maxDeclaredPixels = 40'000'000;
    static constexpr int maxDeclaredSide = 16'384;
    // Decodes run at most this many at once, each holding up to maxDeclaredPixels for a moment.
    static constexpr int maxParallelDecodes = 2;
    // The largest frame a catalog image is drawn in (the loop card's), in device-independent pixels.
    static constexpr QSize largestFrame { 880, 495 };

    struct Dependencies
    {
        // Not owned; HttpClient::shared() when null.
        HttpClient* http = nullptr;
        // Folders whose files may be shown as images; the application's data and cache folders
        // when empty.
        QStringList localFolders;
    };

    static RemoteImageStore& shared();
    // With the shared HTTP client and the application's folders.
    explicit RemoteImageStore(QObject* parent = nullptr);
    explicit RemoteImageStore(Dependencies dependencies, QObject* parent = nullptr);
    ~RemoteImageStore() override;

    // `drawnPixels` below is the largest size, in device pixels, at which the caller draws the
    // image; empty means the largest frame at the screens' highest pixel ratio.

    // The image if it is in memory at a size that covers `drawnPixels`; no network, no decoding.
    std::optional<LoadedImage> cachedImage(const QUrl& url, QSize drawnPixels = {}) const;
    // The image from memory, from a fetch already running for the URL, or from a new fetch. Never
    // throws; every failure is nothing. A caller that goes away neither cancels the fetch nor its
    // other waiters, and the fetch still fills the cache.
    QCoro::Task<std::optional<LoadedImage>> image(QUrl url, QSize drawnPixels = {});
    // The bytes of the decoded images held in memory.
    qint64 decodedBytes() const;

    // What a decode of an image declaring `fullSize` yields for `drawnPixels`: the whole image when
    // it fits, else the image scaled down, aspect kept, just far enough to cover `drawnPixels`.
    static QSize decodedSize(QSize fullSize, QSize drawnPixels);
    // Whether a loaded image is sharp enough to be drawn at `drawnPixels`.
    static bool covers(const LoadedImage& loaded, QSize drawnPixels);
    // Whether a declared size is refused without decoding: unknown, empty or absurd.
    static bool isAbsurdSize(QSize declared);
    // The largest frame at the screens' highest pixel ratio.
    static QSize largestDrawnPixels();

    // The wait before retry number `retry` (0 for the first): 0.5 s, then 1.5 s.
    static std::chrono::milliseconds retryWait(int retry);
    // Whether an HTTP status is worth another attempt (408, 429, 500 and above).
    static bool isRetryableStatus(int status);
    // Whether the URL may be read at all: https, http to loopback, or a file inside the allowed folders.
    bool isAllowedSource(const QUrl& url) const;

private:
    QCoro::Task<> runFetch(std::shared_ptr<InFlightImage> flight, QUrl url, QSize drawnPixels);
    QCoro::Task<std::optional<LoadedImage>> fetch(QUrl url, QSize drawnPixels);
    QCoro::Task<std::optional<QByteArray>> download(QUrl url);
    QCoro::Task<std::optional<QByteArray>> readLocalFile(QUrl url);
    QCoro::Task<std::optional<LoadedImage>> decodeAndKeep(QUrl url, QByteArray encoded, QSize drawnPixels);
    void keep(const QUrl& url, const LoadedImage& loaded);

    HttpClient* m_http;
    QStringList m_localFolders;
    QCache<QUrl, LoadedImage> m_memory;
    QThreadPool m_decoders;
    QHash<QUrl, std::shared_ptr<InFlightImage>> m_inFlight;
    JoinAtQuit m_joinAtQuit{QStringLiteral("RemoteImageStore"), m_decoders};
};
