#pragma once

#include "platform/media/LoopPlayer.h"
#include "platform/media/VideoRendererChoice.h"

#include <QPointer>
#include <QUrl>
#include <memory>

class ColorCubeFeed;
class MpvCore;
struct mpv_event;

// LoopPlayer over libmpv. The file is opened once the first video item has a render context (mpv
// shows no video for a file opened before that); a later item re-opens it where it was. Every mpv
// call from the GUI thread is asynchronous; events come back as queued calls.
class MpvLoopPlayer final : public LoopPlayer
{
    Q_OBJECT
public:
    // A paused player for a local file, drawn by the renderer that suits this machine.
    // GUI thread, after the QGuiApplication exists. Never null: problems arrive as failed().
    static std::shared_ptr<LoopPlayer> create(const QString& path);
    static std::shared_ptr<LoopPlayer> create(const QString& path, VideoRenderer renderer);
    // A paused player of a preview address: https, plain http to loopback, or a file inside the
    // application's own data and cache folders. Any other address is refused: failed() and no mpv.
    static std::shared_ptr<LoopPlayer> createForUrl(const QUrl& url);
    static std::shared_ptr<LoopPlayer> createForUrl(const QUrl& url, VideoRenderer renderer);
    // Whether createForUrl() plays the address.
    static bool acceptsUrl(const QUrl& url);
    ~MpvLoopPlayer() override;

    QString filePath() const override { return m_path; }
    const QUrl& url() const { return m_url; }
    void play() override;
    void pause() override;
    bool isPaused() const override { return m_paused; }
    void disableLooping() override;
    void setFrameRateCap(bool capped) override;
    bool isFrameRateCapped() const override { return m_capped; }
    double currentTime() const override { return m_time; }
    bool isReadyForDisplay() const override { return m_ready; }
    bool hasFailed() const override { return m_failed; }
    void setSpeed(double speed) override;
    double speed() const override { return m_speed; }
    void setColorCubeSource(ColorCubeSource source) override;
    void setFitMode(FitMode mode) override;
    FitMode fitMode() const override { return m_fitMode; }
    QQuickItem* createVideoItem() override;

    VideoRenderer renderer() const { return m_renderer; }

private:
    enum class Origin { wallpaperFile, previewFile, previewRemote };

    MpvLoopPlayer(const QString& path, const QUrl& url, Origin origin, VideoRenderer renderer);
    void start();
    bool checkSource();
    void processEvents();
    void handleEvent(const mpv_event& event);
    void loadFile();
    void setPauseProperty(bool paused);
    void setReady(bool ready);
    void fail(const QString& reason);

    const QString m_path;
    const QUrl m_url;
    const Origin m_origin;
    const VideoRenderer m_renderer;
    std::shared_ptr<MpvCore> m_core;
    const std::shared_ptr<ColorCubeFeed> m_cubeFeed;
    QPointer<QQuickItem> m_liveItem;
    bool m_paused = true;
    bool m_looping = true;
    bool m_capped = false;
    double m_speed = 1.0;
    FitMode m_fitMode = FitMode::fill;
    bool m_ready = false;
    bool m_failed = false;
    bool m_loaded = false;
    double m_time = 0;
};
