/*
 * Gathers a playlist, its cover and its member chips from four replaceable inputs. The inputs'
 * change signals lead to refresh(), which rereads the playlist, works out the cover, rebuilds the
 * rows and then emits stateChanged(). Hovering rebuilds the rows alone. Play, stop and removal are
 * passed to the library, and the card follows through the library's signals. The play button's
 * texts and the progress bar are computed on demand from isActive() and the library's prefetch
 * state.
 */
#include "cards/PlaylistPreviewCardModel.h"

#include "cards/PlaylistTexts.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditStillStore.h"
#include "platform/core/RegularFile.h"
#include "playlists/PlaylistLibrary.h"
#include "theme/VXJColor.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// The result points into the given list and is valid only while that list lives unchanged; null
// when no loop has the id.
const Loop* findLoop(const QList<Loop>& loops, const QString& id)
{
    const auto found = std::find_if(loops.cbegin(), loops.cend(), [&](const Loop& loop) { return loop.id == id; });
    return found == loops.cend() ? nullptr : &*found;
}

// Whether an image can be read from the file: a thumbnail that is gone or damaged shows the symbol.
bool readableImage(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    // Only the header is read, from the file that was checked to be one.
    const RegularFile::Descriptor descriptor = RegularFile::open(url.toLocalFile());
    QFile file;
    // DontCloseHandle leaves the descriptor with its owner, which would otherwise find it closed
    // already.
    if (!descriptor.isOpen() || !file.open(descriptor.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&file);
    return reader.canRead();
}

} // namespace

PlaylistPreviewCardModel::PlaylistPreviewCardModel(QObject* parent)
    : QObject(parent)
{
}

// Every announced change of an input may change what the card shows.
template <typename T>
void PlaylistPreviewCardModel::replaceInput(QPointer<T>& slot, T* value, std::initializer_list<void (T::*)()> changes)
{
    // Setting the same object again must not connect it twice, or each change would refresh the
    // card twice.
    if (slot == value)
        return;
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = value;
    if (value) {
        for (auto change : changes)
            connect(value, change, this, &PlaylistPreviewCardModel::refresh);
        // Qt clears QPointers before it emits destroyed, so this refresh already sees the input as
        // null and falls back to an empty list or no library.
        connect(value, &QObject::destroyed, this, &PlaylistPreviewCardModel::refresh);
    }
    emit inputsChanged();
    refresh();
}

void PlaylistPreviewCardModel::setLibrary(PlaylistLibrary* library)
{
    replaceInput(m_library, library,
                 {&PlaylistLibrary::playlistsChanged, &PlaylistLibrary::activePlaylistIdChanged,
                  &PlaylistLibrary::currentItemIdChanged, &PlaylistLibrary::prefetchingChanged});
}

void PlaylistPreviewCardModel::setCatalog(LoopCatalog* catalog)
{
    replaceInput(m_catalog, catalog, {&LoopCatalog::loopsChanged});
}

void PlaylistPreviewCardModel::setUserVideoLibrary(UserVideoLibrary* library)
{
    replaceInput(m_userVideoLibrary, library, {&UserVideoLibrary::videosChanged});
}

void PlaylistPreviewCardModel::setStills(EditStillStore* stills)
{
    replaceInput(m_stills, stills, {&EditStillStore::availableChanged});
}

void PlaylistPreviewCardModel::setPlaylistId(const QString& id)
{
    if (m_playlistId == id)
        return;
    m_playlistId = id;
    // The hover mark belongs to a chip of the former playlist, and the same item may also be in
    // the new one.
    m_hoveredItemId.reset();
    emit inputsChanged();
    refresh();
}

