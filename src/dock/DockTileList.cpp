/*
 * Keeps the dock's rows in step with the selection, the dock state and the service inputs, and
 * turns taps into changes of that state. A change signal queues one recompute(), which builds
 * fresh tiles through DockTileRules, merges them into m_tiles by id, then updates the derived
 * properties. Taps don't edit the rows: they write to the selection or the UI state, whose signals
 * lead back to a recompute. The animation flag is raised before such a write and lowered when the
 * recompute ends, so it spans the row changes.
 */
#include "dock/DockTileList.h"

#include "catalog/UserVideoLibrary.h"
#include "dock/DockTileRules.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "modals/CustomWallpaperImporter.h"

namespace {

QString itemKindName(const DockItem& item)
{
    // Indexed by the alternative the item's variant holds, so the names must keep the order of
    // those alternatives.
    static const char* const names[] = {"loop", "video", "edit", "playlist", "addImport", "newPlaylist", "playlistsHome"};
    return QString::fromLatin1(names[item.value.index()]);
}

// The caption under an action tile's symbol.
QString captionOf(const DockItem& item)
{
    if (item.as<DockItem::NewPlaylist>())
        return QStringLiteral("New");
    if (item.as<DockItem::AddImport>())
        return QStringLiteral("Add Yours");
    return {};
}

// The builder's entry for a loop, video or version tile.
std::optional<PlaylistItem> playlistItemOf(const DockItem& item)
{
    if (const Loop* loop = item.as<Loop>())
        return PlaylistItem{PlaylistItemKind::loop, loop->id, loop->title};
    if (const UserVideo* video = item.as<UserVideo>())
        return PlaylistItem{PlaylistItemKind::userVideo, video->idText(), video->filename};
    if (const LoopEdit* edit = item.as<LoopEdit>())
        return PlaylistItem{PlaylistItemKind::edit, edit->id, edit->name};
    // Playlists and action tiles can't be members of a playlist; toggleBuilderMember() ignores a
    // tap on them.
    return std::nullopt;
}

} // namespace

DockTileList::DockTileList(Dependencies dependencies, QObject* parent)
    : QAbstractListModel(parent)
    , m_deps(std::move(dependencies))
{
    Q_ASSERT(m_deps.uiState && m_deps.selection);
    // The play paths announce a change before they store the displays' assignments, which announce
    // nothing: computing on a later turn reads both settled.
    for (auto signal : {&LibrarySelectionModel::shelfChanged, &LibrarySelectionModel::searchTextChanged,
                        &LibrarySelectionModel::collectionFilterChanged, &LibrarySelectionModel::selectedItemChanged,
                        &LibrarySelectionModel::favoriteIdsChanged})
        connect(m_deps.selection, signal, this, &DockTileList::scheduleRecompute);
    for (auto signal : {&DockUIState::edgeChanged, &DockUIState::selectedPlaylistIdChanged, &DockUIState::builderChanged})
        connect(m_deps.uiState, signal, this, &DockTileList::scheduleRecompute);
    // The first computation runs directly, so the rows are there as soon as the constructor
    // returns.
    recompute();
}

int DockTileList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant DockTileList::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, rows out of range and indexes with a parent, so at() below stays
    // within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DockTileView& tile = m_tiles.at(index.row());
    const DockItem& item = tile.state.item;
    switch (role) {
    case TileIdRole:
        return item.id();
    case Qt::DisplayRole:
    case TitleRole:
        return item.title();
    case ItemKindRole:
        return itemKindName(item);
    case OnRole:
        return tile.state.on;
    case CheckedRole:
        // Three states reach the view: a QVariant holding nullptr arrives in QML as null, which
        // differs from false, the mark of an unchecked tile while building.
        return tile.state.checked ? QVariant(*tile.state.checked) : QVariant::fromValue(nullptr);
    case IsSelectedRole:
        return tile.isSelected;
    case ThumbKindRole:
        return tile.thumb.kindName();
    case ThumbUrlRole:
        return tile.thumb.urlText();
    case ThumbUrlsRole:
        return tile.thumb.stackUrls();
    case ThumbSymbolRole:
        return tile.thumb.systemName();
    case CaptionRole:
        return captionOf(item);
    case ChipAlwaysShownRole:
        return DockTileView::alwaysShowsChip(item);
    default:
        return {};
    }
}

