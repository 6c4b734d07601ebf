#pragma once

#include <QByteArray>
#include <QSGRendererInterface>
#include <QString>

// How a player's video reaches the screen.
enum class VideoRenderer {
    OpenGL,   // mpv's OpenGL renderer into a framebuffer object; hardware decoding allowed
    Software, // mpv's software renderer into an image; works with every Qt Quick backend
};

// Picks the renderer for this machine. The OpenGL item pays off only on a real GPU: on a software
// OpenGL driver it costs several cores per display, and it draws nothing in the software Quick backend.
namespace VideoRendererChoice {

// `sceneGraphBackend` is QQuickWindow::sceneGraphBackend(); `glRenderer` the GL_RENDERER string
// of a probe context, empty when no OpenGL context could be made.
VideoRenderer choose(const QString& sceneGraphBackend, QSGRendererInterface::GraphicsApi graphicsApi,
                     const QByteArray& glRenderer);

// Whether `devRoot` (/dev) holds a device a GPU driver draws through: a DRM node or NVIDIA's control
// node. Without one every OpenGL context is a software rasterizer, so none is made to ask.
bool hasGpuDevice(const QString& devRoot = QStringLiteral("/dev"));

// The choice for this process, probed once (needs a QGuiApplication; GUI thread).
VideoRenderer current();

} // namespace VideoRendererChoice
