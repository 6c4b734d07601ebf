#pragma once

#include "cards/ActionButtonLook.h"
#include "cards/CardHost.h"
#include "catalog/UserVideo.h"
#include "catalog/UserVideoLibrary.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayInfo.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// What the card of one of the user's imported videos shows and does: its title and file, whether
// the video is the wallpaper of every display, the playlist button and its picker, the primary
// button that sets the video on every display or removes it, and the trash button that takes it
// out of the library. Whether it shows everywhere is read again once per turn of the event loop
// after the engine announces a change: the play paths announce before they record what each
// display shows. Main thread only.
class VideoPreviewCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WallpaperEngine* engine READ engine WRITE setEngine NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaybackCoordinator* coordinator READ coordinator WRITE setCoordinator NOTIFY inputsChanged FINAL)
    Q_PROPERTY(UserVideoLibrary* userVideoLibrary READ userVideoLibrary WRITE setUserVideoLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistLibrary* playlists READ playlists WRITE setPlaylists NOTIFY inputsChanged FINAL)
    Q_PROPERTY(CardHost* host READ host WRITE setHost NOTIFY inputsChanged FINAL)
    // A UserVideo value; the chooser hands it over.
    Q_PROPERTY(QVariant video READ videoValue WRITE setVideoValue NOTIFY videoChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY videoChanged FINAL)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY videoChanged FINAL)
    // The picker's item: kind "userVideo", the upper-case id, the file name with its extension.
    Q_PROPERTY(QString itemKind READ itemKind CONSTANT FINAL)
    Q_PROPERTY(QString itemRefId READ itemRefId NOTIFY videoChanged FINAL)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY videoChanged FINAL)
    Q_PROPERTY(bool allActive READ allActive NOTIFY allActiveChanged FINAL)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY allActiveChanged FINAL)
    // The HeroCTAStyle kind of the primary button: "destructive" while it removes, else "primary".
    Q_PROPERTY(QString primaryKind READ primaryKind NOTIFY allActiveChanged FINAL)
    Q_PROPERTY(bool showsArrow READ showsArrow NOTIFY allActiveChanged FINAL)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY playlistsChanged FINAL)
    Q_PROPERTY(bool showPlaylistPopover READ showPlaylistPopover NOTIFY playlistsChanged FINAL)
    Q_PROPERTY(ActionButtonLook playlistLook READ playlistLook NOTIFY playlistsChanged FINAL)
    Q_PROPERTY(ActionButtonLook trashLook READ trashLook CONSTANT FINAL)

public:
    // What a display has stored for itself; none without a UUID or an entry of its own.
    using StoredAssignment = std::function<std::optional<DisplayAssignments::Assignment>(quint32 displayID)>;

    explicit VideoPreviewCardModel(QObject* parent = nullptr);
    ~VideoPreviewCardModel() override;

    WallpaperEngine* engine() const { return m_engine; }
    void setEngine(WallpaperEngine* engine);
    PlaybackCoordinator* coordinator() const { return m_coordinator; }
    void setCoordinator(PlaybackCoordinator* coordinator);
    UserVideoLibrary* userVideoLibrary() const { return m_userVideoLibrary; }
    void setUserVideoLibrary(UserVideoLibrary* library);
    PlaylistLibrary* playlists() const { return m_playlists; }
    void setPlaylists(PlaylistLibrary* playlists);
    CardHost* host() const { return m_host; }
    void setHost(CardHost* host);

    const UserVideo& video() const { return m_video; }
    void setVideo(const UserVideo& video);
    QVariant videoValue() const { return QVariant::fromValue(m_video); }
    void setVideoValue(const QVariant& value);

    QString title() const { return title(m_video); }
    QUrl fileUrl() const { return m_video.fileURL; }
    static QString itemKind() { return QStringLiteral("userVideo"); }
    QString itemRefId() const { return m_video.idText(); }
    QString itemTitle() const { return m_video.filename; }

    // As of the last reading.
    bool allActive() const { return m_allActive; }
    QString primaryLabel() const;
    QString primaryKind() const;
    bool showsArrow() const { return !m_allActive; }
    int playlistCount() const;
    bool showPlaylistPopover() const { return m_showPlaylistPopover; }
    ActionButtonLook playlistLook() const;
    static ActionButtonLook trashLook() { return ActionButtonLook::trash(QStringLiteral("Remove from library")); }

    // Reads every display again, now.
    bool readAllActive() const;

    Q_INVOKABLE void togglePlaylistPopover();
    // "New playlist…" in the picker: closes it, then asks for a playlist seeded with the video.
    Q_INVOKABLE void chooseNewPlaylist();
    // The primary button, deciding on what the displays show at the press: removes the video from
    // every display that shows it, or plays it on every display.
    Q_INVOKABLE void pressPrimary();
    // The trash button, without confirmation: stops the displays that show the video ("removed"),
    // deletes the file from the library, then drops the selection while it is this video.
    Q_INVOKABLE void removeVideo();

    // The rules, over plain values.
    // The file name without its extension.
    static QString title(const UserVideo& video);
    // Every connected display, in order, shows the file: no catalog loop plays there and its own
    // stored entry is the file's path. False without displays.
    static bool allActive(const QList<DisplayInfo>& displays, const QHash<quint32, QString>& loopIdsPerDisplay,
                          const StoredAssignment& stored, const QString& path);

signals:
    void inputsChanged();
    void videoChanged();
    void allActiveChanged();
    void playlistsChanged();
    // After the picker closed: a new playlist holding the item of this kind, id and title.
    void newPlaylistRequested(const QString& kindName, const QString& refId, const QString& title);

private:
    // Sets the picker's flag and tells OpenPopovers.
    void setPlaylistPopover(bool shown);

    void scheduleReading();
    void updateAllActive();
    PlayPaths* paths() const;

    QPointer<WallpaperEngine> m_engine;
    QPointer<PlaybackCoordinator> m_coordinator;
    QPointer<UserVideoLibrary> m_userVideoLibrary;
    QPointer<PlaylistLibrary> m_playlists;
    QPointer<CardHost> m_host;
    UserVideo m_video;
    bool m_allActive = false;
    bool m_readingQueued = false;
    bool m_showPlaylistPopover = false;
};
