#include "playback/LoopFetch.h"

#include "catalog/CacheManager.h"
#include "platform/net/HttpResponseText.h"
#include "playlists/LoopDownloadSource.h"

namespace LoopFetch {

Source sourceFor(const Loop& loop, bool capTo30, const VariantChooser& chooseVariant)
{
    if (loop.free)
        return {LoopDownloadSource::directURL(loop), std::nullopt};
    return {std::nullopt, chooseVariant ? chooseVariant(loop.videoUrls, capTo30) : std::nullopt};
}

QCoro::Task<QUrl> cachedFile(CacheManager& cache, Loop loop, Source source)
{
    if (cache.needsDownload(loop.id, source.variant)) {
        QCoro::Task<> download = cache.download(loop.id, loop.filename, loop.version, source.directURL, source.variant);
        co_await std::move(download);
    }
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
        outcome.failure = HttpResponseText::describe(error);
    } catch (...) {
        outcome.failure = QStringLiteral("unknown error");
    }
    co_return outcome;
}

} // namespace LoopFetch
