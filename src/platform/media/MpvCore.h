#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mpv_handle;

// The mpv properties and commands the player uses at run time, in one place.
namespace MpvName {
inline constexpr const char* pause = "pause";
inline constexpr const char* timePos = "time-pos";
inline constexpr const char* loopFile = "loop-file";
inline constexpr const char* loadfile = "loadfile";
inline constexpr const char* videoFilters = "vf";
inline constexpr const char* hardwareDecoding = "hwdec";
inline constexpr const char* panscan = "panscan";
inline constexpr const char* speed = "speed";
inline constexpr const char* filterFrameRate = "estimated-vf-fps";
} // namespace MpvName

// One mpv instance, shared by its player and the video items that draw it, so that whichever of
// them goes last (a display unplugged mid-frame, a player released during a fade) frees it.
// Everything that mpv calls back on its own threads reaches the player as a queued call on the
// owner's thread, and nothing reaches it once the owner has detached.
class MpvCore
{
public:
    // Creates and initialises mpv with the given options (name, value), in order.
    // Returns null when mpv refuses an option or cannot start; `error` then says why.
    static std::shared_ptr<MpvCore> create(const std::vector<std::pair<const char*, QString>>& options,
                                           QString* error);
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    mpv_handle* handle() const { return m_handle; }

    // The object that receives posted calls, on its own thread; null detaches it.
    void setOwner(QObject* owner);
    // The player's events: `onEvents` runs on the owner's thread once per burst of mpv wake-ups.
    void setEventHandler(std::function<void()> onEvents);
    // Must be called by the handler before it drains the event queue.
    void eventsTaken() { m_eventsQueued.store(false); }

    // Only the newest video item may hold a render context (mpv allows one per instance).
    quint64 claimRenderSlot();
    bool holdsRenderSlot(quint64 ticket) const { return m_renderSlot.load() == ticket; }

    // Called by the render side once a render context exists, with the context's number; the player
    // may load its file now.
    void setRenderContextHandler(std::function<void(quint64 context)> onCreated);
    // The render side made a render context (returns its number) or freed it.
    quint64 renderContextCreated();
    void renderContextFreed(quint64 context);
    // The number of the render context that exists now; 0 when there is none.
    quint64 liveRenderContext() const { return m_liveContext.load(); }

    // While the previous item still holds mpv's render context, the newest one keeps retrying
    // (every 20 ms); a context that still cannot be made after this many tries never will be.
    static constexpr int maxRenderContextAttempts = 250;
    // Counts a failed attempt of the slot's holder; false once it should stop trying, when
    // `onGaveUp` has been called (once, on the owner's thread).
    bool renderContextFailed(quint64 ticket);
    void setRenderFailureHandler(std::function<void()> onGaveUp);

private:
    explicit MpvCore(mpv_handle* handle);
    static void wakeup(void* core);
    // Under the owner mutex: hands a wake-up that found no listener to the one just set.
    void postHeldEvents();

    mpv_handle* m_handle;
    std::mutex m_ownerMutex;
    QObject* m_owner = nullptr;
    std::function<void()> m_onEvents;
    std::function<void(quint64)> m_onRenderContext;
    std::function<void()> m_onRenderFailure;
    std::atomic<int> m_failedRenderAttempts{0};
    std::atomic<bool> m_eventsQueued{false};
    std::atomic<quint64> m_renderSlot{0};
    std::atomic<quint64> m_contextsMade{0};
    std::atomic<quint64> m_liveContext{0};
};
