#include "platform/media/SoftwareFrameRenderer.h"

#include "platform/media/AspectFill.h"
#include "platform/media/BilinearDoubler.h"
#include "platform/media/ColorCubeFeed.h"
#include "platform/media/ColorCubePass.h"
#include "platform/media/MpvCore.h"
#include "platform/media/MpvRenderContext.h"
#include "platform/media/FramePixels.h"
#include "platform/media/RoundedCorners.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <mpv/client.h>
#include <mpv/render.h>

namespace {

using namespace std::chrono_literals;

// How soon the thread retries while the previous renderer still holds mpv's only render context.
// Otherwise it sleeps until there is something to draw: a paused player wakes nobody.
constexpr auto kRetryInterval = 20ms;

// One thread per live renderer, for as long as its item lives, in a pool of its own so that these
// long tasks never starve the global pool. At exit every renderer still running is told to stop
// (an item may outlive the application object), then the process waits for them.
class RenderThreads
{
public:
    static RenderThreads& instance()
    {
        static RenderThreads threads;
        return threads;
    }
    template<typename State, typename Run>
    void start(const std::shared_ptr<State>& state, Run run)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_running, [](const Running& running) { return running.state.expired(); });
            m_running.push_back({state, [weak = std::weak_ptr<State>(state)] {
                if (auto alive = weak.lock())
                    alive->stop();
            }});
        }
        m_pool.start([state, run] { run(state); });
    }
    ~RenderThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            for (const Running& running : m_running)
                running.stop();
        }
        m_pool.waitForDone();
    }

private:
    RenderThreads() { m_pool.setMaxThreadCount(256); }
    std::mutex m_mutex;
    struct Running {
        std::weak_ptr<void> state;
        std::function<void()> stop;
    };
    std::vector<Running> m_running;
    QThreadPool m_pool;
};

} // namespace

struct SoftwareFrameRenderer::State {
    std::shared_ptr<MpvCore> core;
    quint64 ticket;
    std::shared_ptr<ColorCubeFeed> cubes;

    struct Sink {
        std::shared_ptr<VideoItemLink> link;
        QSize targetSize;
        qreal cornerRadius = 0;
        bool opaqueWindow = false;
        bool held = false;
        bool drawsInPlace = false;
        QImage finished; // handed to the item, not yet taken
        bool dueInPlace = false; // a frame waits for the item to draw it in place
    };

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool updatePending = false;
    bool redrawWanted = false;
    std::map<SinkId, Sink> sinks;
    SinkId lastSink = 0;

    // Guards every call into the render context: the thread's, and an item's drawInPlace().
    std::mutex contextMutex;
    std::unique_ptr<MpvRenderContext> context;
    // Thread only (or under contextMutex, with the thread's own calls).
    // No render context could be made after the allowed attempts; the player was told.
    bool gaveUp = false;
    std::array<QImage, 3> buffers; // one drawing, one waiting, one in the scene graph
    QImage halfSize; // what mpv draws when the frame is doubled
    QSize drawnSize;
    QSize drawnTarget;
    qreal drawnRadius = 0;
    bool drawnWithAlpha = false;
    QSize knownVideoSize;
    bool sawFrame = false;

    void stop()
    {
        std::lock_guard lock(mutex);
        stopping = true;
        wake.notify_one();
    }

    void requestRender()
    {
        std::lock_guard lock(mutex);
        updatePending = true;
        wake.notify_one();
    }

    // Under the mutex: the sink the frame is drawn for, the largest that takes frames; none when
    // no sink takes any.
    const Sink* drawingSink() const
    {
        const Sink* largest = nullptr;
        for (const auto& [id, sink] : sinks) {
            if (sink.held || sink.targetSize.isEmpty())
                continue;
            const qint64 area = qint64(sink.targetSize.width()) * sink.targetSize.height();
            if (!largest || area > qint64(largest->targetSize.width()) * largest->targetSize.height())
                largest = &sink;
        }
        return largest;
    }

    // Under the mutex: whether some sink that takes frames copies them into a picture with alpha,
    // where the undefined fourth byte would show.
    bool needsAlpha() const
    {
        return std::any_of(sinks.begin(), sinks.end(), [](const auto& entry) {
            const Sink& sink = entry.second;
            return !sink.held && !sink.targetSize.isEmpty() && !sink.opaqueWindow;
        });
    }

