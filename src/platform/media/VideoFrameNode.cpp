#include "platform/media/VideoFrameNode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <algorithm>
#include <utility>

namespace {

bool opaquePixel(const QImage& image, int x, int y)
{
    return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) == 255;
}

// A rounded corner clears a row from its ends in: the row is opaque once its end pixels are.
bool opaqueRow(const QImage& image, int y)
{
    return opaquePixel(image, 0, y) && opaquePixel(image, image.width() - 1, y);
}

// The frame's rows [from, to) as an opaque image over the same pixels. It holds the frame for as
// long as it lives: the renderer draws into a frame's buffer again only once nothing shares it.
QImage opaqueRows(const QImage& frame, int from, int to)
{
    auto* held = new QImage(frame);
    return QImage(held->constScanLine(from), held->width(), to - from, held->bytesPerLine(), QImage::Format_RGB32,
                  [](void* image) { delete static_cast<QImage*>(image); }, held);
}

} // namespace

VideoFrameNode::~VideoFrameNode() = default;

void VideoFrameNode::setFrame(QQuickWindow* window, const QImage& frame, const QRectF& sourceRect,
                              QSGTexture::Filtering filtering)
{
    removeInPlace();
    m_window = window;
    m_sourceRect = sourceRect;
    m_filtering = filtering;
    const int height = frame.height();
    m_opaqueFrom = 0;
    m_opaqueTo = height;
    // Only the software scene graph gains: the others would upload the middle rows twice.
    const bool split = frame.hasAlphaChannel()
        && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (split) {
        while (m_opaqueFrom < height && !opaqueRow(frame, m_opaqueFrom))
            ++m_opaqueFrom;
        while (m_opaqueTo > m_opaqueFrom && !opaqueRow(frame, m_opaqueTo - 1))
            --m_opaqueTo;
    }
    // The bands take the new textures before the old ones go.
    std::unique_ptr<QSGTexture> whole(window->createTextureFromImage(frame));
    std::unique_ptr<QSGTexture> opaque(split && m_opaqueTo > m_opaqueFrom
            ? window->createTextureFromImage(opaqueRows(frame, m_opaqueFrom, m_opaqueTo), QQuickWindow::TextureIsOpaque)
            : nullptr);
    std::swap(m_whole, whole);
    std::swap(m_opaque, opaque);
    layOut();
}

void VideoFrameNode::setFrameDueInPlace(QQuickWindow* window, InPlaceVideoNode::Draw draw, InPlaceVideoNode::Drawn drawn)
{
    if (!m_inPlace) {
        for (Band which : {top, middle, bottom})
            removeBand(which);
        m_whole.reset();
        m_opaque.reset();
        m_window = window;
        m_inPlace = new InPlaceVideoNode(window, std::move(draw), std::move(drawn));
        m_inPlace->setRect(m_rect);
        appendChildNode(m_inPlace);
    }
    m_inPlace->frameDue();
}

void VideoFrameNode::removeInPlace()
{
    if (InPlaceVideoNode* node = std::exchange(m_inPlace, nullptr)) {
        removeChildNode(node);
        delete node;
    }
}

void VideoFrameNode::setRect(const QRectF& rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    if (m_inPlace)
        m_inPlace->setRect(rect);
    layOut();
}

void VideoFrameNode::layOut()
{
    if (!m_window || m_sourceRect.isEmpty())
        return;
    const qreal scale = m_rect.height() / m_sourceRect.height();
    const auto targetY = [&](qreal y) { return m_rect.top() + (y - m_sourceRect.top()) * scale; };
    const qreal from = std::clamp(qreal(m_opaqueFrom), m_sourceRect.top(), m_sourceRect.bottom());
    const qreal to = std::clamp(qreal(m_opaqueTo), from, m_sourceRect.bottom());
    struct Part
    {
        Band band;
        QSGTexture* texture;
        qreal textureTop; // the frame's row at the texture's top
        qreal from;
        qreal to;
    };
    const Part parts[] = {
        {top, m_whole.get(), 0, m_sourceRect.top(), from},
        {middle, m_opaque ? m_opaque.get() : m_whole.get(), m_opaque ? qreal(m_opaqueFrom) : 0, from, to},
        {bottom, m_whole.get(), 0, to, m_sourceRect.bottom()},
    };
    for (const Part& part : parts) {
        if (!part.texture || part.to <= part.from) {
            removeBand(part.band);
            continue;
        }
        QSGImageNode* node = band(part.band, part.texture);
        node->setFiltering(m_filtering);
        node->setSourceRect(QRectF(m_sourceRect.left(), part.from - part.textureTop, m_sourceRect.width(), part.to - part.from));
        node->setRect(QRectF(m_rect.left(), targetY(part.from), m_rect.width(), targetY(part.to) - targetY(part.from)));
    }
}

QSGImageNode* VideoFrameNode::band(Band which, QSGTexture* texture)
{
    QSGImageNode*& node = m_bands[which];
    if (node) {
        node->setTexture(texture);
        return node;
    }
    node = m_window->createImageNode();
    node->setOwnsTexture(false);
    // The scene graph looks at a node's texture as soon as the node joins it.
    node->setTexture(texture);
    appendChildNode(node);
    return node;
}

void VideoFrameNode::removeBand(Band which)
{
    if (QSGImageNode* node = std::exchange(m_bands[which], nullptr)) {
        removeChildNode(node);
        delete node;
    }
}
