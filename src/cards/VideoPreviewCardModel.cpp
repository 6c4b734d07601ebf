/*
 * Keeps one imported video's card in step with the engine, the playlists and the stored display
 * assignments. Unlike the other derived values, allActive is cached: engine signals queue one
 * updateAllActive() through scheduleReading(), while setting the video, engine or coordinator
 * reads at once. pressPrimary() passes over the cache and reads afresh before it acts. The
 * collaborators are held as guarded pointers and not owned, so a missing one turns the matching
 * step into a no-op or a default.
 */
#include "cards/VideoPreviewCardModel.h"

#include "cards/LoopActionRowModel.h"
#include "cards/OpenPopovers.h"

#include <QFileInfo>

VideoPreviewCardModel::VideoPreviewCardModel(QObject* parent)
    : QObject(parent)
{
}

VideoPreviewCardModel::~VideoPreviewCardModel()
{
    // The flag's address is the key this picker is registered under, and the registered callback
    // captures this; the entry must go before either becomes invalid.
    OpenPopovers::shared().setOpen(&m_showPlaylistPopover, false);
}

void VideoPreviewCardModel::setPlaylistPopover(bool shown)
{
    m_showPlaylistPopover = shown;
    // The callback re-enters this method with false, so closing from outside also clears the flag
    // and announces the change.
    OpenPopovers::shared().setOpen(&m_showPlaylistPopover, shown, [this] { setPlaylistPopover(false); });
    emit playlistsChanged();
}

