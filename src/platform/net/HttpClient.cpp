#include "platform/net/HttpClient.h"

#include "platform/net/DownloadWriter.h"
#include "platform/net/HttpCache.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <algorithm>
#include <memory>


namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// For messages: never the query (it carries the API key) nor user info.
QString printable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

// Qt reports an HTTP status of 400 or more as an error too; those replies are whole replies. Any
// other error fails the transfer, also one that comes with a 2xx status (a body Qt could not
// decompress is reported as a content error beside status 200).
bool isStatusError(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError code = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 400)
        return false;
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError)
        || code == QNetworkReply::ProtocolInvalidOperationError
        || code == QNetworkReply::ProxyAuthenticationRequiredError;
}

// A request that asked for the body as stored ("Accept-Encoding: identity") gets no decompression
// from Qt; a body the server encoded all the same is not the file that was asked for.
std::optional<NetworkError> unaskedEncoding(const HttpClient::Headers& sent, const QNetworkReply& reply)
{
    const bool identityOnly = std::any_of(sent.cbegin(), sent.cend(), [](const auto& header) {
        return header.first.compare("Accept-Encoding", Qt::CaseInsensitive) == 0 && header.second == "identity";
    });
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!identityOnly || encoding.isEmpty() || encoding == "identity")
        return std::nullopt;
    return NetworkError(QNetworkReply::UnknownContentError,
                        QStringLiteral("The server sent the file encoded as \"%1\", which was not asked for")
                            .arg(QString::fromLatin1(encoding)));
}

// Qt sometimes finishes a reply with a status of 400 or more as complete although the connection
// closed before the announced length arrived. The raw length is comparable only while Qt has not
// decompressed the body.
std::optional<NetworkError> cutOff(const QNetworkReply& reply, qint64 received)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!reply.hasRawHeader("Content-Length") || !(encoding.isEmpty() || encoding == "identity"))
        return std::nullopt;
    bool valid = false;
    const qint64 announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&valid);
    if (!valid || received == announced)
        return std::nullopt;
    return NetworkError(QNetworkReply::RemoteHostClosedError,
                        QStringLiteral("The reply from %1 was cut off after %2 of %3 bytes")
                            .arg(printable(reply.url()))
                            .arg(received)
                            .arg(announced));
}

// Tells the request waiting on a reply that the wait is over: the reply finished, or was given up.
class WaitEnd : public QObject
{
    Q_OBJECT
signals:
    void ended();
};

struct DeleteLater
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// One transfer's body bookkeeping, and what ended it early, shared by the reply's watchers.
struct Watch
{
    QUrl url;
    qint64 maxBytes = 0;
    HttpClient::BodySink sink;
    qint64 received = 0;
    std::optional<NetworkError> failure;
    // The status of a reply given up once its headers had come (the caller wanted no body).
    std::optional<int> endedAtHeaders {};
    std::unique_ptr<WaitEnd> waitEnd = std::make_unique<WaitEnd>();
    bool waitIsOver = false;

    // Once: the waiting request resumes from a queued call, which a second one would outlive.
    void endWait()
    {
        if (!std::exchange(waitIsOver, true))
            emit waitEnd->ended();
    }

    bool isGivenUp() const { return failure || endedAtHeaders; }

    // Hands a piece of the body on within the size bound; returns why it cannot be taken.
    std::optional<NetworkError> takeIn(const QByteArray& piece)
    {
        received += piece.size();
        if (received > maxBytes)
            return NetworkError(QNetworkReply::UnknownContentError,
                                QStringLiteral("The reply from %1 is larger than %2 bytes").arg(printable(url)).arg(maxBytes));
        if (!sink(piece))
            return NetworkError(QNetworkReply::OperationCanceledError,
                                QStringLiteral("The reply from %1 could not be taken in").arg(printable(url)));
        return std::nullopt;
    }
};

// Ends the wait for a transfer that is no longer wanted; the reply is deleted when the request
// resumes, which cancels the transfer. Not abort(): Qt reports a reply's own error (an error
// status, a closed connection) from its network thread, possibly at that very moment, and a
// reply told of a second error warns; a deleted reply is told nothing.
void giveUp(Watch& watch)
{
    watch.endWait();
}

void stop(Watch& watch, NetworkError failure)
{
    if (watch.isGivenUp())
        return;
    watch.failure = std::move(failure);
    giveUp(watch);
}

// A reply that sends the client elsewhere: its body is nobody's.
bool isRedirect(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status <= 399 && reply.hasRawHeader("Location");
}

void watchBody(QNetworkReply* reply, const std::shared_ptr<Watch>& watch)
{
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, watch] {
        const QByteArray piece = reply->readAll();
        // Given up: what still comes until the transfer ends is nobody's.
        if (isRedirect(*reply) || watch->isGivenUp())
            return;
        if (std::optional<NetworkError> refusal = watch->takeIn(piece))
            stop(*watch, std::move(*refusal));
    });
}

// A reply that is not a redirect ends with its headers: its status is all that was asked.
void endAtHeaders(QNetworkReply* reply, const std::shared_ptr<Watch>& watch)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, watch] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isRedirect(*reply) || watch->isGivenUp())
            return;
        watch->endedAtHeaders = status.toInt();
        giveUp(*watch);
    });
}

