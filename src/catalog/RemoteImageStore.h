#pragma once

#include "catalog/LoadedImage.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QStringList>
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
// Only https URLs (plain http to loopback) and local files inside the application's own folders
// are read; any other URL gives nothing without a request. Main thread only; decoding and file
// reads run on worker threads.
class RemoteImageStore : public QObject
{
    Q_OBJECT
public:
    // The memory cache's bound, counted in downloaded (still encoded) bytes.
    static constexpr qint64 memoryCostLimit = 67'108'864;
    // One fetch makes at most this many requests.
    static constexpr int maxAttempts = 3;
    // A reply body above this is refused: it could never stay in the cache anyway.
    static constexpr qint64 maxImageBytes = memoryCostLimit;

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

    // The image if it is in memory; no network, no decoding.
    std::optional<LoadedImage> cachedImage(const QUrl& url) const;
    // The image from memory, from a fetch already running for the URL, or from a new fetch. Never
    // throws; every failure is nothing. A caller that goes away neither cancels the fetch nor its
    // other waiters, and the fetch still fills the cache.
    QCoro::Task<std::optional<LoadedImage>> image(QUrl url);

    // The wait before retry number `retry` (0 for the first): 0.5 s, then 1.5 s.
    static std::chrono::milliseconds retryWait(int retry);
    // Whether an HTTP status is worth another attempt (408, 429, 500 and above).
    static bool isRetryableStatus(int status);
    // Whether the URL may be read at all: https, http to loopback, or a file inside the allowed folders.
    bool isAllowedSource(const QUrl& url) const;

private:
    QCoro::Task<> runFetch(std::shared_ptr<InFlightImage> flight, QUrl url);
    QCoro::Task<std::optional<LoadedImage>> fetch(QUrl url);
    QCoro::Task<std::optional<QByteArray>> download(QUrl url);
    QCoro::Task<std::optional<QByteArray>> readLocalFile(QUrl url);
    QCoro::Task<std::optional<LoadedImage>> decodeAndKeep(QUrl url, QByteArray encoded);

    HttpClient* m_http;
    QStringList m_localFolders;
    QCache<QUrl, QImage> m_memory;
    QHash<QUrl, std::shared_ptr<InFlightImage>> m_inFlight;
};