void PlaylistPreviewCardModel::refresh()
{
    // When the library is gone or does not know the id, m_playlist keeps what was last read, so
    // the card still has a name and members to show.
    if (m_library) {
        if (std::optional<Playlist> stored = m_library->playlist(m_playlistId))
            m_playlist = *stored;
    }
    // Cover and rows are both brought up to date before stateChanged(), so that a listener reading
    // several properties sees them agree.
    m_cover = cover(m_playlist, m_catalog ? m_catalog->loops() : QList<Loop>());
    refreshRows();
    emit stateChanged();
}

void PlaylistPreviewCardModel::refreshRows()
{
    const QList<Loop> loops = m_catalog ? m_catalog->loops() : QList<Loop>();
    const QList<UserVideo> videos = m_userVideoLibrary ? m_userVideoLibrary->videos() : QList<UserVideo>();
    const auto stillUrl = [this](const QString& editId) { return m_stills ? m_stills->url(editId) : std::nullopt; };
    // Left empty unless this playlist is the active one, so an item that also plays in another
    // playlist is not marked as current here.
    const QString current = isActive() && m_library ? m_library->currentItemId().value_or(QString()) : QString();
    QList<PlaylistMemberRow> rows;
    for (const PlaylistItem& item : m_playlist.items) {
        PlaylistMemberRow row = memberRow(item, loops, videos, stillUrl);
        row.current = !current.isEmpty() && row.itemId == current;
        // An unset optional equals no string, so without a hover no row is marked.
        row.hovered = m_hoveredItemId == row.itemId;
        rows.append(row);
    }
    m_members.setRows(std::move(rows));
}

QString PlaylistPreviewCardModel::metaLine() const
{
    return PlaylistTexts::metaLine(m_playlist);
}

bool PlaylistPreviewCardModel::isActive() const
{
    // Compares the id of the playlist last read, not the requested m_playlistId. The empty id
    // never counts as active, which keeps a card that has read nothing yet inactive.
    return m_library && m_library->activePlaylistId() && *m_library->activePlaylistId() == m_playlist.id
        && !m_playlist.id.isEmpty();
}

QString PlaylistPreviewCardModel::playLabel() const
{
    return isActive() ? QStringLiteral("Stop playlist") : QStringLiteral("Play playlist");
}

QString PlaylistPreviewCardModel::playSymbol() const
{
    return isActive() ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
}

QString PlaylistPreviewCardModel::playKind() const
{
    return isActive() ? QStringLiteral("destructive") : QStringLiteral("primary");
}

// Whichever playlist the running prefetch belongs to, it shows on the active playlist's card.
bool PlaylistPreviewCardModel::showsProgress() const
{
    // isActive() is true only with a library, so the pointer needs no check of its own.
    return isActive() && m_library->prefetching().has_value();
}

QString PlaylistPreviewCardModel::progressText() const
{
    if (!m_library || !m_library->prefetching())
        return {};
    return PlaylistTexts::downloading(m_library->prefetching()->done, m_library->prefetching()->total);
}

double PlaylistPreviewCardModel::progressDone() const
{
    return m_library && m_library->prefetching() ? double(m_library->prefetching()->done) : 0;
}

double PlaylistPreviewCardModel::progressTotal() const
{
    // A prefetch at 3 of 8 gives 3 and 8. A total of 0 gives 1, as does no prefetch at all, and
    // the bar then stands at 0 of 1.
    return m_library && m_library->prefetching() ? double(std::max<qint64>(m_library->prefetching()->total, 1)) : 1;
}

ActionButtonLook PlaylistPreviewCardModel::deleteLook()
{
    return ActionButtonLook::trash(QStringLiteral("Delete playlist"));
}

ActionButtonLook PlaylistPreviewCardModel::editLook()
{
    return {QStringLiteral("pencil"), 14, VXJColor::text(), VXJColor::violet(), 1.5, QStringLiteral("Edit playlist")};
}

void PlaylistPreviewCardModel::playOrStop()
{
    // An active playlist whose last member was removed cannot be stopped from here either, since
    // the check for members comes first.
    if (!m_library || !hasMembers())
        return;
    if (isActive())
        m_library->stop(QStringLiteral("stopped on its card"));
    else
        m_library->activate(m_playlist.id, true);
}

