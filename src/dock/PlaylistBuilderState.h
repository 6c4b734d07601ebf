#pragma once

#include "playlists/PlaylistItem.h"

#include <QList>
#include <QString>

#include <optional>

// The playlist being created or edited in the builder card; its fields mirror a stored playlist's
// settings, and the card turns them into a playlist when it saves.
struct PlaylistBuilderState
{
    // The stored playlist being edited; none while a new one is created.
    std::optional<QString> editingId;
    QString name;
    // Rotation interval; the card offers 1, 5, 10, 30 and 60.
    int frequencyMinutes = 5;
    bool shuffle = false;
    bool crossfade = false;
    // In the order they were added.
    QList<PlaylistItem> items;

    static constexpr const char* newPlaylistName = "New Playlist";

    // A new playlist holding `seed` alone, or nothing without one.
    static PlaylistBuilderState newPlaylist(const std::optional<PlaylistItem>& seed)
    {
        PlaylistBuilderState state;
        state.name = QString::fromLatin1(newPlaylistName);
        if (seed)
            state.items.append(*seed);
        return state;
    }

    bool operator==(const PlaylistBuilderState&) const = default;
};
