#pragma once

#include "platform/media/LoopPlayer.h"
#include "platform/media/VideoRendererChoice.h"

#include <QPointer>
#include <memory>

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
    ~MpvLoopPlayer() override;

    QString filePath() const override { return m_path; }
    void play() override;
    void pause() override;
    bool isPaused() const override { return m_paused; }
    void disableLooping() override;
    void setFrameRateCap(bool capped) override;
    bool isFrameRateCapped() const override { return m_capped; }
    double currentTime() const override { return m_time; }
    bool isReadyForDisplay() const override { return m_ready; }
    bool hasFailed() const override { return m_failed; }
    QQuickItem* createVideoItem() override;

    VideoRenderer renderer() const { return m_renderer; }

private:
    MpvLoopPlayer(const QString& path, VideoRenderer renderer);
    void start();
    void processEvents();
    void handleEvent(const mpv_event& event);
    void loadFile();
    void setPauseProperty(bool paused);
    void setReady(bool ready);
    void fail(const QString& reason);

    const QString m_path;
    const VideoRenderer m_renderer;
    std::shared_ptr<MpvCore> m_core;
    QPointer<QQuickItem> m_liveItem;
    bool m_paused = true;
    bool m_looping = true;
    bool m_capped = false;
    bool m_ready = false;
    bool m_failed = false;
    bool m_loaded = false;
    double m_time = 0;
};
