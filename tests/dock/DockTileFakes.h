/*
 * Builds ready-filled loop, video, version and playlist values from a few arguments, so a test
 * spells out just the fields it cares about. A title or name left empty falls back to the id.
 */
#pragma once

#include "dock/DockTileInputs.h"

#include <QUuid>

// Plain values for the tiles' inputs: loops with their own thumbnails, videos with files under
// /videos, versions, playlists.
namespace DockTileFakes {

inline Loop loop(const QString& id, const QString& season = {}, const QStringList& tags = {}, const QString& title = {})
{
    Loop made;
    made.id = id;
    made.title = title.isEmpty() ? id : title;
    made.thumbnailUrl = QStringLiteral("https://example.com/%1.jpg").arg(id);
    made.season = season;
    made.tags = tags;
    return made;
}

inline UserVideo video(const QString& filename, bool withThumbnail = true)
{
    UserVideo made;
    // A version 5 UUID is computed from its input, so two calls with the same filename give videos
    // with equal ids, and a later run gives them again.
    made.id = QUuid::createUuidV5(QUuid(), filename);
    made.filename = filename;
    made.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/") + filename);
    if (withThumbnail)
        made.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/thumbs/") + filename + QStringLiteral(".jpg"));
    return made;
}

inline LoopEdit edit(const QString& id, const QString& sourceLoopId, const QString& name = {})
{
    LoopEdit made;
    made.id = id;
    made.sourceLoopId = sourceLoopId;
    made.name = name.isEmpty() ? id : name;
    return made;
}

inline PlaylistItem loopItem(const QString& id) { return {PlaylistItemKind::loop, id, id}; }
// The item carries the video's own id as text, so it refers to the same video that video() builds
// for that filename.
inline PlaylistItem videoItem(const UserVideo& video) { return {PlaylistItemKind::userVideo, video.idText(), video.filename}; }
inline PlaylistItem editItem(const QString& id) { return {PlaylistItemKind::edit, id, id}; }

inline Playlist playlist(const QString& id, const QList<PlaylistItem>& items = {}, const QString& name = {})
{
    Playlist made;
    made.id = id;
    made.name = name.isEmpty() ? id : name;
    made.items = items;
    return made;
}

} // namespace DockTileFakes
