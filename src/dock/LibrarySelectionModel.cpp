#include "dock/LibrarySelectionModel.h"

LibrarySelectionModel::LibrarySelectionModel(QObject* parent)
    : QObject(parent)
{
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
    // Only spaces and tabs are trimmed: a line break typed into the field stays part of the query.
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = m_searchText.size();
    while (start < end && isBlank(m_searchText.at(start)))
        ++start;
    while (end > start && isBlank(m_searchText.at(end - 1)))
        --end;
    return m_searchText.mid(start, end - start).toLower();
}

void LibrarySelectionModel::selectItem(const QString& kindName, const QString& refId)
{
    for (LibraryItem::Kind kind : {LibraryItem::Kind::loop, LibraryItem::Kind::userVideo, LibraryItem::Kind::edit}) {
        const LibraryItem item{kind, refId};
        if (item.kindName() == kindName) {
            setSelectedItem(item);
            return;
        }
    }
}

#include "moc_LibrarySelectionModel.cpp"
