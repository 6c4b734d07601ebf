#pragma once

#include "platform/media/PlayerLayer.h"
#include "platform/media/StillItem.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <functional>
#include <memory>

class LoopPlayer;

// The borderless desktop-level window that shows one display's wallpaper: a player layer with the
// display's video and, on top of it, an optional still. Swaps players at once or with a crossfade
// that waits for the new video's first frame (at most readinessFallbackMs).
class WallpaperWindow : public QQuickWindow
{
    Q_OBJECT
public:
    static constexpr int crossfadeMs = 700;
    static constexpr int readinessFallbackMs = 1000;

    // Set up on `frame` (global coordinates) of `screen`, not yet shown.
    // `surface` fills what no video or still covers.
    WallpaperWindow(const QRect& frame, quint32 displayID, const QColor& surface, QScreen* screen = nullptr);
    ~WallpaperWindow() override;

    PlayerLayer* playerLayer() const { return m_playerLayer; }
    quint32 currentDisplayID() const { return m_displayID; }

    void reframe(const QRect& frame, QScreen* screen = nullptr);

    void setStill(const QImage& image);
    void clearStill();
    bool hasStill() const { return m_stillItem != nullptr; }
    // The still shown now, or a null image.
    QImage still() const;

    // Shows `player` (none shows nothing). With `crossfade`, and something shown now, the new video fades
    // in over the old picture once its first frame is ready; `onFaded` runs exactly once, when the old
    // picture is gone. Without `crossfade`, fades still under way end first and the player shows at once.
    void setPlayer(std::shared_ptr<LoopPlayer> player, bool crossfade, std::function<void()> onFaded = {});

    // Ends every crossfade under way now: old layers and stills go, their completions run, and the
    // current layer shows at full opacity.
    void finishCrossfades();

    // Layers on screen, bottom to top: player layers (several while fades run) and the still.
    QList<QQuickItem*> layers() const;

private:
    // One crossfade from its start until its completion has run.
    struct Crossfade
    {
        QPointer<PlayerLayer> newLayer;
        QPointer<PlayerLayer> oldLayer;
        QPointer<StillItem> oldStill;
        std::function<void()> onFaded;
        QPointer<QAbstractAnimation> animation;
        bool started = false;
    };
    using CrossfadeHandle = std::shared_ptr<Crossfade>;

    bool canFade() const;
    void crossfadeTo(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded);
    void startFadeIn(const CrossfadeHandle& fade);
    // Runs once per fade, whatever ends it: its animation, the loss of its new layer (a later fade
    // removed it), a swap without fade, or the window's end.
    // By value: callers may pass an element of m_crossfades, which this removes.
    void completeFade(CrossfadeHandle fade);
    void swapAtOnce(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded);
    PlayerLayer* makePlayerLayer();
    void fitLayer(QQuickItem* layer) const;
    void fitLayers();
    // Run on the render thread: the first frame that shows the wallpaper is logged once when it is
    // presented, which is where start-up timing ends.
    void noteFrameSynchronizing();
    void noteFrameSwapped();

    quint32 m_displayID;
    std::atomic<bool> m_frameShowsWallpaper = false;
    std::atomic<bool> m_firstFrameLogged = false;
    QPointer<PlayerLayer> m_playerLayer;
    QPointer<StillItem> m_stillItem;
    // Under way, oldest first.
    QList<CrossfadeHandle> m_crossfades;
};
