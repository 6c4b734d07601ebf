#pragma once

#include "platform/media/PlayerLayer.h"
#include "platform/media/StillItem.h"

#include <QAbstractAnimation>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class LoopPlayer;

// The borderless desktop-level window that shows one display's wallpaper: a player layer with the
// display's video and, on top of it, an optional still. Swaps players at once or with a crossfade
// that waits for the new video's first frame (at most readinessFallbackMs). A swap at once keeps the
// old picture until the new video's first frame is there (at most swapDeadlineMs), then swaps in one
// frame: the display never shows its bare surface in between.
class WallpaperWindow : public QQuickWindow
{
    Q_OBJECT
public:
    static constexpr int crossfadeMs = 700;
    static constexpr int readinessFallbackMs = 1000;
    // A new video that shows nothing by then takes the old one's place anyway (one that fails goes,
    // and the old picture stays). Generous:
    // a busy machine can take seconds to open a file and decode its first frame, and giving up
    // early shows the bare surface this hold exists to avoid.
    static constexpr int swapDeadlineMs = 10000;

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
    // in over the old picture once its first frame is ready. Without `crossfade`, fades still under way
    // end first; the player then shows in place of the old picture once its first frame is there, or
    // at once where nothing is shown. `onFaded` runs exactly once, when the picture shown at the call
    // is gone. A new video that replaces one still waiting for its first frame takes its place, and
    // the old picture stays until the newer one is there. A video that fails while the old picture
    // waits for it is dropped: the old picture and player stay, and `onFaded` never runs.
    void setPlayer(std::shared_ptr<LoopPlayer> player, bool crossfade, std::function<void()> onFaded = {});

    // Ends every swap and crossfade under way now: old layers and stills go, their completions run,
    // and the current layer shows at full opacity.
    void finishSwaps();
    // Where the video waiting for its first frame has failed: it goes, and the picture shown stays.
    // Otherwise nothing.
    void keepShownPicture();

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

    // A swap at once that waits for the new video's first frame, with the old picture on screen.
    struct HeldSwap
    {
        QPointer<PlayerLayer> newLayer;
        QPointer<PlayerLayer> oldLayer;
        QPointer<StillItem> oldStill;
        // The completions of every call since the old picture showed, oldest first.
        QList<std::function<void()>> onSwapped;
    };

    bool canFade() const;
    void crossfadeTo(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded);
    void startFadeIn(const CrossfadeHandle& fade);
    // Runs once per fade, whatever ends it: its animation, the loss of its new layer (a later fade
    // removed it), a swap without fade, or the window's end.
    // By value: callers may pass an element of m_crossfades, which this removes.
    void completeFade(CrossfadeHandle fade);
    void swapAtOnce(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded);
    // Something other than the bare surface is on screen now.
    bool showsPicture() const;
    void holdSwap(std::shared_ptr<LoopPlayer> player, QList<std::function<void()>> onSwapped);
    void completeHeldSwapOnceShown();
    void completeHeldSwap();
    void completeLateSwap();
    // Drops the video still waiting and puts back the picture shown; returns the completions that wait
    // for that picture to go.
    QList<std::function<void()>> abandonHeldSwap();
    void finishCrossfades();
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
    std::optional<HeldSwap> m_heldSwap;
    QTimer* m_swapDeadline;
};
