#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// A list model over rows that each carry a key (`Row::key()`, unique within a list) and compare by
// value. setRows() reaches the new list by removing the rows whose key went, inserting the new
// ones and announcing a change only for the rows whose value changed, so views keep their
// delegates; a list whose kept rows come in another order, or whose keys repeat, is reset.
template <typename Row>
class KeyedRowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }

protected:
    // The row at a valid index of this model, else null.
    const Row* rowAt(const QModelIndex& index) const
    {
        return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ? &m_rows.at(index.row()) : nullptr;
    }
    const Row* rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr; }

    void setRows(QList<Row> next)
    {
        using Key = decltype(next.first().key());
        QSet<Key> nextKeys;
        for (const Row& row : next)
            nextKeys.insert(row.key());
        QSet<Key> keptKeys;
        for (const Row& row : m_rows)
            keptKeys.insert(row.key());
        if (nextKeys.size() != next.size() || keptKeys.size() != m_rows.size()) {
            reset(std::move(next));
            return;
        }
        for (qsizetype index = m_rows.size() - 1; index >= 0; --index) {
            if (!nextKeys.contains(m_rows.at(index).key())) {
                beginRemoveRows({}, int(index), int(index));
                m_rows.removeAt(index);
                endRemoveRows();
            }
        }
        QList<Key> keptOrder;
        for (const Row& row : next) {
            if (keptKeys.contains(row.key()))
                keptOrder.append(row.key());
        }
        for (qsizetype index = 0; index < m_rows.size(); ++index) {
            if (m_rows.at(index).key() != keptOrder.at(index)) {
                reset(std::move(next));
                return;
            }
        }
        for (qsizetype index = 0; index < next.size(); ++index) {
            if (index < m_rows.size() && m_rows.at(index).key() == next.at(index).key()) {
                if (!(m_rows.at(index) == next.at(index))) {
                    m_rows[index] = next.at(index);
                    emit dataChanged(this->index(int(index)), this->index(int(index)));
                }
                continue;
            }
            beginInsertRows({}, int(index), int(index));
            m_rows.insert(index, next.at(index));
            endInsertRows();
        }
    }

private:
    void reset(QList<Row> next)
    {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    }

    QList<Row> m_rows;
};
