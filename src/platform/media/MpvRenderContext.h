#pragma once

#include <functional>
#include <QQuickItem>
#include <memory>
#include <mutex>

struct mpv_render_context;
struct mpv_render_param;
class MpvCore;

// The video item a render context redraws when mpv has a new frame. The item detaches itself when
// it dies; the render side may outlive it (the scene graph frees renderers later, on its thread).
class VideoItemLink
{
public:
    explicit VideoItemLink(QQuickItem* item)
        : m_item(item)
    {
    }
    void detach();
    // Schedules item->update() on the item's thread, after `delayMs`; safe from any thread.
    void requestUpdate(int delayMs = 0);
    // Runs `use` with the item while it is alive, holding it alive meanwhile; safe from any thread.
    template<typename Use>
    void withItem(Use use)
    {
        std::lock_guard lock(m_mutex);
        if (m_item)
            use(m_item);
    }

private:
    std::mutex m_mutex;
    QQuickItem* m_item;
};

// Owns one mpv_render_context. It keeps the mpv instance alive until the context is freed, as mpv
// requires, and the update callback until mpv can no longer call it.
class MpvRenderContext
{
public:
    // Null when mpv refuses (another context still exists, or the API is unavailable).
    // `onUpdate` runs on an mpv thread when a frame is due or a redraw is needed; it must not call mpv.
    static std::unique_ptr<MpvRenderContext> create(std::shared_ptr<MpvCore> core, mpv_render_param* params,
                                                    std::function<void()> onUpdate);
    ~MpvRenderContext();
    MpvRenderContext(const MpvRenderContext&) = delete;
    MpvRenderContext& operator=(const MpvRenderContext&) = delete;

    // True when a frame is waiting to be drawn: a new one, or the one on screen again (a redraw).
    bool hasNewFrame();
    // True when the waiting frame only repeats the one drawn last: mpv asks for one after every seek,
    // the loop's seek back to the start included. Valid after hasNewFrame().
    bool nextFrameIsRedraw();
    void render(mpv_render_param* params);
    // Takes the waiting frame without drawing it: the picture on screen stays.
    void skipFrame();
    // Tells mpv the frame just drawn was presented; without it mpv keeps a fence per frame.
    void reportSwap();

private:
    MpvRenderContext(std::shared_ptr<MpvCore> core, mpv_render_context* context, std::function<void()> onUpdate);
    static void update(void* owner);

    std::shared_ptr<MpvCore> m_core;
    std::function<void()> m_onUpdate;
    mpv_render_context* m_context;
    quint64 m_number = 0; // the core's number for this context
};
