/*
 * Chooses the picture for a dock tile and hands it to the views as plain strings. forItem() tries
 * the item's kinds in turn and wraps a URL, a file, a stack of URLs or a symbol name in the
 * matching alternative of `value`. Loop pictures are looked up by id in the catalog list passed in
 * Sources. The text getters read `value` back and give an empty result when it holds another
 * alternative.
 */
#include "dock/DockThumb.h"

namespace {

constexpr int stackLength = 3;

std::optional<QString> thumbnailOf(const QList<Loop>& loops, const QString& loopId)
{
    for (const Loop& loop : loops) {
        if (loop.id == loopId)
            return loop.thumbnailUrl;
    }
    return std::nullopt;
}

// The thumbnails of the loop items among `items`, in order; other kinds and loops the catalog
// no longer lists add nothing.
QStringList loopThumbnails(const QList<PlaylistItem>& items, const QList<Loop>& loops)
{
    QStringList urls;
    for (const PlaylistItem& item : items) {
        if (item.kind != PlaylistItemKind::loop)
            continue;
        if (const auto thumbnail = thumbnailOf(loops, item.refId))
            urls.append(*thumbnail);
    }
    return urls;
}

DockThumb editThumb(const LoopEdit& edit, const DockThumb::Sources& sources)
{
    // Calling an empty std::function throws, so it is tested first; a version without a still
    // falls through to its loop's thumbnail.
    if (sources.stillOf) {
        if (const auto still = sources.stillOf(edit.id))
            return DockThumb::file(*still);
    }
    if (const auto thumbnail = thumbnailOf(sources.loops, edit.sourceLoopId))
        return DockThumb::remote(*thumbnail);
    return DockThumb::file(std::nullopt);
}

// Every playlist's loop items first, then the first three of them.
DockThumb playlistsHomeThumb(const DockThumb::Sources& sources)
{
    QList<PlaylistItem> loopItems;
    for (const Playlist& playlist : sources.playlists) {
        for (const PlaylistItem& item : playlist.items) {
            // Loops are picked before the catalog lookup, so one the catalog no longer lists still
            // takes a place: three picked with one unlisted give two pictures.
            if (item.kind == PlaylistItemKind::loop && loopItems.size() < stackLength)
                loopItems.append(item);
        }
    }
    return DockThumb::stack(loopThumbnails(loopItems, sources.loops));
}

} // namespace

DockThumb DockThumb::forItem(const DockItem& item, const Sources& sources)
{
    if (const Loop* loop = item.as<Loop>())
        return remote(loop->thumbnailUrl);
    if (const UserVideo* video = item.as<UserVideo>())
        return file(video->thumbnailURL);
    if (const LoopEdit* edit = item.as<LoopEdit>())
        return editThumb(*edit, sources);
    // mid() cuts before the kinds are looked at: loop, video, loop, loop gives two pictures, as
    // the fourth item is already cut off.
    if (const Playlist* playlist = item.as<Playlist>())
        return stack(loopThumbnails(playlist->items.mid(0, stackLength), sources.loops));
    if (item.as<DockItem::PlaylistsHome>())
        return playlistsHomeThumb(sources);
    return action(QStringLiteral("plus"));
}

QString DockThumb::kindName() const
{
    // Indexed by the variant's alternative, so the names must stay in the order of Value.
    static const char* const names[] = {"remote", "file", "stack", "action"};
    return QString::fromLatin1(names[value.index()]);
}

QString DockThumb::urlText() const
{
    if (const Remote* remote = std::get_if<Remote>(&value))
        return remote->url;
    if (const File* file = std::get_if<File>(&value))
        return file->url ? file->url->toString() : QString();
    return {};
}

QStringList DockThumb::stackUrls() const
{
    const Stack* stack = std::get_if<Stack>(&value);
    return stack ? stack->urls : QStringList();
}

QString DockThumb::systemName() const
{
    const Action* action = std::get_if<Action>(&value);
    return action ? action->systemName : QString();
}
