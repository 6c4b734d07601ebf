/*
 * Derives a tile's id, title and selectable library item from whichever alternative its variant
 * holds. The id and title visitors name each alternative, so a type added to the variant does not
 * compile until both handle it. Ids made from a tile and from a LibraryItem share the same prefix
 * helpers, which lets a selection be matched to its tile.
 */
#include "dock/DockItem.h"

namespace {

// "clip.final.mp4" is "clip.final"; a name without an extension, or a dot file, is its own title.
QString withoutLastExtension(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? filename.left(dot) : filename;
}

// Joins several lambdas into one callable; the using declaration puts their call operators into
// one overload set, from which std::visit picks by the held type.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

} // namespace

QString DockItem::id() const
{
    return std::visit(Overloaded{
                          [](const Loop& loop) { return loopId(loop.id); },
                          [](const UserVideo& video) { return videoId(video.idText()); },
                          [](const LoopEdit& edit) { return editId(edit.id); },
                          [](const Playlist& playlist) { return playlistId(playlist.id); },
                          [](const AddImport&) { return QStringLiteral("action:add-import"); },
                          [](const NewPlaylist&) { return QStringLiteral("action:new-playlist"); },
                          [](const PlaylistsHome&) { return QStringLiteral("action:playlists-home"); },
                      },
                      value);
}

QString DockItem::title() const
{
    return std::visit(Overloaded{
                          [](const Loop& loop) { return loop.title; },
                          [](const UserVideo& video) { return withoutLastExtension(video.filename); },
                          [](const LoopEdit& edit) { return edit.name; },
                          [](const Playlist& playlist) { return playlist.name; },
                          [](const AddImport&) { return addImportTitle; },
                          [](const NewPlaylist&) { return newPlaylistTitle; },
                          [](const PlaylistsHome&) { return playlistsHomeTitle; },
                      },
                      value);
}

std::optional<LibraryItem> DockItem::libraryItem() const
{
    if (const Loop* loop = as<Loop>())
        return LibraryItem::loop(loop->id);
    if (const UserVideo* video = as<UserVideo>())
        return LibraryItem::userVideo(video->id);
    if (const LoopEdit* edit = as<LoopEdit>())
        return LibraryItem::edit(edit->id);
    return std::nullopt;
}

QString DockItem::idOf(const LibraryItem& item)
{
    switch (item.kind) {
    case LibraryItem::Kind::loop:
        return loopId(item.refId);
    case LibraryItem::Kind::userVideo:
        // Upper-cased to agree with the id a video tile builds for itself; text comparison would
        // otherwise miss a reference written in lower case.
        return videoId(item.refId.toUpper());
    case LibraryItem::Kind::edit:
        return editId(item.refId);
    }
    // Only a kind outside the enumerators gets here; the empty result matches no tile, since tile
    // ids start with a prefix.
    return {};
}
