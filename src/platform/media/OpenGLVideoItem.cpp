/*
 * Draws mpv's frames with OpenGL inside Qt Quick: the item only hands its shared pointers to a
 * renderer, which does the drawing on the scene graph's render thread. At each render the renderer
 * checks that its ticket still holds the player's render slot, makes the mpv context if it has
 * none, draws the frame, grades it when there is a colour table, and reports the swap. Item and
 * renderer share the link, through which mpv's update callback asks for the next render; the item
 * detaches it on destruction, since the renderer may outlive the item.
 */
#include "platform/media/OpenGLVideoItem.h"

#include "platform/media/ColorCubeFeed.h"
#include "platform/media/MpvCore.h"
#include "platform/media/OpenGLCubeGrader.h"
#include "platform/media/MpvRenderContext.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <mpv/render_gl.h>

namespace {

constexpr int kRetryMs = 20;

void* glProcAddress(void*, const char* name)
{
    // Names are looked up in the context current on this thread, so mpv's context must be made
    // while one is current; without one every lookup gives null.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

class MpvFramebufferRenderer : public QQuickFramebufferObject::Renderer
{
public:
    MpvFramebufferRenderer(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<VideoItemLink> link,
                           std::shared_ptr<ColorCubeFeed> cubes)
        : m_core(std::move(core))
        , m_ticket(ticket)
        , m_link(std::move(link))
        , m_cubes(std::move(cubes))
    {
    }

    // Runs on the render thread with the GL context current, so the context is freed right there.
    ~MpvFramebufferRenderer() override = default;

    void render() override
    {
        if (!m_core)
            return;
        // mpv allows one render context per player, so a renderer that lost the slot must free its
        // own before the next holder can make one.
        if (!m_core->holdsRenderSlot(m_ticket)) {
            m_context.reset();
            return;
        }
        if (!m_context && !createContext()) {
            // A true answer leads to another render after kRetryMs, which tries again; after a
            // false one this renderer asks for no more.
            if (m_core->renderContextFailed(m_ticket))
                m_link->requestUpdate(kRetryMs);
            return;
        }
        QOpenGLFramebufferObject* target = framebufferObject();
        // A graded frame is drawn aside first, then through the table into the item's framebuffer.
        std::shared_ptr<const ColorCube> cube = m_cubes ? m_cubes->currentCube() : nullptr;
        QOpenGLFramebufferObject* drawInto = target;
        if (cube) {
            if (!m_grader)
                m_grader = std::make_unique<OpenGLCubeGrader>();
            drawInto = m_grader->source(target->size());
            // Without an intermediate framebuffer the frame goes ungraded straight into the
            // target; clearing the cube skips grade() below.
            if (!drawInto) {
                drawInto = target;
                cube.reset();
            }
        }
        // The last field is the internal format, where 0 tells mpv that it is unknown.
        mpv_opengl_fbo fbo{int(drawInto->handle()), drawInto->width(), drawInto->height(), 0};
        int flipY = 0; // Qt 6 shows framebuffer objects unflipped
        // By default mpv waits inside the render call for the frame's display time, which would
        // hold up the whole scene graph.
        int blockForTargetTime = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        m_context->render(params);
        if (cube)
            m_grader->grade(cube, target->handle());
        m_context->reportSwap();
        // mpv and the grader change GL state that Qt Quick relies on for what it draws next.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    bool createContext()
    {
        mpv_opengl_init_params glParams{&glProcAddress, nullptr};
        int advancedControl = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParams},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        m_context = MpvRenderContext::create(m_core, params, [link = m_link] { link->requestUpdate(); });
        return m_context != nullptr;
    }

    std::shared_ptr<MpvCore> m_core;
    const quint64 m_ticket;
    std::shared_ptr<VideoItemLink> m_link;
    std::shared_ptr<ColorCubeFeed> m_cubes;
    // Members go in reverse order: the grader, then this context, while m_core still holds the
    // player.
    std::unique_ptr<MpvRenderContext> m_context;
    std::unique_ptr<OpenGLCubeGrader> m_grader;
};

} // namespace

OpenGLVideoItem::OpenGLVideoItem(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<ColorCubeFeed> cubes,
                                 QQuickItem* parent)
    : QQuickFramebufferObject(parent)
    , m_core(std::move(core))
    , m_ticket(ticket)
    , m_link(std::make_shared<VideoItemLink>(this))
    , m_cubes(std::move(cubes))
{
}

OpenGLVideoItem::~OpenGLVideoItem()
{
    m_link->detach();
}

QQuickFramebufferObject::Renderer* OpenGLVideoItem::createRenderer() const
{
    return new MpvFramebufferRenderer(m_core, m_ticket, m_link, m_cubes);
}

#include "moc_OpenGLVideoItem.cpp"
