#pragma once

#include "cards/ActionButtonLook.h"
#include "catalog/Loop.h"
#include "engine/WallpaperEngine.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistLibrary.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The loop card's round buttons beside its primary button: adjust, the favourite heart, the
// playlist button (counting the playlists that hold the loop) and, with two or more displays, the
// displays chip; and whether the playlist picker or the displays popover is open. Everything is
// read afresh from the engine, the playlists and the favourites whenever they change. A new loop
// closes the displays popover and leaves the picker as it is. Main thread only.
class LoopActionRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WallpaperEngine* engine READ engine WRITE setEngine NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistLibrary* playlists READ playlists WRITE setPlaylists NOTIFY inputsChanged FINAL)
    // A Loop value.
    Q_PROPERTY(QVariant loop READ loopValue WRITE setLoopValue NOTIFY loopChanged FINAL)
    // The ids of the favourite loops.
    Q_PROPERTY(QStringList favoriteIds READ favoriteIds WRITE setFavoriteIds NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY stateChanged FINAL)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsDisplaysChip READ showsDisplaysChip NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showPlaylistPopover READ showPlaylistPopover NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showDisplaysPopover READ showDisplaysPopover NOTIFY stateChanged FINAL)
    Q_PROPERTY(ActionButtonLook adjustLook READ adjustLook CONSTANT FINAL)
    Q_PROPERTY(ActionButtonLook heartLook READ heartLook NOTIFY stateChanged FINAL)
    Q_PROPERTY(ActionButtonLook playlistLook READ playlistLook NOTIFY stateChanged FINAL)
    Q_PROPERTY(ActionButtonLook chipLook READ chipLook NOTIFY stateChanged FINAL)
    // The picker's item: kind "loop", the loop's id and title.
    Q_PROPERTY(QString itemKind READ itemKind CONSTANT FINAL)

public:
    explicit LoopActionRowModel(QObject* parent = nullptr);
    ~LoopActionRowModel() override;

    WallpaperEngine* engine() const { return m_engine; }
    void setEngine(WallpaperEngine* engine);
    PlaylistLibrary* playlists() const { return m_playlists; }
    void setPlaylists(PlaylistLibrary* playlists);
    const Loop& loop() const { return m_loop; }
    void setLoop(const Loop& loop);
    QVariant loopValue() const { return QVariant::fromValue(m_loop); }
    void setLoopValue(const QVariant& value);
    QStringList favoriteIds() const { return m_favoriteIds; }
    void setFavoriteIds(const QStringList& ids);

    bool isFavorite() const { return !m_loop.id.isEmpty() && m_favoriteIds.contains(m_loop.id); }
    int playlistCount() const;
    bool showsDisplaysChip() const;
    bool showPlaylistPopover() const { return m_showPlaylistPopover; }
    bool showDisplaysPopover() const { return m_showDisplaysPopover; }
    // The buttons in the row's order, the primary button last: "adjust", "heart", "playlist",
    // "displays" (two or more displays only), "primary".
    QStringList buttons() const;

    static ActionButtonLook adjustLook();
    ActionButtonLook heartLook() const { return heartLook(isFavorite()); }
    ActionButtonLook playlistLook() const { return playlistLook(playlistCount(), m_showPlaylistPopover); }
    ActionButtonLook chipLook() const { return chipLook(m_showDisplaysPopover); }
    static QString itemKind() { return QStringLiteral("loop"); }

    Q_INVOKABLE void togglePlaylistPopover();
    Q_INVOKABLE void toggleDisplaysPopover();
    // "New playlist…" in the picker: closes it, then asks for a playlist seeded with the loop.
    Q_INVOKABLE void chooseNewPlaylist();

    // The rules, over plain values.
    // Playlists that hold an item of kind loop whose refId is `loopId`, each counted once.
    static int playlistCount(const QList<Playlist>& playlists, const QString& loopId);
    // Playlists that hold an item equal to `item` (kind and refId), each counted once; the other
    // cards count theirs with it.
    static int playlistCount(const QList<Playlist>& playlists, const PlaylistItem& item);
    // "In 1 playlist", "In 3 playlists"; digits in the C locale.
    static QString playlistCountText(int count);
    static ActionButtonLook heartLook(bool favorite);
    static ActionButtonLook playlistLook(int playlistCount, bool pickerOpen);
    static ActionButtonLook chipLook(bool popoverOpen);

signals:
    void inputsChanged();
    void loopChanged();
    void stateChanged();
    // After the picker closed: a new playlist holding the item of this kind, id and title.
    void newPlaylistRequested(const QString& kindName, const QString& refId, const QString& title);

private:
    // Sets a popover's flag and tells OpenPopovers.
    void setPlaylistPopover(bool shown);
    void setDisplaysPopover(bool shown);

    QPointer<WallpaperEngine> m_engine;
    QPointer<PlaylistLibrary> m_playlists;
    Loop m_loop;
    bool m_hasLoop = false;
    QStringList m_favoriteIds;
    bool m_showPlaylistPopover = false;
    bool m_showDisplaysPopover = false;
};
