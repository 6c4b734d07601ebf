#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// A list model over rows that each carry a key (`Row::key()`, unique within a list) and compare by
// value. syncRows() reaches the new list by removing the rows whose key went, inserting the new
// ones and announcing a change only for the rows whose value changed, so views keep their
// delegates; a list whose kept rows come in another order, or whose keys repeat, is reset.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // The row at a valid index of this model, else null.
    template <typename Row>
    const Row* rowAt(const QList<Row>& rows, const QModelIndex& index) const
    {
        return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ? &rows.at(index.row()) : nullptr;
    }
    template <typename Row>
    static const Row* rowAt(const QList<Row>& rows, int row)
    {
        return row >= 0 && row < rows.size() ? &rows.at(row) : nullptr;
    }

    template <typename Row>
    void syncRows(QList<Row>& rows, QList<Row> next)
    {
        using Key = decltype(next.first().key());
        QSet<Key> nextKeys;
        for (const Row& row : next)
            nextKeys.insert(row.key());
        QSet<Key> keptKeys;
        for (const Row& row : rows)
            keptKeys.insert(row.key());
        if (nextKeys.size() != next.size() || keptKeys.size() != rows.size()) {
            reset(rows, std::move(next));
            return;
        }
        for (qsizetype index = rows.size() - 1; index >= 0; --index) {
            if (!nextKeys.contains(rows.at(index).key())) {
                beginRemoveRows({}, int(index), int(index));
                rows.removeAt(index);
                endRemoveRows();
            }
        }
        QList<Key> keptOrder;
        for (const Row& row : next) {
            if (keptKeys.contains(row.key()))
                keptOrder.append(row.key());
        }
        for (qsizetype index = 0; index < rows.size(); ++index) {
            if (rows.at(index).key() != keptOrder.at(index)) {
                reset(rows, std::move(next));
                return;
            }
        }
        for (qsizetype index = 0; index < next.size(); ++index) {
            if (index < rows.size() && rows.at(index).key() == next.at(index).key()) {
                if (!(rows.at(index) == next.at(index))) {
                    rows[index] = next.at(index);
                    emit dataChanged(this->index(int(index)), this->index(int(index)));
                }
                continue;
            }
            beginInsertRows({}, int(index), int(index));
            rows.insert(index, next.at(index));
            endInsertRows();
        }
    }

private:
    template <typename Row>
    void reset(QList<Row>& rows, QList<Row> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};
