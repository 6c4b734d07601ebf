#pragma once

#include "platform/media/LoopPlayer.h"
#include "platform/media/MpvDecode.h"
#include "platform/media/VideoRendererChoice.h"

#include <QUrl>
#include <memory>

// LoopPlayer over libmpv. The file is opened once the first video item has a render context (mpv
// shows no video for a file opened before that); a later item re-opens it where it was. Every mpv
// call from the GUI thread is asynchronous; events come back as queued calls.
// Players made by shareDecode() show the frames of one mpv instance; each keeps its own pause (its
// items then hold their picture), looping and cap.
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
    // A web address's redirects are followed by HttpClient's rule before mpv opens where they end;
    // a refused one fails the player, and mpv itself follows none.
    static std::shared_ptr<LoopPlayer> createForUrl(const QUrl& url);
    static std::shared_ptr<LoopPlayer> createForUrl(const QUrl& url, VideoRenderer renderer);
    // Whether createForUrl() plays the address.
    static bool acceptsUrl(const QUrl& url);
    ~MpvLoopPlayer() override;

    QString filePath() const override;
    const QUrl& url() const;
    void play() override;
    void pause() override;
    bool isPaused() const override { return m_wish.paused; }
    void disableLooping() override;
    void setFrameRateCap(bool capped) override;
    bool isFrameRateCapped() const override { return m_wish.capped; }
    double currentTime() const override;
    bool isReadyForDisplay() const override;
    bool hasFailed() const override;
    void setSpeed(double speed) override;
    double speed() const override;
    void setColorCubeSource(ColorCubeSource source) override;
    void colorCubeChanged() override;
    void setFitMode(FitMode mode) override;
    FitMode fitMode() const override { return m_fitMode; }
    QQuickItem* createVideoItem() override;
    // A paused player of the same file over this one's decode, for a wallpaper file drawn by the
    // software renderer; null otherwise.
    std::shared_ptr<LoopPlayer> shareDecode() override;

    VideoRenderer renderer() const;

private:
    explicit MpvLoopPlayer(std::shared_ptr<MpvDecode> decode);
    static std::shared_ptr<LoopPlayer> make(std::shared_ptr<MpvDecode> decode);
    void wishChanged();
    void failLater(const QString& message);

    std::shared_ptr<MpvDecode> m_decode;
    MpvDecode::Wish m_wish;
    FitMode m_fitMode = FitMode::fill;
    // The decode's time when this player paused: its items hold that frame while others play on.
    double m_pausedAt = 0;
};
