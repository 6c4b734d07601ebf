#pragma once

#include "cards/ActionButtonLook.h"
#include "cards/PlaylistMembersModel.h"
#include "catalog/Loop.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideo.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditStillStore.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistLibrary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// What a playlist's card shows and does: the summary line, the cover (the hero still of its first
// catalog loop), one chip per member with its image and its marks, play or stop, the download
// progress of the active playlist and the member under the pointer. The playlist is read from the
// library by id, afresh whenever the library, the catalog, the videos or the stills change; the
// card starts no playback of its own. Main thread only.
class PlaylistPreviewCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaylistLibrary* library READ library WRITE setLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(LoopCatalog* catalog READ catalog WRITE setCatalog NOTIFY inputsChanged FINAL)
    Q_PROPERTY(UserVideoLibrary* userVideoLibrary READ userVideoLibrary WRITE setUserVideoLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(EditStillStore* stills READ stills WRITE setStills NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistMembersModel* members READ members CONSTANT FINAL)
    Q_PROPERTY(QString name READ name NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY stateChanged FINAL)
    // Whether the cover is an image (of coverUrl, which may be empty) rather than the symbol.
    Q_PROPERTY(bool hasCoverImage READ hasCoverImage NOTIFY stateChanged FINAL)
    Q_PROPERTY(QUrl coverUrl READ coverUrl NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasMembers READ hasMembers NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY stateChanged FINAL)
    // The HeroCTAStyle kind: "destructive" while it stops, else "primary".
    Q_PROPERTY(QString playKind READ playKind NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged FINAL)
    Q_PROPERTY(double progressDone READ progressDone NOTIFY stateChanged FINAL)
    // max(total, 1), so that the bar never divides by zero.
    Q_PROPERTY(double progressTotal READ progressTotal NOTIFY stateChanged FINAL)
    // Empty while no chip is under the pointer.
    Q_PROPERTY(QString hoveredItemId READ hoveredItemId NOTIFY stateChanged FINAL)
    Q_PROPERTY(ActionButtonLook deleteLook READ deleteLook CONSTANT FINAL)
    Q_PROPERTY(ActionButtonLook editLook READ editLook CONSTANT FINAL)

public:
    static constexpr const char* coverSymbol = "square.stack.3d.forward.dottedline";

    explicit PlaylistPreviewCardModel(QObject* parent = nullptr);

    PlaylistLibrary* library() const { return m_library; }
    void setLibrary(PlaylistLibrary* library);
    LoopCatalog* catalog() const { return m_catalog; }
    void setCatalog(LoopCatalog* catalog);
    UserVideoLibrary* userVideoLibrary() const { return m_userVideoLibrary; }
    void setUserVideoLibrary(UserVideoLibrary* library);
    EditStillStore* stills() const { return m_stills; }
    void setStills(EditStillStore* stills);
    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);

    // The playlist as last read from the library (kept when it leaves the library).
    const Playlist& playlist() const { return m_playlist; }
    PlaylistMembersModel* members() { return &m_members; }
    const QList<PlaylistMemberRow>& memberRows() const { return m_members.rows(); }
    QString name() const { return m_playlist.name; }
    QString metaLine() const;
    bool hasCoverImage() const { return m_cover.has_value(); }
    QUrl coverUrl() const { return m_cover.value_or(QUrl()); }
    bool isActive() const;
    bool hasMembers() const { return !m_playlist.items.isEmpty(); }
    QString playLabel() const;
    QString playSymbol() const;
    QString playKind() const;
    bool showsProgress() const;
    QString progressText() const;
    double progressDone() const;
    double progressTotal() const;
    QString hoveredItemId() const { return m_hoveredItemId.value_or(QString()); }
    static ActionButtonLook deleteLook();
    static ActionButtonLook editLook();

    // Play while inactive, stop while active; nothing for a playlist without members.
    Q_INVOKABLE void playOrStop();
    // The chip's remove button.
    Q_INVOKABLE void removeMember(const QString& itemId);
    // The pointer entered or left a chip. Leaving clears the mark only while it is still that
    // chip's: the next chip may report its entry before this one reports its exit.
    Q_INVOKABLE void hoverEntered(const QString& itemId);
    Q_INVOKABLE void hoverLeft(const QString& itemId);
    // The delete confirmation's message, for the state the card is in now.
    Q_INVOKABLE QString deleteMessage() const;

    // The rules, over plain values.
    // The hero still of the first loop member, when the catalog holds that loop; later loops are
    // not tried.
    static std::optional<QUrl> cover(const Playlist& playlist, const QList<Loop>& loops);
    // A member's chip: a loop's thumbnail (nothing when the catalog lacks it), a video's
    // thumbnail when it can be read (else "film"), a version's still (else "slider.horizontal.3").
    static PlaylistMemberRow memberRow(const PlaylistItem& item, const QList<Loop>& loops, const QList<UserVideo>& videos,
                                       const std::function<std::optional<QUrl>(const QString& editId)>& stillUrl);

signals:
    void inputsChanged();
    void stateChanged();

private:
    template <typename T>
    void replaceInput(QPointer<T>& slot, T* value, std::initializer_list<void (T::*)()> changes);
    void refresh();
    void refreshRows();

    QPointer<PlaylistLibrary> m_library;
    QPointer<LoopCatalog> m_catalog;
    QPointer<UserVideoLibrary> m_userVideoLibrary;
    QPointer<EditStillStore> m_stills;
    QString m_playlistId;
    Playlist m_playlist;
    std::optional<QUrl> m_cover;
    std::optional<QString> m_hoveredItemId;
    PlaylistMembersModel m_members;
};
