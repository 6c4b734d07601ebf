#pragma once

#include "dock/LibraryItem.h"
#include "dock/LibraryShelf.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class UserDefaults;

// The dock's shared selection: the shelf the strip shows, the search text and collection that
// narrow it, the item whose card the preview panel shows, and the user's favourite loops. The dock
// controller makes one and shares it with the strip, the browse panel and the preview panel. Only
// the favourites are kept across launches. Every assignment announces a change, an equal value
// too. Main thread only.
class LibrarySelectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller makes the one selection model")
    Q_PROPERTY(LibraryShelf::Kind shelfKind READ shelfKind NOTIFY shelfChanged FINAL)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(QString collectionFilter READ collectionFilterText NOTIFY collectionFilterChanged FINAL)
    Q_PROPERTY(bool hasCollectionFilter READ hasCollectionFilter NOTIFY collectionFilterChanged FINAL)
    Q_PROPERTY(bool hasSelectedItem READ hasSelectedItem NOTIFY selectedItemChanged FINAL)
    Q_PROPERTY(LibraryItem selectedItem READ selectedItemOrEmpty NOTIFY selectedItemChanged FINAL)
    Q_PROPERTY(QStringList favoriteIds READ favoriteIdList NOTIFY favoriteIdsChanged FINAL)

public:
    // The stored favourites: a JSON array of loop ids, in no meaningful order.
    static constexpr const char* favoritesKey = "favoriteLoopIds";
    // Where a stored value that is no array of strings goes before the first toggle replaces it.
    static constexpr const char* unreadableFavoritesKey = "favoriteLoopIds.unreadable";

    // Reads the favourites from `defaults`, which must outlive the model.
    explicit LibrarySelectionModel(UserDefaults& defaults, QObject* parent = nullptr);

    const LibraryShelf& shelf() const { return m_shelf; }
    void setShelf(const LibraryShelf& shelf);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // A season name; none when the strip is not limited to one.
    const std::optional<QString>& collectionFilter() const { return m_collectionFilter; }
    void setCollectionFilter(const std::optional<QString>& season);
    const std::optional<LibraryItem>& selectedItem() const { return m_selectedItem; }
    void setSelectedItem(const std::optional<LibraryItem>& item);

    // Ids of catalog loops the user marked; ids the catalog no longer lists stay.
    const QSet<QString>& favoriteIds() const { return m_favoriteIds; }
    // Adds the id when absent, removes it when present, and stores the whole set.
    Q_INVOKABLE void toggleFavorite(const QString& loopId);
    Q_INVOKABLE bool isFavorite(const QString& loopId) const { return m_favoriteIds.contains(loopId); }

    // The strip's query: the search text without leading and trailing blanks, lower-cased; empty
    // means no search.
    QString query() const;

    // For the views.
    LibraryShelf::Kind shelfKind() const { return m_shelf.kind; }
    QString collectionFilterText() const { return m_collectionFilter.value_or(QString()); }
    bool hasCollectionFilter() const { return m_collectionFilter.has_value(); }
    bool hasSelectedItem() const { return m_selectedItem.has_value(); }
    LibraryItem selectedItemOrEmpty() const { return m_selectedItem.value_or(LibraryItem{}); }
    QStringList favoriteIdList() const;
    // The views select and clear through these.
    Q_INVOKABLE void selectItem(const QString& kindName, const QString& refId);
    Q_INVOKABLE void clearSelectedItem() { setSelectedItem(std::nullopt); }
    // Clears the selection only while it is this item (a card's item that left its library).
    Q_INVOKABLE void deselectItem(const QString& kindName, const QString& refId);

signals:
    void shelfChanged();
    void searchTextChanged();
    void collectionFilterChanged();
    void selectedItemChanged();
    void favoriteIdsChanged();

private:
    void loadFavorites();
    void storeFavorites();

    UserDefaults& m_defaults;
    LibraryShelf m_shelf;
    QString m_searchText;
    std::optional<QString> m_collectionFilter;
    std::optional<LibraryItem> m_selectedItem;
    QSet<QString> m_favoriteIds;
    // The stored value could not be read: it is copied aside before the first toggle replaces it.
    bool m_keepUnreadableAside = false;
};
