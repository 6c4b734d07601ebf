#pragma once

#include "cards/KeyedListModel.h"
#include "playlists/PlaylistItem.h"
#include "playlists/PlaylistLibrary.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One playlist's row of the picker: whether it holds the item and how many items it has.
struct PlaylistPickerRow
{
    QString playlistId;
    QString name;
    bool contains = false;
    int count = 0;

    QString key() const { return playlistId; }
    bool operator==(const PlaylistPickerRow&) const = default;
};

// The playlist picker of a card: one row per playlist of the library, in its order, marked when the
// playlist holds the item (same kind and refId; the title takes no part). A click on a row adds the
// item to that playlist or removes every entry equal to it; "New playlist…" asks the owner for a
// new playlist seeded with the item. It follows the library as it publishes. Main thread only.
class PlaylistPickerModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaylistLibrary* library READ library WRITE setLibrary NOTIFY inputsChanged FINAL)
    // The item: its kind's raw value ("loop", "userVideo", "edit"), reference and title.
    Q_PROPERTY(QString itemKind READ itemKind WRITE setItemKind NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString itemRefId READ itemRefId WRITE setItemRefId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString itemTitle READ itemTitle WRITE setItemTitle NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged FINAL)

public:
    enum Role {
        PlaylistIdRole = Qt::UserRole + 1,
        NameRole,
        ContainsRole,
        CountRole,
        CountTextRole,
    };
    Q_ENUM(Role)

    explicit PlaylistPickerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const QList<PlaylistPickerRow>& rows() const { return m_rows; }
    QHash<int, QByteArray> roleNames() const override;

    PlaylistLibrary* library() const { return m_library; }
    void setLibrary(PlaylistLibrary* library);
    QString itemKind() const { return PlaylistItemKinds::rawValue(m_item.kind); }
    // A text that names no kind is refused and leaves the kind as it was.
    void setItemKind(const QString& kind);
    QString itemRefId() const { return m_item.refId; }
    void setItemRefId(const QString& refId);
    QString itemTitle() const { return m_item.title; }
    void setItemTitle(const QString& title);
    const PlaylistItem& item() const { return m_item; }
    void setItem(const PlaylistItem& item);
    bool isEmpty() const { return rows().isEmpty(); }

    // Adds the item to the row's playlist, or removes it when the playlist holds it.
    Q_INVOKABLE void toggle(int row);
    // "New playlist…": the owner closes the picker and starts a playlist seeded with the item.
    Q_INVOKABLE void createNew();

signals:
    void inputsChanged();
    void isEmptyChanged();
    void createNewRequested(const QString& kindName, const QString& refId, const QString& title);

private:
    void refresh();

    QList<PlaylistPickerRow> m_rows;
    QPointer<PlaylistLibrary> m_library;
    PlaylistItem m_item;
};