    // Under the mutex: the sink that has frames drawn in place, when it is the only one that takes
    // frames and needs neither alpha nor corners; 0 otherwise.
    SinkId inPlaceSink() const
    {
        SinkId found = 0;
        for (const auto& [id, sink] : sinks) {
            if (sink.held || sink.targetSize.isEmpty())
                continue;
            if (found || !sink.drawsInPlace || !sink.opaqueWindow || sink.cornerRadius > 0)
                return 0;
            found = id;
        }
        return found;
    }

    // Whether frames for a target of this size may be drawn in place: at the target's own size and
    // ungraded (the doubling and the colour table work on an image of their own).
    bool drawableInPlace(const QSize& targetSize)
    {
        const bool graded = cubes && cubes->currentCube();
        return !graded && AspectFill::drawSize(videoSize(), targetSize) == targetSize;
    }

    // Under contextMutex: whether a frame is due for a sink that draws in place, by the rules of
    // drawIfDue(); mpv's repeat of the picture on screen is taken here undrawn, since mpv waits for it.
    bool dueInPlace(const QSize& targetSize, bool redraw)
    {
        const bool sameSize = targetSize == drawnSize && targetSize == drawnTarget && drawnRadius == 0 && !drawnWithAlpha;
        const bool due = context->hasNewFrame();
        sawFrame = sawFrame || due;
        if (!due && (!sawFrame || (sameSize && !redraw)))
            return false;
        if (due && sameSize && !redraw && context->nextFrameIsRedraw()) {
            context->skipFrame();
            return false;
        }
        drawnSize = targetSize;
        drawnTarget = targetSize;
        drawnRadius = 0;
        drawnWithAlpha = false;
        return true;
    }

    // Under the mutex: tells the sink's item that a frame waits to be drawn in place.
    void announceInPlace(SinkId id)
    {
        const auto it = sinks.find(id);
        if (it == sinks.end() || it->second.held)
            return;
        it->second.dueInPlace = true;
        it->second.link->withItem([](QQuickItem* item) {
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
        });
    }

    QImage& freeBuffer(const QSize& size)
    {
        for (QImage& buffer : buffers) {
            // Nothing else shares it: neither the waiting frame nor a texture still showing it.
            if (buffer.size() == size && buffer.isDetached())
                return buffer;
        }
        for (QImage& buffer : buffers) {
            if (buffer.isNull() || buffer.isDetached() || buffer.size() != size) {
                buffer = FramePixels::alignedImage(size);
                return buffer;
            }
        }
        buffers[0] = FramePixels::alignedImage(size);
        return buffers[0];
    }

    bool ensureContext()
    {
        if (context)
            return true;
        if (gaveUp)
            return false;
        int advancedControl = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        context = MpvRenderContext::create(core, params, [this] { requestRender(); });
        if (!context)
            gaveUp = !core->renderContextFailed(ticket);
        return context != nullptr;
    }

    // The frame to hand to the items, or none. A redraw of the picture on screen at its size is drawn,
    // since mpv waits for it, but not handed on: after the loop's seek back it would show the last
    // frame twice while the first one is still being decoded.
    // `redraw` draws the shown frame again and hands it on.
    QImage drawIfDue(const QSize& targetSize, qreal radius, bool withAlpha, bool redraw)
    {
        const QSize size = AspectFill::drawSize(videoSize(), targetSize);
        const bool sameSize = size == drawnSize && targetSize == drawnTarget && radius == drawnRadius
            && withAlpha == drawnWithAlpha;
        const bool due = context->hasNewFrame();
        // Until mpv hands over its first frame it can only draw black: nothing to show yet.
        sawFrame = sawFrame || due;
        if (!due && (!sawFrame || (sameSize && !redraw)))
            return {};
        const bool repeatsTheShownFrame = !redraw && due && sameSize && context->nextFrameIsRedraw();
        QImage frame = draw(size, targetSize, radius, withAlpha || radius > 0);
        drawnRadius = radius;
        drawnWithAlpha = withAlpha;
        return repeatsTheShownFrame ? QImage() : frame;
    }

