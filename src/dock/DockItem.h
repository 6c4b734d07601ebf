#pragma once

#include "catalog/Loop.h"
#include "catalog/UserVideo.h"
#include "dock/LibraryItem.h"
#include "editor/LoopEdit.h"
#include "playlists/Playlist.h"

#include <QString>

#include <optional>
#include <variant>

// What one tile of the dock strip stands for: a copy of a catalog loop, an imported video, a saved
// version or a playlist, or one of the three action tiles. Its id carries its kind, so no two
// tiles of one list share an id, and it is the id the strip's selection names.
struct DockItem
{
    struct AddImport
    {
        bool operator==(const AddImport&) const = default;
    };
    struct NewPlaylist
    {
        bool operator==(const NewPlaylist&) const = default;
    };
    struct PlaylistsHome
    {
        bool operator==(const PlaylistsHome&) const = default;
    };
    using Value = std::variant<Loop, UserVideo, LoopEdit, Playlist, AddImport, NewPlaylist, PlaylistsHome>;

    Value value;

    static DockItem loop(const Loop& loop) { return {loop}; }
    static DockItem video(const UserVideo& video) { return {video}; }
    static DockItem edit(const LoopEdit& edit) { return {edit}; }
    static DockItem playlist(const Playlist& playlist) { return {playlist}; }
    static DockItem addImport() { return {AddImport{}}; }
    static DockItem newPlaylist() { return {NewPlaylist{}}; }
    static DockItem playlistsHome() { return {PlaylistsHome{}}; }

    // "loop:<id>", "video:<upper-case UUID>", "edit:<id>", "pl:<id>" or "action:…".
    QString id() const;
    // The loop's title, the video's file name without its last extension, the version's or the
    // playlist's name, or the action's own title.
    QString title() const;
    // What selecting the tile selects; none for playlists and actions.
    std::optional<LibraryItem> libraryItem() const;

    template<typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    // The tile ids of a selected item or playlist.
    static QString loopId(const QString& loopId) { return QStringLiteral("loop:") + loopId; }
    static QString videoId(const QString& uuidText) { return QStringLiteral("video:") + uuidText; }
    static QString editId(const QString& editId) { return QStringLiteral("edit:") + editId; }
    static QString playlistId(const QString& playlistId) { return QStringLiteral("pl:") + playlistId; }
    static QString idOf(const LibraryItem& item);

    static inline const QString addImportTitle = QStringLiteral("Add Your Own");
    static inline const QString newPlaylistTitle = QStringLiteral("New Playlist");
    static inline const QString playlistsHomeTitle = QStringLiteral("Playlists");
};
