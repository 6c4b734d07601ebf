#pragma once

#include "cards/KeyedListModel.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One member chip of a playlist card: what it shows and how it is marked.
struct PlaylistMemberRow
{
    // PlaylistItem::id(): "loop:ocean".
    QString itemId;
    QString kindName;
    // The item's title, or "Untitled" when it has none; shown as it stands.
    QString label;
    // The image to show; empty when there is none.
    QUrl imageUrl;
    // The symbol drawn where there is no image to show; empty for none.
    QString symbol;
    bool current = false;
    bool hovered = false;

    QString key() const { return itemId; }
    bool operator==(const PlaylistMemberRow&) const = default;
};

// A playlist card's members, in playlist order, one row per item. The card hands it each new list;
// rows come and go one by one and changed rows announce their change, so chips stay as they are.
class PlaylistMembersModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A playlist card makes its own")

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        KindRole,
        LabelRole,
        ImageUrlRole,
        SymbolRole,
        CurrentRole,
        HoveredRole,
    };
    Q_ENUM(Role)

    explicit PlaylistMembersModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PlaylistMemberRow>& rows() const { return m_rows; }
    void setRows(QList<PlaylistMemberRow> rows);

private:
    QList<PlaylistMemberRow> m_rows;
};
