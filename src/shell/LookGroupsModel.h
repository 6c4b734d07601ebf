#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AdjustLooksModel;

// The titled groups of the look grid, warm, cool, bold and muted in that order, each with its own
// list of looks (Original belongs to none). A group without looks has no row. The lists are this
// model's children and live as long as it does. Main thread only.
class LookGroupsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The look grid owns its groups")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        LooksRole,
    };

    explicit LookGroupsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each group's looks, in the order of the rows.
    const QList<AdjustLooksModel*>& looks() const { return m_looks; }
    QString title(int row) const;
    void forEachLooks(const std::function<void(AdjustLooksModel&)>& apply);

private:
    QList<QString> m_titles;
    QList<AdjustLooksModel*> m_looks;
};