QHash<int, QByteArray> DockTileList::roleNames() const
{
    return {{TileIdRole, "tileId"},         {TitleRole, "title"},         {ItemKindRole, "itemKind"},
            {OnRole, "on"},                 {CheckedRole, "checked"},     {IsSelectedRole, "isSelected"},
            {ThumbKindRole, "thumbKind"},   {ThumbUrlRole, "thumbUrl"},   {ThumbUrlsRole, "thumbUrls"},
            {ThumbSymbolRole, "thumbSymbol"}, {CaptionRole, "caption"}, {ChipAlwaysShownRole, "chipAlwaysShown"}};
}

void DockTileList::inputsChanged()
{
    scheduleRecompute();
}

void DockTileList::scheduleRecompute()
{
    if (m_recomputeQueued)
        return;
    // Further changes before the queued call runs find the flag set and add nothing: five signals
    // in one turn lead to one recompute.
    m_recomputeQueued = true;
    QMetaObject::invokeMethod(this, &DockTileList::recompute, Qt::QueuedConnection);
}

void DockTileList::recompute()
{
    // Cleared before the work, so a change announced while the tiles are computed or applied can
    // queue another run. A direct call does not cancel one already queued; that one simply
    // computes again.
    m_recomputeQueued = false;
    // One snapshot serves the whole pass, so tiles, pictures and labels agree with each other.
    const DockTileInputs inputs = m_deps.inputs ? m_deps.inputs() : DockTileInputs{};
    const DockTileRules rules(inputs, *m_deps.selection, *m_deps.uiState);

    const std::optional<QString> selectedId = rules.selectedId();
    const DockEdge edge = m_deps.uiState->edge();
    QList<DockTileView> tiles;
    for (const DockTileState& state : rules.tiles()) {
        const bool selected = selectedId && *selectedId == state.id();
        tiles.append({state, rules.thumbFor(state.item), DockTileView::restWidth, edge, selected, false, {}});
    }
    // Set before the rows change, so whoever reacts to the row signals already reads the new
    // loops. The selected id, query, label and shelf follow after the rows.
    m_dockLoops = rules.dockLoops();
    applyTiles(tiles);

    const auto update = [this](auto& field, const auto& value, void (DockTileList::*changed)()) {
        if (field == value)
            return;
        // Stored before the signal, so a handler that reads the property gets the new value.
        field = value;
        emit(this->*changed)();
    };
    update(m_selectedId, selectedId, &DockTileList::selectedIdChanged);
    update(m_searchQuery, rules.searchQuery(), &DockTileList::searchQueryChanged);
    update(m_filterLabel, rules.filterLabel(), &DockTileList::filterLabelChanged);
    update(m_effectiveShelf, rules.effectiveShelf(), &DockTileList::effectiveShelfChanged);
    // Last, because the row and property signals above must still go out with the flag that the
    // tap raised.
    setAnimatesChange(false);
}

