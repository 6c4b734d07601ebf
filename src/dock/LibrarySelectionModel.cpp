/*
 * Holds the dock's choices in memory and keeps the favourites in step with the user defaults. Each
 * setter stores its value before emitting, so a listener that reads back sees the new one.
 * Favourites are loaded once, in the constructor, and written whole at each toggle. A stored value
 * that can't be decoded leaves the set empty and raises a flag that the next store acts on.
 */
#include "dock/LibrarySelectionModel.h"

#include "platform/core/Blanks.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr const char* logType = "LibrarySelectionModel";

// The ids of a stored JSON array of strings; none when the value is anything else.
std::optional<QSet<QString>> decodeFavorites(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    // Malformed text parses to a null document, which is no array, so it is refused just as a JSON
    // object is.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QSet<QString> ids;
    for (const QJsonValue& id : document.array()) {
        // One wrong entry rejects the whole array: ["a", 3] gives none rather than {a}, so the
        // caller keeps the original instead of losing part of it.
        if (!id.isString())
            return std::nullopt;
        ids.insert(id.toString());
    }
    return ids;
}

} // namespace

LibrarySelectionModel::LibrarySelectionModel(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    loadFavorites();
}

void LibrarySelectionModel::setShelf(const LibraryShelf& shelf)
{
    m_shelf = shelf;
    emit shelfChanged();
}

void LibrarySelectionModel::setSearchText(const QString& text)
{
    m_searchText = text;
    emit searchTextChanged();
}

void LibrarySelectionModel::setCollectionFilter(const std::optional<QString>& season)
{
    m_collectionFilter = season;
    emit collectionFilterChanged();
}

void LibrarySelectionModel::setSelectedItem(const std::optional<LibraryItem>& item)
{
    m_selectedItem = item;
    emit selectedItemChanged();
}

QString LibrarySelectionModel::query() const
{
    return Blanks::trimmed(m_searchText).toLower();
}

void LibrarySelectionModel::toggleFavorite(const QString& loopId)
{
    if (!m_favoriteIds.remove(loopId))
        m_favoriteIds.insert(loopId);
    emit favoriteIdsChanged();
    storeFavorites();
}

QStringList LibrarySelectionModel::favoriteIdList() const
{
    QStringList ids(m_favoriteIds.cbegin(), m_favoriteIds.cend());
    // A set has no fixed order; sorting gives the same list for the same ids.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void LibrarySelectionModel::loadFavorites()
{
    const QString key = QString::fromLatin1(favoritesKey);
    // A missing key is a plain empty start: no flag, as there is nothing to keep.
    if (!m_defaults.contains(key))
        return;
    if (const auto stored = decodeFavorites(m_defaults.value(key))) {
        m_favoriteIds = *stored;
        return;
    }
    // Kept aside rather than overwritten by the next toggle.
    m_keepUnreadableAside = true;
    Log::warning(lcDock(), logType,
                 QStringLiteral("stored favourites unreadable: starting without them; the original goes to %1 at the next change")
                     .arg(QString::fromLatin1(unreadableFavoritesKey)));
}

void LibrarySelectionModel::storeFavorites()
{
    const QString key = QString::fromLatin1(favoritesKey);
    // The copy must come before the write below, which replaces the value under this key. Clearing
    // the flag stops a later toggle from overwriting the copy with the new list.
    if (m_keepUnreadableAside) {
        m_defaults.setValue(QString::fromLatin1(unreadableFavoritesKey), m_defaults.value(key));
        m_keepUnreadableAside = false;
    }
    m_defaults.setStringList(key, favoriteIdList());
}

void LibrarySelectionModel::selectItem(const QString& kindName, const QString& refId)
{
    // Matching against kindName() keeps the names in one place; an unknown name leaves the
    // selection alone.
    for (LibraryItem::Kind kind : {LibraryItem::Kind::loop, LibraryItem::Kind::userVideo, LibraryItem::Kind::edit}) {
        const LibraryItem item{kind, refId};
        if (item.kindName() == kindName) {
            setSelectedItem(item);
            return;
        }
    }
}

void LibrarySelectionModel::deselectItem(const QString& kindName, const QString& refId)
{
    if (m_selectedItem && m_selectedItem->kindName() == kindName && m_selectedItem->refId == refId)
        setSelectedItem(std::nullopt);
}

#include "moc_LibrarySelectionModel.cpp"
