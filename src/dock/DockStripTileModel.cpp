/*
 * Passes a source model's rows and roles through and adds two roles of its own, read from m_widths
 * and m_labelRow. The source's signals are repeated as this model's begin and end calls, and the
 * look is adjusted between the two, so m_widths holds one entry per row by the time views hear
 * that a change is done. setLook() later overwrites the look and reports just the rows that
 * differ.
 */
#include "dock/DockStripTileModel.h"

#include "dock/DockMagnifyModel.h"

#include <algorithm>

DockStripTileModel::DockStripTileModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void DockStripTileModel::setSource(QAbstractItemModel* source)
{
    if (source == m_source)
        return;
    // The source, its connections and the look are swapped inside one reset, so views drop their
    // old rows and read the new ones only when all of it is in place.
    beginResetModel();
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    m_widths = QList<double>(m_source ? m_source->rowCount() : 0, DockMagnifyModel::baseWidth);
    m_labelRow = -1;
    connectSource();
    endResetModel();
}

void DockStripTileModel::connectSource()
{
    if (!m_source)
        return;
    QAbstractItemModel* s = m_source;
    // Parent indexes are ignored throughout: the source is taken to be a flat list.
    m_connections = {
        connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); }),
        connect(s, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    m_widths.insert(first, last - first + 1, DockMagnifyModel::baseWidth);
                    // The label stays with its tile: with the label on row 5, two rows inserted at
                    // 3 move it to 7.
                    if (m_labelRow >= first)
                        m_labelRow += last - first + 1;
                    endInsertRows();
                }),
        connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); }),
        connect(s, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    m_widths.remove(first, last - first + 1);
                    // Removing the labelled row leaves no label until the next setLook(); removing
                    // rows 2 and 3 moves a label on row 5 to 3.
                    if (m_labelRow >= first && m_labelRow <= last)
                        m_labelRow = -1;
                    else if (m_labelRow > last)
                        m_labelRow -= last - first + 1;
                    endRemoveRows();
                }),
        connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                    beginMoveRows({}, first, last, {}, destination);
                }),
        connect(s, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                    // Moved rows keep their look until the strip recomputes it.
                    const int count = last - first + 1;
                    const QList<double> moved = m_widths.mid(first, count);
                    m_widths.remove(first, count);
                    // The destination is counted before the rows are taken out. Moving rows 1 and
                    // 2 to destination 5 puts them back at 3, since two rows before it are gone.
                    const int to = destination > first ? destination - count : destination;
                    for (int i = 0; i < count; ++i)
                        m_widths.insert(to + i, moved.at(i));
                    m_labelRow = -1;
                    endMoveRows();
                }),
        connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); }),
        connect(s, &QAbstractItemModel::modelReset, this,
                [this] {
                    m_widths = QList<double>(m_source->rowCount(), DockMagnifyModel::baseWidth);
                    m_labelRow = -1;
                    endResetModel();
                }),
        connect(s, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    // Rows match the source's one to one, so only the indexes need rebuilding for
                    // this model.
                    emit dataChanged(index(topLeft.row()), index(bottomRight.row()), roles);
                }),
    };
}

int DockStripTileModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Counted from the widths, not the source: the source already holds its new rows when it
    // signals rowsInserted, before this model has called endInsertRows().
    return int(m_widths.size());
}

QVariant DockStripTileModel::data(const QModelIndex& index, int role) const
{
    // An index that is invalid, out of range or from another model gives an empty value, which
    // keeps the at() below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case WidthRole:
        return m_widths.at(index.row());
    case ShowsLabelRole:
        return index.row() == m_labelRow;
    default:
        return m_source ? m_source->data(m_source->index(index.row(), 0), role) : QVariant();
    }
}

QHash<int, QByteArray> DockStripTileModel::roleNames() const
{
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QAbstractListModel::roleNames();
    // Inserted after the source's names, so these win if a source role has the same number.
    names.insert(WidthRole, "width");
    names.insert(ShowsLabelRole, "showsLabel");
    return names;
}

double DockStripTileModel::width(int row) const
{
    return m_widths.value(row, DockMagnifyModel::baseWidth);
}

void DockStripTileModel::setLook(const QList<double>& widths, int labelRow)
{
    QList<int> widthRows;
    for (int row = 0; row < m_widths.size(); ++row) {
        // Rows past the end of a shorter list fall back to the base width.
        const double next = widths.value(row, DockMagnifyModel::baseWidth);
        if (!qFuzzyCompare(m_widths.at(row), next)) {
            m_widths[row] = next;
            widthRows.append(row);
        }
    }
    QList<int> labelRows;
    if (labelRow >= m_widths.size())
        labelRow = -1;
    if (labelRow != m_labelRow) {
        // Both rows change, one losing the label and the other gaining it; -1 stands for no row
        // and is skipped.
        for (int row : {m_labelRow, labelRow}) {
            if (row >= 0)
                labelRows.append(row);
        }
        m_labelRow = labelRow;
    }
    // Reported once the widths and the label row are both stored, so a view that reads back at
    // once sees the finished look.
    reportRows(widthRows, {WidthRole});
    reportRows(labelRows, {ShowsLabelRole});
}

// Rows 2, 3, 4 and 7 go out as 2 to 4 and then 7 alone. A label moving from row 5 to 4 gives a
// descending list, which goes out as two ranges; an empty list emits nothing.
void DockStripTileModel::reportRows(const QList<int>& rows, const QList<int>& roles)
{
    // Consecutive rows go out as one range.
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) == rows.at(j) + 1)
            ++j;
        emit dataChanged(index(rows.at(i)), index(rows.at(j)), roles);
        i = j + 1;
    }
}

#include "moc_DockStripTileModel.cpp"