void VideoPreviewCardModel::setEngine(WallpaperEngine* engine)
{
    if (engine == m_engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (engine) {
        // Every play and stop announces the displays' loops, a custom file's too.
        connect(engine, &WallpaperEngine::connectedDisplaysChanged, this, &VideoPreviewCardModel::scheduleReading);
        connect(engine, &WallpaperEngine::loopIdsPerDisplayChanged, this, &VideoPreviewCardModel::scheduleReading);
    }
    emit inputsChanged();
    updateAllActive();
}

void VideoPreviewCardModel::setCoordinator(PlaybackCoordinator* coordinator)
{
    if (coordinator == m_coordinator)
        return;
    // No disconnect is needed because this model connects to none of the coordinator's signals.
    // The reading below is, since the stored assignments are reached through the coordinator.
    m_coordinator = coordinator;
    emit inputsChanged();
    updateAllActive();
}

void VideoPreviewCardModel::setUserVideoLibrary(UserVideoLibrary* library)
{
    if (library == m_userVideoLibrary)
        return;
    m_userVideoLibrary = library;
    emit inputsChanged();
}

void VideoPreviewCardModel::setPlaylists(PlaylistLibrary* playlists)
{
    if (playlists == m_playlists)
        return;
    if (m_playlists)
        disconnect(m_playlists, nullptr, this, nullptr);
    m_playlists = playlists;
    if (playlists)
        connect(playlists, &PlaylistLibrary::playlistsChanged, this, &VideoPreviewCardModel::playlistsChanged);
    emit inputsChanged();
    emit playlistsChanged();
}

void VideoPreviewCardModel::setHost(CardHost* host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit inputsChanged();
}

void VideoPreviewCardModel::setVideo(const UserVideo& video)
{
    m_video = video;
    emit videoChanged();
    // playlistCount and playlistLook depend on the video's id but are announced by
    // playlistsChanged, so a new video has to raise that signal too.
    emit playlistsChanged();
    updateAllActive();
}

void VideoPreviewCardModel::setVideoValue(const QVariant& value)
{
    if (value.canConvert<UserVideo>())
        setVideo(value.value<UserVideo>());
}

QString VideoPreviewCardModel::primaryLabel() const
{
    return m_allActive ? QStringLiteral("Remove wallpaper") : QStringLiteral("Set as wallpaper");
}

QString VideoPreviewCardModel::primaryKind() const
{
    return m_allActive ? QStringLiteral("destructive") : QStringLiteral("primary");
}

int VideoPreviewCardModel::playlistCount() const
{
    if (!m_playlists)
        return 0;
    return LoopActionRowModel::playlistCount(m_playlists->playlists(), PlaylistItem{PlaylistItemKind::userVideo, itemRefId(), {}});
}

ActionButtonLook VideoPreviewCardModel::playlistLook() const
{
    return LoopActionRowModel::playlistLook(playlistCount(), m_showPlaylistPopover);
}

bool VideoPreviewCardModel::readAllActive() const
{
    PlayPaths* app = paths();
    // Without an engine or play paths the answer is false, and the button then offers to set the
    // video.
    if (!m_engine || !app)
        return false;
    return allActive(m_engine->connectedDisplays(), m_engine->loopIdsPerDisplay(),
                     [app](quint32 displayID) { return app->storedAssignment(displayID); }, m_video.fileURL.toLocalFile());
}

void VideoPreviewCardModel::togglePlaylistPopover()
{
    setPlaylistPopover(!m_showPlaylistPopover);
}

void VideoPreviewCardModel::chooseNewPlaylist()
{
    setPlaylistPopover(false);
    emit newPlaylistRequested(itemKind(), itemRefId(), itemTitle());
}

void VideoPreviewCardModel::pressPrimary()
{
    // m_allActive can lag behind by one queued reading, so the press does not rely on it.
    if (readAllActive()) {
        if (m_coordinator && m_engine)
            m_coordinator->removeCustomFromAll(m_video, *m_engine);
    } else if (PlayPaths* app = paths()) {
        app->playCustomWallpaper(m_video.fileURL);
    }
}

void VideoPreviewCardModel::removeVideo()
{
    // Values, not members: the library's change may take this card down before the last step.
    const UserVideo video = m_video;
    const QPointer<CardHost> host = m_host;
    if (m_coordinator && m_engine)
        m_coordinator->removeCustomFromAll(video, *m_engine);
    if (m_userVideoLibrary)
        m_userVideoLibrary->removeVideo(video);
    // Uses only locals and the static itemKind(), so it works even if this object is already gone.
    // The guarded host is null if the host went as well.
    if (host)
        host->itemRemoved(itemKind(), video.idText());
}

QString VideoPreviewCardModel::title(const UserVideo& video)
{
    // Only the last suffix is cut: "beach.day.mp4" becomes "beach.day".
    return QFileInfo(video.filename).completeBaseName();
}

bool VideoPreviewCardModel::allActive(const QList<DisplayInfo>& displays, const QHash<quint32, QString>& loopIdsPerDisplay,
                                      const StoredAssignment& stored, const QString& path)
{
    if (displays.isEmpty())
        return false;
    for (const DisplayInfo& display : displays) {
        // A catalog loop on the display outweighs its stored entry, so two displays that both
        // store the file still give false while one of them plays a loop.
        if (loopIdsPerDisplay.contains(display.id))
            return false;
        const std::optional<DisplayAssignments::Assignment> own = stored(display.id);
        // Paths are compared as exact strings, so another spelling of the same file does not
        // match.
        if (!own || !own->isCustom() || own->value != path)
            return false;
    }
    return true;
}

void VideoPreviewCardModel::scheduleReading()
{
    // Several announcements in one turn share a single queued reading.
    if (m_readingQueued)
        return;
    m_readingQueued = true;
    QMetaObject::invokeMethod(this, &VideoPreviewCardModel::updateAllActive, Qt::QueuedConnection);
}

void VideoPreviewCardModel::updateAllActive()
{
    // Cleared before the reading, so a change announced while it runs or while allActiveChanged is
    // handled queues another. A direct call from a setter clears it too, which at worst costs one
    // extra reading.
    m_readingQueued = false;
    const bool now = readAllActive();
    if (now == m_allActive)
        return;
    m_allActive = now;
    emit allActiveChanged();
}

PlayPaths* VideoPreviewCardModel::paths() const
{
    return m_coordinator ? m_coordinator->playPaths() : nullptr;
}