void PlaylistPreviewCardModel::removeMember(const QString& itemId)
{
    if (!m_library)
        return;
    // The chip knows only the id text, while the library wants the item, so it is looked up in the
    // playlist last read. An id that is no longer there does nothing.
    const auto found = std::find_if(m_playlist.items.cbegin(), m_playlist.items.cend(),
                                    [&](const PlaylistItem& item) { return item.id() == itemId; });
    if (found != m_playlist.items.cend())
        m_library->removeItem(*found, m_playlist.id);
}

void PlaylistPreviewCardModel::hoverEntered(const QString& itemId)
{
    if (m_hoveredItemId == itemId)
        return;
    // One id is held for the whole card, so entering a chip also takes the mark from the one
    // before.
    m_hoveredItemId = itemId;
    refreshRows();
    emit stateChanged();
}

void PlaylistPreviewCardModel::hoverLeft(const QString& itemId)
{
    // If B is entered before A is left, the stored id is already B and A's late exit changes
    // nothing.
    if (m_hoveredItemId != itemId)
        return;
    m_hoveredItemId.reset();
    refreshRows();
    emit stateChanged();
}

QString PlaylistPreviewCardModel::deleteMessage() const
{
    return PlaylistTexts::deleteMessage(m_playlist.name, isActive());
}

std::optional<QUrl> PlaylistPreviewCardModel::cover(const Playlist& playlist, const QList<Loop>& loops)
{
    const auto firstLoop = std::find_if(playlist.items.cbegin(), playlist.items.cend(),
                                        [](const PlaylistItem& item) { return item.kind == PlaylistItemKind::loop; });
    // No value makes the card draw its symbol. A loop that is found but has an empty still address
    // gives a value holding an empty QUrl, which counts as an image.
    if (firstLoop == playlist.items.cend())
        return std::nullopt;
    const Loop* loop = findLoop(loops, firstLoop->refId);
    if (!loop)
        return std::nullopt;
    return QUrl(loop->heroStillUrl);
}

PlaylistMemberRow PlaylistPreviewCardModel::memberRow(const PlaylistItem& item, const QList<Loop>& loops,
                                                      const QList<UserVideo>& videos,
                                                      const std::function<std::optional<QUrl>(const QString& editId)>& stillUrl)
{
    PlaylistMemberRow row;
    row.itemId = item.id();
    row.kindName = item.kindName();
    row.label = item.title.isEmpty() ? QStringLiteral("Untitled") : item.title;
    switch (item.kind) {
    case PlaylistItemKind::loop:
        // With the loop missing from the catalog, both imageUrl and symbol stay empty. A later
        // loopsChanged rebuilds the row and can fill in the image.
        if (const Loop* loop = findLoop(loops, item.refId))
            row.imageUrl = QUrl(loop->thumbnailUrl);
        break;
    case PlaylistItemKind::userVideo: {
        // A video that is gone from the library, has no thumbnail or has one that cannot be read
        // ends in the same symbol, so the chip is never blank.
        const auto video = std::find_if(videos.cbegin(), videos.cend(), [&](const UserVideo& each) { return each.idText() == item.refId; });
        if (video != videos.cend() && video->thumbnailURL && readableImage(*video->thumbnailURL))
            row.imageUrl = *video->thumbnailURL;
        else
            row.symbol = QStringLiteral("film");
        break;
    }
    case PlaylistItemKind::edit:
        // An empty stillUrl function is allowed and counts as having no still; calling it
        // unchecked would throw std::bad_function_call.
        if (const std::optional<QUrl> still = stillUrl ? stillUrl(item.refId) : std::nullopt)
            row.imageUrl = *still;
        else
            row.symbol = QStringLiteral("slider.horizontal.3");
        break;
    }
    return row;
}