void watchDeadline(QNetworkReply* reply, const std::shared_ptr<Watch>& watch, std::chrono::milliseconds deadline)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [watch, deadline] {
        stop(*watch,
             NetworkError(QNetworkReply::TimeoutError,
                          QStringLiteral("No whole reply from %1 within %2 ms").arg(printable(watch->url)).arg(deadline.count())));
    });
    timer->start(deadline);
}

// Reports the share of an announced length received while the status is 2xx; a reply without a length reports nothing
// (Qt's last report would give the received size as the total).
void watchProgress(QNetworkReply* reply, HttpClient::Progress progress)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, progress](qint64 received, qint64 total) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (total > 0 && status >= 200 && status <= 299 && reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            progress(double(received) / double(total));
    });
}

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

HttpClient::HttpClient()
    : m_manager(new QNetworkAccessManager)
{
    // Redirects are followed by send(), which holds every hop to the redirect rule.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void HttpClient::installCache(qint64 memoryBytes, qint64 diskBytes, const QString& directory)
{
    auto* cache = new HttpCache(memoryBytes);
    cache->setCacheDirectory(directory);
    cache->setMaximumCacheSize(diskBytes);
    m_manager->setCache(cache); // the manager owns it
}

HttpClient::~HttpClient()
{
    // The process-wide client may outlive the application object; leave the manager to the OS then.
    if (QCoreApplication::instance())
        delete m_manager;
}

bool HttpClient::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool HttpClient::isSameOrigin(const QUrl& from, const QUrl& to)
{
    return to.isValid() && from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0
        && from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && effectivePort(from) == effectivePort(to)
        && effectivePort(to) != -1;
}

bool HttpClient::carriesCredentials(const Headers& headers, const QByteArray& body)
{
    if (!body.isEmpty())
        return true;
    for (const auto& [name, value] : headers) {
        const QByteArray lower = name.toLower();
        if (lower == "authorization" || lower == "cookie" || lower == "proxy-authorization")
            return true;
    }
    return false;
}

bool HttpClient::mayFollowRedirect(const QUrl& from, const QUrl& to, bool carriesCredentials)
{
    if (carriesCredentials)
        return isSameOrigin(from, to);
    return isAllowed(to);
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, Headers headers, RequestOptions options)
{
    // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
    Outgoing outgoing { "GET", std::move(url), std::move(headers), {} };
    co_return co_await sendBuffered(std::move(outgoing), options);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, Headers headers, QByteArray body, RequestOptions options)
{
    Outgoing outgoing { "POST", std::move(url), std::move(headers), std::move(body) };
    co_return co_await sendBuffered(std::move(outgoing), options);
}

QCoro::Task<HttpResponse> HttpClient::patch(QUrl url, Headers headers, QByteArray body, RequestOptions options)
{
    Outgoing outgoing { "PATCH", std::move(url), std::move(headers), std::move(body) };
    co_return co_await sendBuffered(std::move(outgoing), options);
}

QCoro::Task<HttpResponse> HttpClient::sendBuffered(Outgoing outgoing, RequestOptions options)
{
    auto body = std::make_shared<QByteArray>();
    BodySink collect = [body](const QByteArray& piece) {
        body->append(piece);
        return true;
    };
    const Reached reached = co_await send(std::move(outgoing), options, std::move(collect));
    co_return HttpResponse { reached.status, *body };
}

QCoro::Task<QUrl> HttpClient::finalAddress(QUrl url, RequestOptions options)
{
    Outgoing outgoing { "GET", std::move(url), {}, {}, false, false };
    const Reached reached = co_await send(std::move(outgoing), options, [](const QByteArray&) { return true; });
    co_return reached.url;
}

QNetworkReply* HttpClient::start(const Outgoing& outgoing)
{
    QNetworkRequest request(outgoing.url);
    if (!outgoing.storeInCache)
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : outgoing.headers)
        request.setRawHeader(name, value);
    if (outgoing.verb == "GET")
        return m_manager->get(request);
    if (outgoing.verb == "POST")
        return m_manager->post(request, outgoing.body);
    return m_manager->sendCustomRequest(request, outgoing.verb, outgoing.body);
}

// The request a redirect leads to. Within the origin the request goes on as it was (a 303, or a
// 301 or 302 after anything but GET, turns into a GET without body, as browsers do); to another
// origin only the method and the URL go along.
HttpClient::Outgoing HttpClient::redirected(const Outgoing& from, const QUrl& target, int status)
{
    Outgoing next = from;
    next.url = target;
    if (status == 303 || ((status == 301 || status == 302) && from.verb != "GET")) {
        next.verb = "GET";
        next.body.clear();
    }
    if (!isSameOrigin(from.url, target)) {
        next.headers.clear();
        next.body.clear();
    }
    return next;
}

