#pragma once

#include "catalog/CacheManifest.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

// What the `tavro` a test starts keeps on disk, as the test reads and seeds it (after
// RunningApp::sharePathsWithApp, AppPaths name the app's own files).
namespace StoredAppState {

// The download cache's manifest; none when it is missing or unreadable.
inline std::optional<CacheManifest> cacheManifest()
{
    QFile file(QDir(AppPaths::cacheSubdirectory(QStringLiteral("cache"))).filePath(QLatin1String(CacheManifest::fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return CacheManifest::fromJson(file.readAll());
}

// When the cache last handed the loop's file to the displays; none before its first play.
inline std::optional<QDateTime> lastPlayed(const QString& loopId)
{
    const std::optional<CacheManifest> manifest = cacheManifest();
    if (!manifest || !manifest->entries.contains(loopId))
        return std::nullopt;
    return manifest->entries.value(loopId).lastPlayedDate;
}

inline bool playedSince(const QString& loopId, const QDateTime& since)
{
    const std::optional<QDateTime> played = lastPlayed(loopId);
    return played && *played >= since;
}

// What "Play playlist" leaves in the settings: the playlist of those loops with a one-minute
// period, in order, and its id as the active one.
inline void storePlayingPlaylist(const QString& playlistId, const QList<PlaylistItem>& loops)
{
    Playlist playlist{playlistId, QStringLiteral("Two loops"), {}, 1, false, false};
    playlist.items = loops;
    UserDefaults defaults(AppPaths::userDefaultsFile());
    defaults.setValue(QString::fromLatin1(PlaylistLibrary::playlistsKey), Playlist::encodeAll({playlist}));
    defaults.setValue(QString::fromLatin1(PlaylistLibrary::activePlaylistIdKey), playlistId);
    defaults.sync();
}

} // namespace StoredAppState
