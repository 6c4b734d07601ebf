/*
 * Works out which tiles the dock shows and how they are marked, from one set of inputs plus the
 * selection and the UI state. effectiveShelf() decides the branch in tiles(); loop shelves draw on
 * shelfLoops(), narrowed by the search in dockLoops(), while videos, versions and playlists are
 * filtered on their own. The builder changes several answers at once: it hides the selection,
 * turns on check marks and drops the action tiles. The methods are const and compute afresh at
 * each call.
 */
#include "dock/DockTileRules.h"

#include "dock/DockLibraryColumnsModel.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"

namespace {

// Only the field is lowered, so the query must already be in lower case: "rain" finds "Rainy Day",
// "Rain" does not.
bool contains(const QString& field, const QString& query)
{
    return field.toLower().contains(query);
}

std::optional<bool> checkedMark(const std::optional<QSet<QString>>& checkedIds, PlaylistItemKind kind, const QString& refId)
{
    if (!checkedIds)
        return std::nullopt;
    // The key comes from PlaylistItem::id(), as in checkedIds(), so both sides are built alike.
    // The title is left empty, so the id must not depend on it.
    return checkedIds->contains(PlaylistItem{kind, refId, {}}.id());
}

} // namespace

DockTileRules::DockTileRules(const DockTileInputs& inputs, const LibrarySelectionModel& selection, const DockUIState& uiState)
    : m_inputs(inputs)
    , m_selection(selection)
    , m_uiState(uiState)
{
}

std::optional<QString> DockTileRules::selectedId() const
{
    // Building comes first, then a playlist, then a library item; at most one tile is selected.
    if (m_uiState.builder())
        return std::nullopt;
    if (const auto& playlistId = m_uiState.selectedPlaylistId())
        return DockItem::playlistId(*playlistId);
    if (const auto& item = m_selection.selectedItem())
        return DockItem::idOf(*item);
    return std::nullopt;
}

QString DockTileRules::searchQuery() const
{
    return m_selection.query();
}

LibraryShelf DockTileRules::effectiveShelf() const
{
    // Playlists can't be members of a playlist, so while building their shelf gives way to All,
    // where there are tiles to pick. The stored shelf is not touched and shows again once the
    // builder closes.
    if (m_uiState.builder() && m_selection.shelf().kind == LibraryShelf::Kind::playlists)
        return LibraryShelf::of(LibraryShelf::Kind::all);
    return m_selection.shelf();
}

bool DockTileRules::isPlainAll() const
{
    return effectiveShelf().kind == LibraryShelf::Kind::all && !m_selection.collectionFilter() && searchQuery().isEmpty()
        && !m_uiState.builder();
}

bool DockTileRules::matches(const Loop& loop, const QString& query) const
{
    // The query is looked for as one piece in each field, so words spread over the title and a tag
    // don't match together.
    if (contains(loop.title, query) || contains(loop.season, query))
        return true;
    for (const QString& tag : loop.tags) {
        if (contains(tag, query))
            return true;
    }
    return false;
}

QList<Loop> DockTileRules::shelfLoops() const
{
    QList<Loop> loops;
    switch (effectiveShelf().kind) {
    case LibraryShelf::Kind::saved:
        // Walking the catalog rather than the favourites keeps catalog order and drops ids that
        // the catalog doesn't list.
        for (const Loop& loop : m_inputs.loops) {
            if (m_selection.favoriteIds().contains(loop.id))
                loops.append(loop);
        }
        return loops;
    case LibraryShelf::Kind::downloaded:
        for (const Loop& loop : m_inputs.loops) {
            if (m_inputs.cachedLoopIds.contains(loop.id))
                loops.append(loop);
        }
        return loops;
    case LibraryShelf::Kind::free:
        return m_inputs.freeLoops;
    case LibraryShelf::Kind::all:
        for (const LoopCatalog::SeasonGroup& group : m_inputs.loopsBySeason) {
            // Without a collection filter every season group is added in turn; with one, only
            // groups of that name.
            if (!m_selection.collectionFilter() || *m_selection.collectionFilter() == group.first)
                loops.append(group.second);
        }
        return loops;
    // These shelves hold no loops, so dockLoops() is empty for them.
    case LibraryShelf::Kind::myImports:
    case LibraryShelf::Kind::adjusted:
    case LibraryShelf::Kind::playlists:
        break;
    }
    return loops;
}

QList<Loop> DockTileRules::dockLoops() const
{
    const QList<Loop> loops = shelfLoops();
    const QString query = searchQuery();
    if (query.isEmpty())
        return loops;
    QList<Loop> found;
    for (const Loop& loop : loops) {
        if (matches(loop, query))
            found.append(loop);
    }
    return found;
}

std::optional<QSet<QString>> DockTileRules::checkedIds() const
{
    const auto& builder = m_uiState.builder();
    // No builder and an empty builder differ: the first gives no marks at all, the second an empty
    // set, so tiles show as unchecked.
    if (!builder)
        return std::nullopt;
    QSet<QString> ids;
    for (const PlaylistItem& item : builder->items)
        ids.insert(item.id());
    return ids;
}

