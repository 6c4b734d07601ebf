/*
 * Recolours video frames on the GPU through a 3D colour table. The caller gets a framebuffer from
 * source(), draws the frame into it, then calls grade(), which uploads the table if it changed and
 * draws the result into the target framebuffer. The shader program, table texture and source
 * buffer are kept between frames, so the calls need a current OpenGL context that can use them. If
 * the program cannot be built, source() returns null.
 */
#include "platform/media/OpenGLCubeGrader.h"

#include "platform/core/Log.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

namespace {

// A quad over the whole target, from the vertex index alone.
const char* const kVertexShader = R"(
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The same six tetrahedra as the CPU pass: the path through the cell follows the colour's
// fractions from largest to smallest.
const char* const kFragmentShader = R"(
uniform sampler2D frame;
uniform sampler3D cube;
uniform int cubeSize;
out vec4 fragColor;

vec3 node(int r, int g, int b)
{
    return texelFetch(cube, ivec3(r, g, b), 0).rgb;
}

void main()
{
    vec4 pixel = texelFetch(frame, ivec2(gl_FragCoord.xy), 0);
    ivec3 top = ivec3(cubeSize - 1);
    vec3 s = clamp(pixel.rgb, 0.0, 1.0) * float(cubeSize - 1);
    ivec3 a = min(ivec3(s), top);
    ivec3 z = min(a + 1, top);
    vec3 d = s - vec3(a);
    vec3 c000 = node(a.r, a.g, a.b);
    vec3 c111 = node(z.r, z.g, z.b);
    vec3 c;
    if (d.r > d.g) {
        if (d.g > d.b)
            c = (1.0 - d.r) * c000 + (d.r - d.g) * node(z.r, a.g, a.b) + (d.g - d.b) * node(z.r, z.g, a.b) + d.b * c111;
        else if (d.r > d.b)
            c = (1.0 - d.r) * c000 + (d.r - d.b) * node(z.r, a.g, a.b) + (d.b - d.g) * node(z.r, a.g, z.b) + d.g * c111;
        else
            c = (1.0 - d.b) * c000 + (d.b - d.r) * node(a.r, a.g, z.b) + (d.r - d.g) * node(z.r, a.g, z.b) + d.g * c111;
    } else {
        if (d.b > d.g)
            c = (1.0 - d.b) * c000 + (d.b - d.g) * node(a.r, a.g, z.b) + (d.g - d.r) * node(a.r, z.g, z.b) + d.r * c111;
        else if (d.b > d.r)
            c = (1.0 - d.g) * c000 + (d.g - d.b) * node(a.r, z.g, a.b) + (d.b - d.r) * node(a.r, z.g, z.b) + d.r * c111;
        else
            c = (1.0 - d.g) * c000 + (d.g - d.r) * node(a.r, z.g, a.b) + (d.r - d.b) * node(z.r, z.g, a.b) + d.b * c111;
    }
    fragColor = vec4(c, 1.0);
}
)";

// Prepended to both shaders, since the version line must come first. OpenGL ES has no default
// precision for sampler3D, so it is declared there; without a current context the desktop header
// is used.
QByteArray shaderHeader()
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context && context->isOpenGLES())
        return QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                 "precision highp sampler3D;\n");
    return QByteArrayLiteral("#version 130\n");
}

} // namespace

OpenGLCubeGrader::OpenGLCubeGrader() = default;

OpenGLCubeGrader::~OpenGLCubeGrader()
{
    if (m_cubeTexture && QOpenGLContext::currentContext())
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &m_cubeTexture);
}

QOpenGLFramebufferObject* OpenGLCubeGrader::source(const QSize& size)
{
    if (!ensureProgram())
        return nullptr;
    // The buffer is reused until the size changes, because grading maps source texels to target
    // pixels one to one.
    if (!m_source || m_source->size() != size)
        m_source = std::make_unique<QOpenGLFramebufferObject>(size);
    return m_source->isValid() ? m_source.get() : nullptr;
}

bool OpenGLCubeGrader::ensureProgram()
{
    if (m_program)
        return true;
    // A failed build is remembered, so it is neither compiled nor logged again for every frame.
    if (m_programFailed)
        return false;
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray header = shaderHeader();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, header + kVertexShader)
        || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, header + kFragmentShader)
        || !program->link()) {
        // An OpenGL older than 3.0 has neither integer texel reads nor 3D float textures: frames
        // are then shown as they are.
        Log::warning(lcMedia(), "OpenGLCubeGrader", QStringLiteral("no colour grading: %1").arg(program->log()));
        m_programFailed = true;
        return false;
    }
    // Stored only after linking, so a non-null m_program is always ready to draw with.
    m_program = std::move(program);
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create(); // a core profile draws nothing without one
    return true;
}

void OpenGLCubeGrader::uploadCube(const std::shared_ptr<const ColorCube>& cube)
{
    // Compares the pointer, not the contents: a changed table must arrive as a new object. Holding
    // the uploaded one also keeps its address from being reused by a different table.
    if (cube == m_uploaded)
        return;
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    if (!m_cubeTexture)
        gl->glGenTextures(1, &m_cubeTexture);
    gl->glBindTexture(GL_TEXTURE_3D, m_cubeTexture);
    // The shader interpolates by itself from exact texels. The default minifying filter expects
    // mipmaps, and with level 0 alone the texture would be incomplete.
    gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows are packed RGB floats of 12 bytes per entry, so 4 fits any size. With 33 entries a row
    // takes 396 bytes; an alignment of 8 would make OpenGL expect 400.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Red varies fastest in the table, as x does in a 3D texture.
    gl->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB32F, cube->size, cube->size, cube->size, 0, GL_RGB, GL_FLOAT,
                     cube->rgb.data());
    m_uploaded = cube;
}

void OpenGLCubeGrader::grade(const std::shared_ptr<const ColorCube>& cube, unsigned target)
{
    if (!m_program || !m_source || !cube)
        return;
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    // Chosen before the upload, which binds to the active unit: the table stays on unit 1 and the
    // frame on unit 0, matching the sampler uniforms below.
    gl->glActiveTexture(GL_TEXTURE1);
    uploadCube(cube);
    gl->glBindTexture(GL_TEXTURE_3D, m_cubeTexture);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, m_source->texture());

    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    // The viewport equals the source size, so each fragment's coordinates are also the texel it
    // reads.
    gl->glViewport(0, 0, m_source->width(), m_source->height());
    // State left by earlier drawing could blend, clip or mask the quad, so it is set explicitly;
    // it is not restored afterwards.
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_STENCIL_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    m_program->bind();
    m_program->setUniformValue("frame", 0);
    m_program->setUniformValue("cube", 1);
    // With size 33, a channel of 0.51 becomes 16.32: cell 16, fraction 0.32. A channel of 1.0
    // lands on 32, where the upper neighbour is clamped to 32 too. Fractions of 0.6, 0.3 and 0.1
    // in red, green and blue give the four corners weights 0.4, 0.3, 0.2 and 0.1, which sum to 1.
    m_program->setUniformValue("cubeSize", cube->size);
    if (m_vertexArray->isCreated())
        m_vertexArray->bind();
    // No vertex buffer is needed: indices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1),
    // stretched to -1..1, and the strip joins them into two triangles.
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (m_vertexArray->isCreated())
        m_vertexArray->release();
    m_program->release();
    // Both units are unbound, ending with unit 0 active.
    gl->glActiveTexture(GL_TEXTURE1);
    gl->glBindTexture(GL_TEXTURE_3D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}
