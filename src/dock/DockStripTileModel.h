#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The strip's tiles: every row and role of the tile list, plus the strip's own look of each row
// (its magnified width and whether it shows its label). Rows follow the tile list's inserts,
// removes and moves; a look change reports only the rows it touched. Main thread only.
class DockStripTileModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The strip controller owns its tiles")

public:
    enum Role {
        WidthRole = Qt::UserRole + 100,
        ShowsLabelRole,
    };
    Q_ENUM(Role)

    explicit DockStripTileModel(QObject* parent = nullptr);

    void setSource(QAbstractItemModel* source);
    QAbstractItemModel* source() const { return m_source; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The look of every row; `labelRow` is the one row showing its label, or -1.
    void setLook(const QList<double>& widths, int labelRow);
    double width(int row) const;
    int labelRow() const { return m_labelRow; }

private:
    void connectSource();
    void reportRows(const QList<int>& rows, const QList<int>& roles);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<double> m_widths;
    int m_labelRow = -1;
};
