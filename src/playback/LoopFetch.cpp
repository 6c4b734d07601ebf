/*
 * Decides where a loop's file comes from, gets it through the cache and turns failures into text.
 * sourceFor picks an address or a variant, cachedFile downloads only if the cache needs it, and
 * fetch wraps cachedFile so that a failed download comes back as an Outcome and not as an
 * exception. Callers that handle exceptions themselves can await cachedFile directly.
 */
#include "playback/LoopFetch.h"

#include "account/CloudFunctionError.h"
#include "catalog/CacheManager.h"
#include "platform/core/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpResponseText.h"
#include "playlists/LoopDownloadSource.h"

#include <stdexcept>

namespace LoopFetch {

namespace {

// Groups network codes by what a user can make of them; a cancelled request reads like a timeout,
// and unlisted codes get the general sentence.
QString reasonForNetwork(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("the server took too long to answer");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("the server sent it on through too many addresses");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("the server sent it on to an address Tavro does not download from");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("the server could not be reached");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("the server's identity could not be checked");
    default:
        return QStringLiteral("the connection to the server failed");
    }
}

} // namespace

QString plainReason(const std::exception& error)
{
    // The casts go from one known error type to the next, and the first match supplies the text.
    // An error of no listed type falls through to the last sentence.
    if (dynamic_cast<const CacheManager::CacheError*>(&error))
        return static_cast<const Error&>(error).message(); // plain already
    if (const auto* cloud = dynamic_cast<const CloudFunctionError*>(&error))
        return cloud->reason();
    if (const auto* network = dynamic_cast<const NetworkError*>(&error))
        return reasonForNetwork(network->code());
    if (const auto* write = dynamic_cast<const AtomicFile::WriteError*>(&error)) {
        // A full disk needs no more words than its cause.
        if (write->isOutOfSpace())
            return write->cause().toLower();
        return QStringLiteral("it could not be stored on this computer (%1)").arg(write->cause().toLower());
    }
    return QStringLiteral("something unexpected went wrong");
}

Source sourceFor(const Loop& loop, bool capTo30, const VariantChooser& chooseVariant)
{
    if (loop.free)
        return {LoopDownloadSource::directURL(loop), std::nullopt};
    // Without a chooser, or when the chooser finds nothing, a paid loop ends up with neither
    // address nor variant.
    return {std::nullopt, chooseVariant ? chooseVariant(loop.videoUrls, capTo30) : std::nullopt};
}

QCoro::Task<QUrl> cachedFile(CacheManager& cache, Loop loop, Source source)
{
    // The loop and source are taken by value because the coroutine may outlive the caller's
    // objects while it waits.
    if (cache.needsDownload(loop.id, source.variant)) {
        QCoro::Task<> download = cache.download(loop.id, loop.filename, loop.version, source.directURL, source.variant);
        co_await std::move(download);
    }
    // Asked even after a download, so the address handed out is the one the cache holds for the
    // loop's id.
    QCoro::Task<QUrl> stored = cache.playbackURL(loop.id);
    co_return co_await std::move(stored);
}

QCoro::Task<Outcome> fetch(CacheManager& cache, Loop loop, Source source)
{
    Outcome outcome;
    try {
        QCoro::Task<QUrl> fetching = cachedFile(cache, loop, source);
        outcome.file = co_await std::move(fetching);
    } catch (const std::exception& error) {
        outcome.failure = plainReason(error);
        outcome.detail = HttpResponseText::describe(error);
    } catch (...) {
        outcome.failure = plainReason(std::runtime_error("not a standard exception"));
        outcome.detail = QStringLiteral("unknown error");
    }
    co_return outcome;
}

} // namespace LoopFetch
