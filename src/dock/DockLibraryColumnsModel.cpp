/*
 * Supplies two lists, the fixed shelves and the collections found in the catalog, and turns picks
 * in them into changes of a shared LibrarySelectionModel. The choice itself lives in that
 * selection, and the active checks read it from there. Its change signals come back through
 * bumpActive, which announces that earlier answers of those checks may be outdated. Without a
 * selection or a catalog the lists and checks still answer, and a pick still emits picked.
 */
#include "dock/DockLibraryColumnsModel.h"

#include "dock/LibrarySelectionModel.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

const QList<DockLibraryColumnsModel::ShelfRow>& DockLibraryColumnsModel::shelfRows()
{
    static const QList<ShelfRow> rows{
        {"All", LibraryShelf::Kind::all},
        {"Free", LibraryShelf::Kind::free},
        {"Favorites", LibraryShelf::Kind::saved},
        {"Downloaded", LibraryShelf::Kind::downloaded},
        {"Imports", LibraryShelf::Kind::myImports},
        {"Adjusted", LibraryShelf::Kind::adjusted},
        {"Playlists", LibraryShelf::Kind::playlists},
    };
    return rows;
}

QStringList DockLibraryColumnsModel::collectionsOf(const QList<LoopCatalog::SeasonGroup>& loopsBySeason)
{
    struct Listed
    {
        QString name;
        qint64 smallestSortOrder;
    };
    QList<Listed> listed;
    for (const LoopCatalog::SeasonGroup& group : loopsBySeason) {
        const QList<Loop>& loops = group.second;
        // Groups made up only of free loops are no collection. std::all_of is also true for an
        // empty group, so the minimum below is taken over at least one loop.
        if (std::all_of(loops.begin(), loops.end(), [](const Loop& loop) { return loop.free; }))
            continue;
        qint64 smallest = std::numeric_limits<qint64>::max();
        for (const Loop& loop : loops)
            smallest = std::min(smallest, loop.sortOrder);
        listed.append({group.first, smallest});
    }
    // A collection ranks by its earliest loop: one with sort orders 30 and 5 comes before one with
    // 10 alone.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.smallestSortOrder != b.smallestSortOrder)
            return a.smallestSortOrder < b.smallestSortOrder;
        // QString's operator< compares UTF-16 code units: upper case before lower case, no locale.
        return a.name < b.name;
    });
    QStringList names;
    for (const Listed& each : listed)
        names.append(each.name);
    return names;
}

DockLibraryColumnsModel::DockLibraryColumnsModel(QObject* parent)
    : QObject(parent)
{
}

void DockLibraryColumnsModel::setSelection(LibrarySelectionModel* selection)
{
    if (m_selection == selection)
        return;
    // Cuts the old selection's signals to this object, so its later changes no longer refresh the
    // rows.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (m_selection) {
        connect(m_selection, &LibrarySelectionModel::shelfChanged, this, &DockLibraryColumnsModel::bumpActive);
        connect(m_selection, &LibrarySelectionModel::collectionFilterChanged, this, &DockLibraryColumnsModel::bumpActive);
    }
    emit selectionChanged();
    // The active checks read the selection, so swapping it outdates their answers even though
    // neither selection has signalled a change.
    bumpActive();
}

void DockLibraryColumnsModel::setCatalog(LoopCatalog* catalog)
{
    if (m_catalog == catalog)
        return;
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (m_catalog)
        connect(m_catalog, &LoopCatalog::loopsBySeasonChanged, this, &DockLibraryColumnsModel::collectionsChanged);
    emit catalogChanged();
    emit collectionsChanged();
}

QObject* DockLibraryColumnsModel::selectionObject() const
{
    return m_selection;
}

void DockLibraryColumnsModel::setSelectionObject(QObject* selection)
{
    // An object of another type casts to null and therefore clears the selection.
    setSelection(qobject_cast<LibrarySelectionModel*>(selection));
}

void DockLibraryColumnsModel::setCatalogObject(QObject* catalog)
{
    setCatalog(qobject_cast<LoopCatalog*>(catalog));
}

QVariantList DockLibraryColumnsModel::shelves() const
{
    QVariantList rows;
    // The shelf travels as the enumerator's integer, the same form that isShelfActive and
    // pickShelf take back.
    for (const ShelfRow& row : shelfRows())
        rows.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(row.label)},
                                {QStringLiteral("shelf"), int(row.shelf)}});
    return rows;
}

QStringList DockLibraryColumnsModel::collections() const
{
    return m_catalog ? collectionsOf(m_catalog->loopsBySeason()) : QStringList();
}

bool DockLibraryColumnsModel::isShelfActive(int shelfKind) const
{
    // A collection filter takes the highlight away from the shelves: pickCollection also sets the
    // shelf to all, so without this test the All row would be active beside the collection.
    return m_selection && int(m_selection->shelf().kind) == shelfKind && m_selection->shelf().kind != LibraryShelf::Kind::season
        && !m_selection->collectionFilter();
}

bool DockLibraryColumnsModel::isCollectionActive(const QString& season) const
{
    // An unset filter equals no string, not even an empty one.
    return m_selection && m_selection->collectionFilter() == season;
}

void DockLibraryColumnsModel::pickShelf(int shelfKind)
{
    if (m_selection) {
        // The integer is cast unchecked, so callers must pass a value that shelves() handed out.
        m_selection->setShelf(LibraryShelf::of(LibraryShelf::Kind(shelfKind)));
        m_selection->setCollectionFilter(std::nullopt);
    }
    emit picked();
}

void DockLibraryColumnsModel::pickCollection(const QString& season)
{
    if (m_selection) {
        m_selection->setShelf(LibraryShelf::of(LibraryShelf::Kind::all));
        // Read after the shelf is set. If the filter still names this season, the pick works as a
        // toggle and clears it, leaving the whole All shelf.
        const bool alreadyChosen = m_selection->collectionFilter() == season;
        m_selection->setCollectionFilter(alreadyChosen ? std::nullopt : std::optional<QString>(season));
    }
    emit picked();
}

void DockLibraryColumnsModel::bumpActive()
{
    // Counted before the signal, so a listener that reads the revision sees the new one.
    ++m_activeRevision;
    emit activeRowsChanged();
}

#include "moc_DockLibraryColumnsModel.cpp"
