/*
 * Connects mpv's render API to Qt Quick items across threads. MpvRenderContext owns the mpv
 * context and forwards its update callback; VideoItemLink turns a request into a queued item
 * update. When drawing, hasNewFrame() comes first, then the frame is either rendered and reported
 * as swapped, or skipped.
 */
#include "platform/media/MpvRenderContext.h"

#include "platform/media/MpvCore.h"

#include <QTimer>
#include <mpv/render.h>

void VideoItemLink::detach()
{
    std::lock_guard lock(m_mutex);
    m_item = nullptr;
}

void VideoItemLink::requestUpdate(int delayMs)
{
    // Held until the call is posted, so the item cannot detach and die in between. Once posted, Qt
    // drops the call if the item is destroyed.
    std::lock_guard lock(m_mutex);
    if (!m_item)
        return;
    QQuickItem* item = m_item;
    QMetaObject::invokeMethod(item, [item, delayMs] {
        if (delayMs > 0)
            QTimer::singleShot(delayMs, item, &QQuickItem::update);
        else
            item->update();
    }, Qt::QueuedConnection);
}

std::unique_ptr<MpvRenderContext> MpvRenderContext::create(std::shared_ptr<MpvCore> core, mpv_render_param* params,
                                                           std::function<void()> onUpdate)
{
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, core->handle(), params) < 0)
        return nullptr;
    std::unique_ptr<MpvRenderContext> owner(new MpvRenderContext(std::move(core), context, std::move(onUpdate)));
    // mpv keeps this raw pointer, so the owner lives on the heap and cannot be moved. The callback
    // may fire before create() returns, hence m_onUpdate is already set.
    mpv_render_context_set_update_callback(context, &MpvRenderContext::update, owner.get());
    owner->m_number = owner->m_core->renderContextCreated();
    return owner;
}

MpvRenderContext::MpvRenderContext(std::shared_ptr<MpvCore> core, mpv_render_context* context,
                                   std::function<void()> onUpdate)
    : m_core(std::move(core))
    , m_onUpdate(std::move(onUpdate))
    , m_context(context)
{
}

MpvRenderContext::~MpvRenderContext()
{
    // Frees before the core reference goes: mpv must outlive its render context.
    mpv_render_context_free(m_context);
    m_core->renderContextFreed(m_number);
}

bool MpvRenderContext::hasNewFrame()
{
    // mpv returns a set of flags; only the frame bit matters here.
    return mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
}

bool MpvRenderContext::nextFrameIsRedraw()
{
    mpv_render_frame_info info{};
    mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    if (mpv_render_context_get_info(m_context, param) < 0)
        return false;
    return (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
}

void MpvRenderContext::render(mpv_render_param* params)
{
    mpv_render_context_render(m_context, params);
}

void MpvRenderContext::skipFrame()
{
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // A render call with the skip flag still consumes the frame, and the swap report completes it
    // as for a drawn one.
    mpv_render_context_render(m_context, params);
    mpv_render_context_report_swap(m_context);
}

void MpvRenderContext::reportSwap()
{
    mpv_render_context_report_swap(m_context);
}

void MpvRenderContext::update(void* owner)
{
    static_cast<MpvRenderContext*>(owner)->m_onUpdate();
}
