/*
 * Turns the table of colour looks into list rows. Each input (loop, chosen look, hovered look,
 * store, filter) is kept by its setter, which then calls refresh(); that builds the complete
 * wanted list and leaves it to syncRows to bring the shown rows in line. A swatch published by the
 * store takes the same path, so no other code edits the rows.
 */
#include "dock/AdjustLooksModel.h"

#include "editor/ColorLook.h"
#include "editor/LookSwatchStore.h"

AdjustLooksModel::AdjustLooksModel(QObject* parent)
    : KeyedListModel(parent)
{
    // Fills the rows before any input is set, so the looks can be listed while their swatches are
    // still missing.
    refresh();
}

int AdjustLooksModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AdjustLooksModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(m_rows, index);
    if (!row)
        return {};
    switch (role) {
    case LookIdRole:
        return row->lookId;
    case Qt::DisplayRole:
    case NameRole:
        return row->name;
    case SelectedRole:
        return row->selected;
    case HoveredRole:
        return row->hovered;
    case ShowsTagRole:
        return row->selected || row->hovered;
    case SwatchRole:
        return row->swatch;
    case HasSwatchRole:
        return !row->swatch.isNull();
    case ToolTipRole:
    case Qt::ToolTipRole:
        return row->lookId == ColorLook::original().id ? QStringLiteral("No colour change") : row->name;
    default:
        return {};
    }
}

QHash<int, QByteArray> AdjustLooksModel::roleNames() const
{
    return {
        {LookIdRole, "lookId"},     {NameRole, "name"},     {SelectedRole, "selected"},      {HoveredRole, "hovered"},
        {ShowsTagRole, "showsTag"}, {SwatchRole, "swatch"}, {HasSwatchRole, "hasSwatch"}, {ToolTipRole, "toolTip"},
    };
}

void AdjustLooksModel::setLoopId(const QString& loopId)
{
    if (loopId == m_loopId)
        return;
    m_loopId = loopId;
    refresh();
}

void AdjustLooksModel::setSelectedLookId(const QString& lookId)
{
    if (lookId == m_selectedLookId)
        return;
    m_selectedLookId = lookId;
    refresh();
}

void AdjustLooksModel::setHoveredLookId(const QString& lookId)
{
    if (lookId == m_hoveredLookId)
        return;
    m_hoveredLookId = lookId;
    refresh();
}

void AdjustLooksModel::setStore(LookSwatchStore* store)
{
    if (store == m_store)
        return;
    // m_store is a QPointer, so a store that was destroyed in the meantime reads as null here and
    // needs no disconnect.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &LookSwatchStore::generationChanged, this, &AdjustLooksModel::storePublished);
    refresh();
}

void AdjustLooksModel::setFilter(std::function<bool(const ColorLook&)> filter)
{
    // Two std::function objects can't be compared, so unlike the other setters this one refreshes
    // on each call.
    m_filter = std::move(filter);
    refresh();
}

void AdjustLooksModel::storePublished(const QString& loopId)
{
    // The store publishes for other loops too; those swatches are not in these rows.
    if (loopId == m_loopId)
        refresh();
}

// An id that names no look selects Original.
void AdjustLooksModel::refresh()
{
    const QString selected = ColorLook::look(m_selectedLookId).value_or(ColorLook::original()).id;
    QList<Row> next;
    for (const ColorLook& look : ColorLook::all()) {
        if (m_filter && !m_filter(look))
            continue;
        // The hovered id has no fallback: one that names no look leaves every row unhovered.
        Row row{look.id, look.name, look.id == selected, look.id == m_hoveredLookId, QImage()};
        // Without a store or a loop the swatch stays a null image, which HasSwatchRole reports as
        // false.
        if (m_store && !m_loopId.isEmpty())
            row.swatch = m_store->swatch(m_loopId, look.id);
        next.append(row);
    }
    syncRows(m_rows, std::move(next));
}

#include "moc_AdjustLooksModel.cpp"
