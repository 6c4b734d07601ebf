/*
 * Gives a direct address only for a free loop whose text passes strict URL parsing and has a
 * scheme; otherwise nothing.
 */
#include "playlists/LoopDownloadSource.h"

namespace LoopDownloadSource {

std::optional<QUrl> directURL(const Loop& loop)
{
    if (!loop.free || !loop.permanentVideoUrl)
        return std::nullopt;
    const QUrl url(*loop.permanentVideoUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace LoopDownloadSource
