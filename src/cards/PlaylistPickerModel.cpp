/*
 * Turns the library's playlists into rows that say whether each holds the current item. A change
 * of library or item, or the library's own announcement, leads to refresh(), which rebuilds the
 * rows and syncs them into m_rows. Clicks write only to the library, so the marks change when it
 * publishes and not before.
 */
#include "cards/PlaylistPickerModel.h"

#include "platform/core/Log.h"
#include "playlists/PlaylistLibrary.h"

#include <charconv>

namespace {

QString decimal(int value)
{
    // The longest int, -2147483648, takes 11 characters, so 16 are enough. to_chars writes no
    // terminating zero, hence the explicit length below.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, end - digits);
}

} // namespace

PlaylistPickerModel::PlaylistPickerModel(QObject* parent)
    : KeyedListModel(parent)
{
}

QHash<int, QByteArray> PlaylistPickerModel::roleNames() const
{
    return {{PlaylistIdRole, "playlistId"}, {NameRole, "name"}, {ContainsRole, "holdsItem"},
            {CountRole, "count"},           {CountTextRole, "countText"}};
}

QVariant PlaylistPickerModel::data(const QModelIndex& index, int role) const
{
    const PlaylistPickerRow* row = rowAt(m_rows, index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row->name;
    case PlaylistIdRole:
        return row->playlistId;
    case ContainsRole:
        return row->contains;
    case CountRole:
        return row->count;
    case CountTextRole:
        return decimal(row->count);
    default:
        return {};
    }
}

void PlaylistPickerModel::setLibrary(PlaylistLibrary* library)
{
    if (library == m_library)
        return;
    // Without this the former library would go on triggering refreshes.
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (library)
        connect(library, &PlaylistLibrary::playlistsChanged, this, &PlaylistPickerModel::refresh);
    emit inputsChanged();
    refresh();
}

void PlaylistPickerModel::setItemKind(const QString& kind)
{
    const std::optional<PlaylistItemKind> parsed = PlaylistItemKinds::fromRawValue(kind);
    if (!parsed) {
        Log::warning(lcDock, "PlaylistPickerModel", QStringLiteral("no playlist item kind named %1").arg(kind));
        return;
    }
    // The setters change a copy, so that setItem() can still compare the new item with the old one
    // and announce only real changes.
    PlaylistItem item = m_item;
    item.kind = *parsed;
    setItem(item);
}

void PlaylistPickerModel::setItemRefId(const QString& refId)
{
    PlaylistItem item = m_item;
    item.refId = refId;
    setItem(item);
}

void PlaylistPickerModel::setItemTitle(const QString& title)
{
    PlaylistItem item = m_item;
    item.title = title;
    setItem(item);
}

void PlaylistPickerModel::setItem(const PlaylistItem& item)
{
    // Item equality leaves the title out, so the title is compared separately; otherwise a new
    // title alone would be dropped and createNew() would send the old one.
    if (item == m_item && item.title == m_item.title)
        return;
    m_item = item;
    emit inputsChanged();
    refresh();
}

void PlaylistPickerModel::refresh()
{
    QList<PlaylistPickerRow> rows;
    // Without a library the list stays empty and the sync removes the rows that were there.
    if (m_library) {
        for (const Playlist& playlist : m_library->playlists())
            rows.append({playlist.id, playlist.name, playlist.items.contains(m_item), int(playlist.items.size())});
    }
    // Read before the sync, since isEmpty() looks at m_rows: going from 0 to 2 playlists announces
    // a change, from 2 to 3 does not.
    const bool wasEmpty = isEmpty();
    syncRows(m_rows, std::move(rows));
    if (isEmpty() != wasEmpty)
        emit isEmptyChanged();
}

void PlaylistPickerModel::toggle(int row)
{
    // This points into m_rows, which refresh() may rewrite while the library is still handling the
    // call; the id is therefore copied first.
    const PlaylistPickerRow* playlist = rowAt(m_rows, row);
    if (!playlist || !m_library)
        return;
    // The library publishes the change, and refresh() follows it.
    const QString playlistId = playlist->playlistId;
    if (playlist->contains)
        m_library->removeItem(m_item, playlistId);
    else
        m_library->addItem(m_item, playlistId);
}

void PlaylistPickerModel::createNew()
{
    emit createNewRequested(itemKind(), m_item.refId, m_item.title);
}