QCoro::Task<HttpClient::Reached> HttpClient::send(Outgoing outgoing, RequestOptions options, BodySink sink, Progress progress)
{
    const QUrl origin = outgoing.url;
    const bool credentials = outgoing.verb != "GET" || carriesCredentials(outgoing.headers, outgoing.body);
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    for (int hops = 0;; ++hops) {
        RequestOptions hopOptions = options;
        hopOptions.deadline = std::max(std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        const Hop hop = co_await sendOnce(outgoing, hopOptions, sink, progress);
        if (!hop.redirectTarget)
            co_return Reached { hop.status, outgoing.url };
        const QUrl target = *hop.redirectTarget;
        if (hops == maximumRedirects)
            throw NetworkError(QNetworkReply::TooManyRedirectsError,
                               QStringLiteral("Refused to follow more than %1 redirects from %2")
                                   .arg(maximumRedirects)
                                   .arg(printable(origin)));
        if (!mayFollowRedirect(outgoing.url, target, credentials))
            throw NetworkError(QNetworkReply::InsecureRedirectError,
                               credentials ? QStringLiteral("Refused to follow a redirect from %1 to %2: a request with "
                                                            "credentials follows only the same scheme, host and port")
                                                 .arg(printable(outgoing.url), printable(target))
                                           : QStringLiteral("Refused to follow a redirect from %1 to %2: only https, or "
                                                            "http to this computer, is followed")
                                                 .arg(printable(outgoing.url), printable(target)));
        outgoing = redirected(outgoing, target, *hop.status);
    }
}

QCoro::Task<HttpClient::Hop> HttpClient::sendOnce(Outgoing outgoing, RequestOptions options, BodySink sink, Progress progress)
{
    if (!isAllowed(outgoing.url))
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
                           QStringLiteral("Refused to contact %1: only https, or http to this computer, is allowed")
                               .arg(printable(outgoing.url)));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(outgoing));
    const auto watch = std::make_shared<Watch>(Watch { outgoing.url, options.maxReplyBytes, std::move(sink) });
    watchBody(reply.get(), watch);
    if (!outgoing.bodyWanted)
        endAtHeaders(reply.get(), watch);
    watchDeadline(reply.get(), watch, options.deadline);
    if (progress)
        watchProgress(reply.get(), std::move(progress));
    QObject::connect(reply.get(), &QNetworkReply::finished, watch->waitEnd.get(), [watch = watch.get()] { watch->endWait(); });
    if (!reply->isFinished())
        co_await qCoro(watch->waitEnd.get(), &WaitEnd::ended);

    if (watch->failure)
        throw *watch->failure;
    if (watch->endedAtHeaders)
        co_return Hop { watch->endedAtHeaders, std::nullopt };
    if (isRedirect(*reply)) {
        const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location").trimmed());
        co_return Hop { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), outgoing.url.resolved(location) };
    }
    if (reply->error() != QNetworkReply::NoError && !isStatusError(*reply))
        throw NetworkError(reply->error(), reply->errorString());
    // A last piece may still wait unread when the reply finished without another readyRead.
    if (reply->isOpen() && reply->bytesAvailable() > 0)
        if (std::optional<NetworkError> refusal = watch->takeIn(reply->readAll()))
            throw *refusal;
    if (std::optional<NetworkError> incomplete = cutOff(*reply, watch->received))
        throw *incomplete;
    if (std::optional<NetworkError> encoded = unaskedEncoding(outgoing.headers, *reply))
        throw *encoded;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return Hop { status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt, std::nullopt };
}

HttpClient::RequestOptions HttpClient::downloadOptions()
{
    RequestOptions options;
    options.maxReplyBytes = qint64(4) * 1024 * 1024 * 1024;
    options.deadline = std::chrono::hours(1);
    return options;
}

QCoro::Task<int> HttpClient::download(QUrl url, QString destinationPath, Progress onProgress, RequestOptions options)
{
    auto writer = std::make_shared<DownloadWriter>(destinationPath);
    auto status = std::make_shared<std::optional<int>>();
    // Every body is written as it comes; only a 2xx body is kept as the file.
    BodySink intoFile = [writer](const QByteArray& piece) { return writer->append(piece); };
    // The file as stored on the server: nothing for Qt to decompress on the way.
    Outgoing outgoing { "GET", std::move(url), { { "Accept-Encoding", "identity" } }, {}, false };
    std::exception_ptr transferFailure;
    try {
        *status = (co_await send(std::move(outgoing), options, std::move(intoFile), std::move(onProgress))).status;
    } catch (const NetworkError&) {
        transferFailure = std::current_exception();
    }
    if (transferFailure) {
        // A write that failed stops the transfer: the disk's reason is the one to report.
        const std::optional<AtomicFile::WriteError> writeFailure = co_await writer->discard();
        if (writeFailure)
            throw *writeFailure;
        std::rethrow_exception(transferFailure);
    }
    if (!*status || **status < 200 || **status > 299) {
        co_await writer->discard();
        if (!*status)
            throw NetworkError(QNetworkReply::ProtocolFailure, QStringLiteral("The server did not answer with HTTP"));
        co_return **status;
    }
    const std::optional<AtomicFile::WriteError> writeFailure = co_await writer->finish();
    if (writeFailure)
        throw *writeFailure;
    co_return **status;
}

#include "HttpClient.moc"
