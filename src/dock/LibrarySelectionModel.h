#pragma once

#include "dock/LibraryItem.h"
#include "dock/LibraryShelf.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The dock's shared selection: the shelf the strip shows, the search text and collection that
// narrow it, and the item whose card the preview panel shows. The dock controller makes one and
// shares it with the strip, the browse panel and the preview panel. Nothing here is kept across
// launches. Every assignment announces a change, an equal value too. Main thread only.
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

public:
    explicit LibrarySelectionModel(QObject* parent = nullptr);

    const LibraryShelf& shelf() const { return m_shelf; }
    void setShelf(const LibraryShelf& shelf);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // A season name; none when the strip is not limited to one.
    const std::optional<QString>& collectionFilter() const { return m_collectionFilter; }
    void setCollectionFilter(const std::optional<QString>& season);
    const std::optional<LibraryItem>& selectedItem() const { return m_selectedItem; }
    void setSelectedItem(const std::optional<LibraryItem>& item);

    // The strip's query: the search text without leading and trailing spaces and tabs, lower-cased.
    QString query() const;

    // For the views.
    LibraryShelf::Kind shelfKind() const { return m_shelf.kind; }
    QString collectionFilterText() const { return m_collectionFilter.value_or(QString()); }
    bool hasCollectionFilter() const { return m_collectionFilter.has_value(); }
    bool hasSelectedItem() const { return m_selectedItem.has_value(); }
    LibraryItem selectedItemOrEmpty() const { return m_selectedItem.value_or(LibraryItem{}); }
    // The views select and clear through these.
    Q_INVOKABLE void selectItem(const QString& kindName, const QString& refId);
    Q_INVOKABLE void clearSelectedItem() { setSelectedItem(std::nullopt); }

signals:
    void shelfChanged();
    void searchTextChanged();
    void collectionFilterChanged();
    void selectedItemChanged();

private:
    LibraryShelf m_shelf;
    QString m_searchText;
    std::optional<QString> m_collectionFilter;
    std::optional<LibraryItem> m_selectedItem;
};
