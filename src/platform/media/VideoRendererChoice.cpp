/*
 * Decides once per process whether video goes through OpenGL or the software renderer. current()
 * gathers the Quick backend, the graphics API and, where a GPU device exists, the driver's name
 * from a short-lived context; choose() turns these into the answer without touching the system.
 * Whatever cannot be established falls to Software.
 */
#include "platform/media/VideoRendererChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace VideoRendererChoice {

namespace {

bool isSoftwareRasterizer(const QByteArray& glRenderer)
{
    const QByteArray name = glRenderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast")
        || name.contains("software rasterizer");
}

QByteArray probeGlRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    // A failed probe returns an empty name, which choose() treats like a software driver.
    if (!context.create())
        return {};
    // The surface takes the format the context really got, so that the two are compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, since the string belongs to the driver;
    // glGetString() may return null.
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

VideoRenderer choose(const QString& sceneGraphBackend, QSGRendererInterface::GraphicsApi graphicsApi,
                     const QByteArray& glRenderer)
{
    if (sceneGraphBackend == QLatin1String("software") || graphicsApi == QSGRendererInterface::Software)
        return VideoRenderer::Software;
    // The API is checked before the name, so callers may leave the name empty for other APIs.
    if (graphicsApi != QSGRendererInterface::OpenGL)
        return VideoRenderer::Software;
    if (glRenderer.isEmpty() || isSoftwareRasterizer(glRenderer))
        return VideoRenderer::Software;
    return VideoRenderer::OpenGL;
}

bool hasGpuDevice(const QString& devRoot)
{
    const QDir dri(devRoot + QStringLiteral("/dri"));
    // Device nodes are not regular files: QDir lists them only with the System filter. A name such
    // as renderD128 matches.
    const QStringList nodes = dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    return !nodes.isEmpty() || QFileInfo::exists(devRoot + QStringLiteral("/nvidiactl"));
}

VideoRenderer current()
{
    // A static local is initialised once, so later calls return the stored choice without probing.
    static const VideoRenderer renderer = [] {
        const QString backend = QQuickWindow::sceneGraphBackend();
        const auto api = QQuickWindow::graphicsApi();
        // A probe context loads the OpenGL driver for good; a software rasterizer with its shader
        // compiler stays resident (about 40 MB) and costs start-up time, though it is never used.
        const bool probe = api == QSGRendererInterface::OpenGL && hasGpuDevice();
        return choose(backend, api, probe ? probeGlRenderer() : QByteArray());
    }();
    return renderer;
}

} // namespace VideoRendererChoice