// Rows that left go first; then, position by position, a row already further down moves up, a new
// one is inserted, and a row in place reports a change only when its look changed.
void DockTileList::applyTiles(const QList<DockTileView>& tiles)
{
    const int countBefore = count();
    // Rows are matched by id alone, so ids must be unique among the tiles. With rows A B C D and
    // wanted D B E, C and A are removed, D moves from row 1 to row 0, B stays, and E is inserted
    // at row 2.
    QSet<QString> wanted;
    for (const DockTileView& tile : tiles)
        wanted.insert(tile.state.id());
    for (int row = count() - 1; row >= 0; --row) {
        if (wanted.contains(m_tiles.at(row).state.id()))
            continue;
        // Neighbouring rows that leave are widened into one range, so rows 2 to 4 go in a single
        // removal. Going from the end keeps the lower row numbers valid.
        int first = row;
        while (first > 0 && !wanted.contains(m_tiles.at(first - 1).state.id()))
            --first;
        beginRemoveRows({}, first, row);
        m_tiles.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    for (int row = 0; row < tiles.size(); ++row) {
        const QString id = tiles.at(row).state.id();
        int found = -1;
        // Rows above `row` are already settled, so the search starts here.
        for (int later = row; later < count(); ++later) {
            if (m_tiles.at(later).state.id() == id) {
                found = later;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, row, row);
            m_tiles.insert(row, tiles.at(row));
            endInsertRows();
            continue;
        }
        if (found != row) {
            // Rows only move up here, so the destination is `row` itself; for a move down,
            // beginMoveRows() would want the position after the target.
            beginMoveRows({}, found, found, {}, row);
            m_tiles.move(found, row);
            endMoveRows();
        }
        if (!(m_tiles.at(row) == tiles.at(row))) {
            m_tiles[row] = tiles.at(row);
            // No roles are named, which tells the views that every role of the row may have
            // changed.
            emit dataChanged(index(row), index(row));
        } else {
            // Equal looks may still carry a newer copy of the item.
            m_tiles[row] = tiles.at(row);
        }
    }
    if (count() != countBefore)
        emit countChanged();
}

void DockTileList::handleTap(int row)
{
    // A row outside the list is ignored. The item is copied because handling the tap may lead to a
    // recompute that replaces the tile it came from.
    if (row >= 0 && row < count())
        handleTap(DockItem(m_tiles.at(row).state.item));
}

void DockTileList::handleTap(const DockItem& item)
{
    // While a playlist is being built, every tap goes to its members; nothing is selected,
    // imported or opened.
    if (m_deps.uiState->builder()) {
        toggleBuilderMember(item);
        return;
    }
    if (item.libraryItem()) {
        select(item);
    } else if (const Playlist* playlist = item.as<Playlist>()) {
        m_deps.selection->setSelectedItem(std::nullopt);
        // Read before the write below: a tap on the playlist already selected clears it, a tap on
        // another switches to it.
        const bool again = m_deps.uiState->selectedPlaylistId() == playlist->id;
        m_deps.uiState->setSelectedPlaylistId(again ? std::nullopt : std::optional<QString>(playlist->id));
    } else if (item.as<DockItem::AddImport>()) {
        importVideo();
    } else if (item.as<DockItem::NewPlaylist>()) {
        m_deps.uiState->setSelectedPlaylistId(std::nullopt);
        m_deps.selection->setSelectedItem(std::nullopt);
        m_deps.uiState->setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
    } else if (item.as<DockItem::PlaylistsHome>()) {
        m_deps.selection->setSelectedItem(std::nullopt);
        m_deps.uiState->setSelectedPlaylistId(std::nullopt);
        // Raised before the shelf changes, so that the recompute this causes finds it set.
        setAnimatesChange(true);
        m_deps.selection->setShelf(LibraryShelf::of(LibraryShelf::Kind::playlists));
        m_deps.selection->setCollectionFilter(std::nullopt);
    }
}

// A second tap on the selected tile deselects it.
void DockTileList::select(const DockItem& item)
{
    // DockTileRules::selectedId() puts a selected playlist before a library item, so a playlist
    // left selected would hide the new selection.
    m_deps.uiState->setSelectedPlaylistId(std::nullopt);
    setAnimatesChange(true);
    const std::optional<LibraryItem> tapped = item.libraryItem();
    m_deps.selection->setSelectedItem(m_deps.selection->selectedItem() == tapped ? std::nullopt : tapped);
}

void DockTileList::toggleBuilderMember(const DockItem& item)
{
    const std::optional<PlaylistItem> member = playlistItemOf(item);
    if (!member)
        return;
    // The caller has checked that a builder exists. The change is made on a copy and handed back
    // whole through setBuilder(). A member removed and tapped again goes to the end: x, y becomes
    // y, then y, x.
    PlaylistBuilderState builder = *m_deps.uiState->builder();
    // Matched by kind and reference; the title takes no part.
    const qsizetype existing = builder.items.indexOf(*member);
    if (existing >= 0)
        builder.items.removeAt(existing);
    else
        builder.items.append(*member);
    m_deps.uiState->setBuilder(builder);
}

void DockTileList::importVideo()
{
    if (!m_deps.userVideoLibrary)
        return;
    // The import may finish after this list is gone; the QPointer is then null and the callback
    // does nothing.
    QPointer<DockTileList> self(this);
    CustomWallpaperImporter::pick(*m_deps.userVideoLibrary, [self](const UserVideo& video) {
        if (!self)
            return;
        // Playing is optional, but the imported video is selected either way.
        if (self->m_deps.playCustomWallpaper)
            self->m_deps.playCustomWallpaper(video.fileURL);
        self->m_deps.selection->setSelectedItem(LibraryItem::userVideo(video.id));
    });
}

void DockTileList::setAnimatesChange(bool animates)
{
    if (m_animatesChange == animates)
        return;
    m_animatesChange = animates;
    emit animatesChangeChanged();
}
