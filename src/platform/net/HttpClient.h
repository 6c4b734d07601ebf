#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// A request that never got a whole HTTP reply: no connection, a reply cut off, over its size
// bound or its deadline, a refused redirect, cancellation, or a URL that the client refuses to
// contact.
class NetworkError : public Error
{
public:
    NetworkError(QNetworkReply::NetworkError code, QString message)
        : Error(std::move(message))
        , m_code(code)
    {
    }
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

struct HttpResponse
{
    // Absent when the reply was not an HTTP reply.
    std::optional<int> statusCode;
    QByteArray body;
};

// The bounds of one request. The defaults suit API calls; downloads set their own.
struct HttpRequestOptions
{
    // The most reply body bytes accepted; far above any API record.
    qint64 maxReplyBytes = 1024 * 1024;
    // From sending the request to the last byte of the reply.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
};

// The one HTTP client of the application, used on the main thread. It talks https, and plain
// http only to loopback (the local backend). A request with credentials (an Authorization or
// Cookie header, a body, a verb other than GET) follows a redirect only to the same scheme, host
// and port, so nothing meant for one server reaches another; a plain GET (downloads, images,
// update and notice files) follows redirects to any URL the client may contact, as CDNs need.
// Either way at most maximumRedirects hops. Every request has a
// size bound and a whole-request deadline; a reply past either, or cut off, is a NetworkError.
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    using RequestOptions = HttpRequestOptions;

    // Receives the reply body piece by piece as it arrives, whatever the status. Returning
    // false stops the transfer, which then fails with a NetworkError.
    using BodySink = std::function<bool(const QByteArray& piece)>;

    static HttpClient& shared();
    HttpClient();
    ~HttpClient();

    // Keeps replies that allow it in memory (up to memoryBytes) and on disk in `directory` (up to
    // diskBytes), reused while they are fresh. Call before the first request. File downloads
    // are never kept.
    void installCache(qint64 memoryBytes, qint64 diskBytes, const QString& directory);
    static bool isAllowed(const QUrl& url);
    // The same scheme, host and port as the request's own URL.
    static bool isSameOrigin(const QUrl& from, const QUrl& to);
    static constexpr int maximumRedirects = 5;
    // A header or body that only the server it was meant for may see.
    static bool carriesCredentials(const Headers& headers, const QByteArray& body);
    // The redirect rule (see above).
    static bool mayFollowRedirect(const QUrl& from, const QUrl& to, bool carriesCredentials);

    // Each waits for the whole reply; any HTTP status is a reply, not an error. Each throws
    // NetworkError when no whole HTTP reply arrives.
    QCoro::Task<HttpResponse> get(QUrl url, Headers headers = {}, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(QUrl url, Headers headers, QByteArray body, RequestOptions options = {});
    QCoro::Task<HttpResponse> patch(QUrl url, Headers headers, QByteArray body, RequestOptions options = {});

    // Where a plain GET of `url` is answered: follows its redirects by the rule above and returns
    // the first address whose reply is not a redirect, whatever its status, without reading that
    // reply's body. For a reader of its own (a media player) that is then let follow no redirect.
    // Throws NetworkError as get() does, for a refused redirect too.
    QCoro::Task<QUrl> finalAddress(QUrl url, RequestOptions options = {});

    // The bounds of a file download: videos of the catalog, over a slow line.
    static RequestOptions downloadOptions();

    // GETs the URL and streams the body into a new file at `destinationPath` (replacing any file
    // there), flushed to disk before the call returns. Reports the share received, from 0 to 1,
    // when the server announces the length. Returns the status code; for a status outside 200 to
    // 299 no file is left. Throws NetworkError when no whole HTTP reply arrives (cut off, too
    // large, too slow) and AtomicFile::WriteError, with the system's cause, when the file cannot be
    // written; no file is left then either.
    using Progress = std::function<void(double fraction)>;
    QCoro::Task<int> download(QUrl url, QString destinationPath, Progress onProgress,
                              RequestOptions options = downloadOptions());

private:
    struct Outgoing
    {
        QByteArray verb;
        QUrl url;
        Headers headers;
        QByteArray body;
        bool storeInCache = true;
        // False: the request ends once the headers of a reply that is not a redirect arrived.
        bool bodyWanted = true;
    };
    // Where a request ended up, and the status of the reply there (absent for a reply not in HTTP).
    struct Reached
    {
        std::optional<int> status;
        QUrl url;
    };

    QCoro::Task<HttpResponse> sendBuffered(Outgoing outgoing, RequestOptions options);
    // The one path every request takes: checks the URL, sends, holds the reply to the redirect
    // rule, the size bound and the deadline, and hands the body to the sink.
    QCoro::Task<Reached> send(Outgoing outgoing, RequestOptions options, BodySink sink, Progress progress = {});
    // One request, without following a redirect: its status, and where a redirect points.
    struct Hop
    {
        std::optional<int> status;
        std::optional<QUrl> redirectTarget;
    };
    static Outgoing redirected(const Outgoing& from, const QUrl& target, int status);
    QCoro::Task<Hop> sendOnce(Outgoing outgoing, RequestOptions options, BodySink sink, Progress progress);
    QNetworkReply* start(const Outgoing& outgoing);

    QNetworkAccessManager* m_manager;
};
