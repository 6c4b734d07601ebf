/*
 * Serves the member chips' fields to a view by role, and hands each new list to the base class's
 * row sync, which works on m_rows.
 */
#include "cards/PlaylistMembersModel.h"

PlaylistMembersModel::PlaylistMembersModel(QObject* parent)
    : KeyedListModel(parent)
{
}

QVariant PlaylistMembersModel::data(const QModelIndex& index, int role) const
{
    // No row for the index gives an invalid QVariant, as does an unknown role.
    const PlaylistMemberRow* row = rowAt(m_rows, index);
    if (!row)
        return {};
    switch (role) {
    case ItemIdRole:
        return row->itemId;
    case KindRole:
        return row->kindName;
    case Qt::DisplayRole:
    case LabelRole:
        return row->label;
    case ImageUrlRole:
        return row->imageUrl;
    case SymbolRole:
        return row->symbol;
    case CurrentRole:
        return row->current;
    case HoveredRole:
        return row->hovered;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistMembersModel::roleNames() const
{
    // Qt::DisplayRole has no name here; it answers with the same text as "label".
    return {{ItemIdRole, "itemId"}, {KindRole, "kind"},       {LabelRole, "label"},     {ImageUrlRole, "imageUrl"},
            {SymbolRole, "symbol"}, {CurrentRole, "current"}, {HoveredRole, "hovered"}};
}

void PlaylistMembersModel::setRows(QList<PlaylistMemberRow> rows)
{
    syncRows(m_rows, std::move(rows));
}