    // The video's size as displayed, once mpv knows it; empty before. Asked only until known: a
    // player plays one file, and a question to mpv waits for its core, which is busy at the seam.
    QSize videoSize()
    {
        if (knownVideoSize.isEmpty()) {
            int64_t width = 0;
            int64_t height = 0;
            mpv_get_property(core->handle(), "dwidth", MPV_FORMAT_INT64, &width);
            mpv_get_property(core->handle(), "dheight", MPV_FORMAT_INT64, &height);
            knownVideoSize = QSize(int(width), int(height));
        }
        return knownVideoSize;
    }

    // Draws the due frame into a free buffer of the target's size: mpv draws it there, or at `size`,
    // half the target's, when the video is enlarged twice or more, and it is doubled with bilinear
    // filtering (far cheaper than mpv's scaler at the full size, and smooth where repeating pixels
    // shows blocks). The colour table grades the smaller picture, before the doubling.
    QImage draw(const QSize& size, const QSize& targetSize, qreal radius, bool withAlpha)
    {
        QImage& image = freeBuffer(targetSize);
        if (image.isNull())
            return {};
        const bool doubled = size != targetSize;
        if (doubled && halfSize.size() != size)
            halfSize = FramePixels::alignedImage(size);
        if (!render(doubled ? halfSize : image, size))
            return {};
        QImage& graded = doubled ? halfSize : image;
        // Alpha is set by the doubling; at the target's size only where it would show.
        if (!doubled && withAlpha)
            FramePixels::makeOpaque(image);
        if (cubes) {
            if (const std::shared_ptr<const ColorCube> cube = cubes->currentCube())
                ColorCubePass::apply(graded, *cube);
        }
        if (doubled)
            BilinearDoubler::apply(halfSize, image);
        RoundedCorners::apply(image, radius);
        drawnSize = size;
        drawnTarget = targetSize;
        return image;
    }

    // mpv draws its due frame into `image` at `size`. mpv hands the frame over at its display time
    // (video-timing-offset=0), so the call need not wait: a blocking wait could last forever
    // when mpv skips the frame's presentation, as it does when a frame is not taken in time.
    bool render(QImage& image, const QSize& size)
    {
        if (image.isNull())
            return false;
        int sizeParam[2] = {size.width(), size.height()};
        size_t stride = size_t(image.bytesPerLine());
        int blockForTargetTime = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")}, // QImage::Format_RGB32 in memory order
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        context->render(params);
        context->reportSwap();
        image.reinterpretAsFormat(QImage::Format_RGB32);
        return true;
    }

    // Under the mutex: hands the frame to every sink that takes frames and asks its item to show it.
    void deliver(const QImage& frame)
    {
        for (auto& [id, sink] : sinks) {
            if (sink.held || sink.targetSize.isEmpty())
                continue;
            sink.finished = frame;
            sink.link->withItem([&frame](QQuickItem* item) {
                QMetaObject::invokeMethod(item, "frameRendered", Qt::DirectConnection, Q_ARG(QImage, frame));
                QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
            });
        }
    }

    template<typename Change>
    void changeSink(SinkId id, Change change)
    {
        std::lock_guard lock(mutex);
        const auto it = sinks.find(id);
        if (it == sinks.end() || !change(it->second))
            return;
        updatePending = true;
        wake.notify_one();
    }
};

SoftwareFrameRenderer::SoftwareFrameRenderer(std::shared_ptr<MpvCore> core, quint64 ticket,
                                             std::shared_ptr<ColorCubeFeed> cubes)
    : m_state(std::make_shared<State>())
{
    m_state->core = std::move(core);
    m_state->ticket = ticket;
    m_state->cubes = std::move(cubes);
    if (m_state->core)
        RenderThreads::instance().start(m_state, &SoftwareFrameRenderer::run);
}

SoftwareFrameRenderer::~SoftwareFrameRenderer()
{
    m_state->stop();
}

SoftwareFrameRenderer::SinkId SoftwareFrameRenderer::addSink(std::shared_ptr<VideoItemLink> link)
{
    std::lock_guard lock(m_state->mutex);
    const SinkId id = ++m_state->lastSink;
    m_state->sinks[id].link = std::move(link);
    return id;
}

