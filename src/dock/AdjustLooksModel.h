#pragma once

#include "cards/KeyedListModel.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

struct ColorLook;
class LookSwatchStore;

// The looks of the quick-adjust strip, Original first, then the table's order: each row's name,
// whether it is chosen or under the pointer, and its swatch once the store has one. A new swatch
// or a new choice changes only the rows it concerns. Main thread only.
class AdjustLooksModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The adjust controls model owns its looks")

public:
    enum Role {
        LookIdRole = Qt::UserRole + 1,
        NameRole,
        SelectedRole,
        HoveredRole,
        // The name tag shows while the tile is chosen or hovered.
        ShowsTagRole,
        SwatchRole,
        HasSwatchRole,
        // "No colour change" for Original, else the look's name.
        ToolTipRole,
    };

    struct Row
    {
        QString lookId;
        QString name;
        bool selected = false;
        bool hovered = false;
        QImage swatch;

        QString key() const { return lookId; }
        bool operator==(const Row& other) const
        {
            return lookId == other.lookId && name == other.name && selected == other.selected
                && hovered == other.hovered && swatch.cacheKey() == other.swatch.cacheKey();
        }
    };

    explicit AdjustLooksModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The inputs; each change re-reads the rows.
    void setLoopId(const QString& loopId);
    void setSelectedLookId(const QString& lookId);
    void setHoveredLookId(const QString& lookId);
    void setStore(LookSwatchStore* store);
    // Only the looks the filter passes, still in table order; every look without one.
    void setFilter(std::function<bool(const ColorLook&)> filter);

    const QList<Row>& rows() const { return m_rows; }

private:
    void refresh();
    void storePublished(const QString& loopId);

    QPointer<LookSwatchStore> m_store;
    std::function<bool(const ColorLook&)> m_filter;
    QString m_loopId;
    QString m_selectedLookId;
    QString m_hoveredLookId;
    QList<Row> m_rows;
};