// A video plays where a display without a catalog loop has the video's own file stored for it;
// the default inherited by displays without an entry does not count.
bool DockTileRules::videoIsOn(const UserVideo& video) const
{
    if (!m_inputs.storedAssignment)
        return false;
    const QString path = video.fileURL.toLocalFile();
    for (quint32 display : m_inputs.connectedDisplays) {
        // A loop on the display wins over what is stored for it: with a loop on display 1 and this
        // video's path stored for both 1 and 2, only display 2 makes the video count as on.
        if (m_inputs.loopIdsPerDisplay.contains(display))
            continue;
        const auto stored = m_inputs.storedAssignment(display);
        if (stored && stored->isCustom() && stored->value == path)
            return true;
    }
    return false;
}

QList<DockTileState> DockTileRules::videoTiles(const std::optional<QSet<QString>>& checkedIds) const
{
    const QString query = searchQuery();
    QList<DockTileState> tiles;
    for (const UserVideo& video : m_inputs.videos) {
        if (!query.isEmpty() && !contains(video.filename, query))
            continue;
        tiles.append({DockItem::video(video), videoIsOn(video), checkedMark(checkedIds, PlaylistItemKind::userVideo, video.idText())});
    }
    return tiles;
}

QList<DockTileState> DockTileRules::tiles() const
{
    const std::optional<QSet<QString>> checked = checkedIds();
    const QString query = searchQuery();
    const bool building = m_uiState.builder().has_value();
    QList<DockTileState> tiles;
    switch (effectiveShelf().kind) {
    case LibraryShelf::Kind::myImports:
        tiles = videoTiles(checked);
        // The search doesn't hide the import tile, but building does, as it can't be picked.
        if (!building)
            tiles.append({DockItem::addImport(), false, std::nullopt});
        return tiles;
    case LibraryShelf::Kind::adjusted: {
        // One entry per display, so a version playing on two displays appears twice, which makes
        // no difference to contains().
        const QList<QString> playing = m_inputs.editIdsPerDisplay.values();
        for (const LoopEdit& edit : m_inputs.edits) {
            if (query.isEmpty() || contains(edit.name, query))
                tiles.append({DockItem::edit(edit), playing.contains(edit.id), checkedMark(checked, PlaylistItemKind::edit, edit.id)});
        }
        return tiles;
    }
    case LibraryShelf::Kind::playlists:
        for (const Playlist& playlist : m_inputs.playlists) {
            if (query.isEmpty() || contains(playlist.name, query))
                tiles.append({DockItem::playlist(playlist), m_inputs.activePlaylistId == playlist.id, std::nullopt});
        }
        // Stays at the end even when the search matches no playlist. Building can't reach this
        // branch, since effectiveShelf() then answers All.
        tiles.append({DockItem::newPlaylist(), false, std::nullopt});
        return tiles;
    case LibraryShelf::Kind::all:
    case LibraryShelf::Kind::free:
    case LibraryShelf::Kind::downloaded:
    case LibraryShelf::Kind::saved:
        break;
    }
    // Videos belong to no collection, so a collection filter leaves them out; a search or the
    // builder keeps them, filtered or with marks.
    if (effectiveShelf().kind == LibraryShelf::Kind::all && !m_selection.collectionFilter())
        tiles = videoTiles(checked);
    // Sits between the videos and the loops: two videos and five loops make nine tiles here, and
    // seven while building.
    if (isPlainAll()) {
        tiles.append({DockItem::addImport(), false, std::nullopt});
        // Lit while any playlist is active, whichever it is.
        tiles.append({DockItem::playlistsHome(), m_inputs.activePlaylistId.has_value(), std::nullopt});
    }
    const QList<QString> playing = m_inputs.loopIdsPerDisplay.values();
    for (const Loop& loop : dockLoops())
        tiles.append({DockItem::loop(loop), playing.contains(loop.id), checkedMark(checked, PlaylistItemKind::loop, loop.id)});
    return tiles;
}

QString DockTileRules::filterLabel() const
{
    // A collection name goes before the shelf's label. The shelf is the stored one, not
    // effectiveShelf(), so the label stays the same when building starts on the Playlists shelf.
    if (const auto& collection = m_selection.collectionFilter())
        return *collection;
    for (const DockLibraryColumnsModel::ShelfRow& row : DockLibraryColumnsModel::shelfRows()) {
        if (row.shelf == m_selection.shelf().kind)
            return QString::fromLatin1(row.label);
    }
    return {};
}

DockThumb DockTileRules::thumbFor(const DockItem& item) const
{
    // Qt lists share their data until one is changed, so filling Sources for each tile copies no
    // elements.
    return DockThumb::forItem(item, {m_inputs.loops, m_inputs.stillOf, m_inputs.playlists});
}
