#pragma once

#include "platform/media/ColorCube.h"

#include <QSize>
#include <memory>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

// Grades a frame on the GPU: the frame is drawn into an intermediate framebuffer, then copied to the
// target through the colour table held in a float 3D texture, interpolated by tetrahedra from the
// exact nodes (texelFetch, no filtering). Lives on the render thread with the GL context current;
// its GL objects are freed there, in the destructor.
class OpenGLCubeGrader
{
public:
    OpenGLCubeGrader();
    ~OpenGLCubeGrader();
    OpenGLCubeGrader(const OpenGLCubeGrader&) = delete;
    OpenGLCubeGrader& operator=(const OpenGLCubeGrader&) = delete;

    // The framebuffer to draw the frame into, at `size`; null when grading cannot be set up here.
    QOpenGLFramebufferObject* source(const QSize& size);
    // Draws source() through `cube` into the framebuffer object `target` of the same size.
    void grade(const std::shared_ptr<const ColorCube>& cube, unsigned target);

private:
    bool ensureProgram();
    void uploadCube(const std::shared_ptr<const ColorCube>& cube);

    std::unique_ptr<QOpenGLFramebufferObject> m_source;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    bool m_programFailed = false;
    unsigned m_cubeTexture = 0;
    std::shared_ptr<const ColorCube> m_uploaded;
};