void SoftwareFrameRenderer::removeSink(SinkId sink)
{
    std::lock_guard lock(m_state->mutex);
    m_state->sinks.erase(sink);
    // The largest sink may have gone: the next frame is drawn for the ones left.
    m_state->updatePending = true;
    m_state->wake.notify_one();
}

void SoftwareFrameRenderer::setTargetSize(SinkId sink, const QSize& size)
{
    m_state->changeSink(sink, [&size](State::Sink& entry) { return std::exchange(entry.targetSize, size) != size; });
}

void SoftwareFrameRenderer::setCornerRadius(SinkId sink, qreal pixels)
{
    m_state->changeSink(sink, [pixels](State::Sink& entry) { return std::exchange(entry.cornerRadius, pixels) != pixels; });
}

void SoftwareFrameRenderer::setOpaqueWindow(SinkId sink, bool opaque)
{
    m_state->changeSink(sink, [opaque](State::Sink& entry) { return std::exchange(entry.opaqueWindow, opaque) != opaque; });
}

void SoftwareFrameRenderer::setHeld(SinkId sink, bool held)
{
    m_state->changeSink(sink, [held](State::Sink& entry) { return std::exchange(entry.held, held) != held; });
}

QImage SoftwareFrameRenderer::takeFrame(SinkId sink)
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->sinks.find(sink);
    return it == m_state->sinks.end() ? QImage() : std::exchange(it->second.finished, QImage());
}

void SoftwareFrameRenderer::setDrawsInPlace(SinkId sink, bool inPlace)
{
    m_state->changeSink(sink, [inPlace](State::Sink& entry) { return std::exchange(entry.drawsInPlace, inPlace) != inPlace; });
}

bool SoftwareFrameRenderer::takeDueInPlace(SinkId sink)
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->sinks.find(sink);
    return it != m_state->sinks.end() && std::exchange(it->second.dueInPlace, false);
}

bool SoftwareFrameRenderer::drawInPlace(QImage& target)
{
    std::lock_guard lock(m_state->contextMutex);
    if (!m_state->context || target.isNull())
        return false;
    const bool fresh = m_state->context->hasNewFrame() && !m_state->context->nextFrameIsRedraw();
    m_state->render(target, target.size());
    return fresh;
}

void SoftwareFrameRenderer::redrawCurrentFrame()
{
    std::lock_guard lock(m_state->mutex);
    m_state->redrawWanted = true;
    m_state->updatePending = true;
    m_state->wake.notify_one();
}

void SoftwareFrameRenderer::run(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        const auto due = [&] { return state->stopping || state->updatePending; };
        if (!state->context && !state->gaveUp && state->core->holdsRenderSlot(state->ticket))
            state->wake.wait_for(lock, kRetryInterval, due);
        else
            state->wake.wait(lock, due);
        if (state->stopping)
            break;
        state->updatePending = false;
        const bool redraw = std::exchange(state->redrawWanted, false);
        const State::Sink* drawing = state->drawingSink();
        const QSize size = drawing ? drawing->targetSize : QSize();
        const qreal radius = drawing ? drawing->cornerRadius : 0;
        const bool withAlpha = state->needsAlpha();
        const SinkId inPlace = state->inPlaceSink();
        lock.unlock();

        QImage frame;
        bool dueInPlace = false;
        // Asks mpv's core for the video's size (until known) before an item drawing in place can be
        // kept waiting: the core may be waiting for that item to take a frame.
        const bool drawsInPlace = inPlace && !size.isEmpty() && state->drawableInPlace(size);
        {
            std::lock_guard contextLock(state->contextMutex);
            if (!state->core->holdsRenderSlot(state->ticket))
                state->context.reset();
            else if (state->ensureContext() && !size.isEmpty()) {
                if (drawsInPlace)
                    dueInPlace = state->dueInPlace(size, redraw);
                else
                    frame = state->drawIfDue(size, radius, withAlpha, redraw);
            }
        }

        lock.lock();
        if (!frame.isNull())
            state->deliver(frame);
        else if (dueInPlace)
            state->announceInPlace(inPlace);
    }
    lock.unlock();
    std::lock_guard contextLock(state->contextMutex);
    state->context.reset(); // on this thread, never the item's
}
