#pragma once

#include "platform/media/LoopPlayer.h"
#include "platform/media/MpvLoadTracker.h"
#include "platform/media/VideoOrientation.h"
#include "platform/media/VideoRendererChoice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QCoroTask>
#include <memory>
#include <optional>

class ColorCubeFeed;
class MpvCore;
class SoftwareFrameRenderer;
class SoftwareVideoItem;
struct mpv_event;

// One mpv instance decoding one source for the players that show it. Each player keeps its own
// pause, looping and cap; mpv plays while any of them plays, loops while any of them loops, and is
// capped only when all of them are (no display gets fewer frames than it asked for).
class MpvDecode : public QObject
{
    Q_OBJECT
public:
    enum class Origin { wallpaperFile, previewFile, previewRemote };

    // What one player asks of the decode.
    struct Wish
    {
        bool paused = true;
        bool looping = true;
        bool capped = false;
    };

    MpvDecode(const QString& path, const QUrl& url, Origin origin, VideoRenderer renderer);
    ~MpvDecode() override;

    // Checks the source and starts mpv; problems arrive as failed().
    void start(LoopPlayer::FitMode fit);

    const QString& path() const { return m_path; }
    const QUrl& url() const { return m_url; }
    Origin origin() const { return m_origin; }
    VideoRenderer renderer() const { return m_renderer; }
    // Whether several windows may show this decode at once: the software renderer hands every frame
    // to all its items; an OpenGL render context belongs to one window's context.
    bool canShare() const { return m_renderer == VideoRenderer::Software && m_origin == Origin::wallpaperFile; }

    // The players' wishes, keyed by the player; a player that goes removes its own.
    void setWish(const void* player, const Wish& wish);
    void removeWish(const void* player);

    // Whether some player plays now.
    bool isPlaying() const { return m_playing; }

    void setFitMode(LoopPlayer::FitMode mode);
    // The rate and the colour table are the decode's, not a player's wish: only previews set them,
    // and a preview's player never shares its decode (canShare()), so they reach no other display.
    void setSpeed(double speed);
    double speed() const { return m_speed; }
    void setColorCubeSource(ColorCubeSource source);
    // The source's table changed: while paused, the shown frame is drawn again with it.
    void colorCubeChanged();
    double currentTime() const { return m_time; }
    bool isReadyForDisplay() const { return m_ready; }
    bool hasFailed() const { return m_failed; }
    // A new item for `player`. While the player is paused and another one plays, its software items
    // hold their picture (a paused decode still hands out its first frame and redraws).
    QQuickItem* createVideoItem(const void* player);
    // The source may not be opened: failed(), and no mpv.
    void refuse(const QString& reason) { fail(reason); }

signals:
    void readyForDisplayChanged();
    void failed(const QString& message);

private:
    bool checkSource();
    void processEvents();
    void handleEvent(const mpv_event& event);
    void loadFile(quint64 context);
    QCoro::Task<void> resolveAddress();
    QCoro::Task<void> readPlaybackStart();
    void sourceReady();
    void apply();
    void applyFilters();
    void holdItems();
    void setReady(bool ready);
    void fail(const QString& reason);

    const QString m_path;
    const QUrl m_url;
    // Where a remote preview is read from once its redirects were followed.
    QUrl m_remoteAddress;
    // How a local file's frames are turned upright, read before it is opened.
    VideoOrientation m_orientation;
    // The address is known, or the local file gave its first frame: mpv may open it. Until then a
    // render context that is ready to load waits.
    bool m_sourceReady = false;
    std::optional<quint64> m_contextAwaitingSource;
    const Origin m_origin;
    const VideoRenderer m_renderer;
    std::shared_ptr<MpvCore> m_core;
    // Read by every video item of the decode, present and future, on its drawing thread.
    const std::shared_ptr<ColorCubeFeed> m_cubeFeed;
    std::weak_ptr<SoftwareFrameRenderer> m_softwareRenderer;
    QPointer<QQuickItem> m_liveItem;
    MpvLoadTracker m_loads;
    QList<QPair<const void*, Wish>> m_wishes;
    QList<QPair<const void*, QPointer<SoftwareVideoItem>>> m_softwareItems;
    bool m_playing = false;
    bool m_loopingApplied = true;
    bool m_capped = false;
    QByteArray m_filtersApplied; // mpv starts without filters
    bool m_ready = false;
    bool m_failed = false;
    bool m_loaded = false;
    double m_speed = 1.0;
    double m_time = 0;
};
