/*
 * Feeds a player's software-drawn frames into the Qt Quick scene. The item holds a sink on the
 * shared renderer; each updatePaintNode() first reports size, radius and window traits for that
 * sink, then collects a finished image or word that a frame is to be drawn in place, and passes it
 * to a VideoFrameNode. Qt blocks the GUI thread during that call, so m_cornerRadius needs no lock.
 */
#include "platform/media/SoftwareVideoItem.h"

#include "platform/media/AspectFill.h"
#include "platform/media/MpvRenderContext.h"
#include "platform/media/VideoFrameNode.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

SoftwareVideoItem::SoftwareVideoItem(std::shared_ptr<SoftwareFrameRenderer> renderer, QQuickItem* parent)
    : QQuickItem(parent)
    , m_link(std::make_shared<VideoItemLink>(this))
    , m_renderer(std::move(renderer))
    , m_sink(m_renderer->addSink(m_link))
{
    setFlag(ItemHasContents);
}

SoftwareVideoItem::~SoftwareVideoItem()
{
    // The renderer and the node's callback share the link and may outlive the item, so it is cut
    // off first.
    m_link->detach();
    m_renderer->removeSink(m_sink);
}

void SoftwareVideoItem::setHeld(bool held)
{
    m_renderer->setHeld(m_sink, held);
}

void SoftwareVideoItem::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    // The radius reaches the renderer only in updatePaintNode(), so a pass is requested.
    update();
}

QSGNode* SoftwareVideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<VideoFrameNode*>(oldNode);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // Device pixels: a 640×360 item at ratio 1.5 asks for 960×540.
    const QSize pixelSize = (size() * ratio).toSize();
    m_renderer->setTargetSize(m_sink, pixelSize);
    m_renderer->setCornerRadius(m_sink, m_cornerRadius * ratio);
    m_renderer->setOpaqueWindow(m_sink, !window()->format().hasAlpha());
    // Only the software scene graph paints on the CPU, into an image mpv can draw in.
    m_renderer->setDrawsInPlace(m_sink, window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software);
    if (pixelSize.isEmpty()) {
        delete node;
        return nullptr;
    }
    const QImage frame = m_renderer->takeFrame(m_sink);
    const bool dueInPlace = m_renderer->takeDueInPlace(m_sink);
    if ((!frame.isNull() || dueInPlace) && !node)
        node = new VideoFrameNode;
    if (node) {
        node->setRect(boundingRect());
        // exchange() returns the old value, so the signal is not repeated when a node is made anew
        // after an empty size.
        if (!m_hasPicture.exchange(true))
            emit pictureArrived();
    }
    if (!frame.isNull()) {
        // Frames come at the item's size (or a larger item's): smoothed when that is scaled down.
        // A frame drawn for a larger item of another shape is cropped to this one's.
        node->setFrame(window(), frame, AspectFill::sourceRect(frame.size(), pixelSize), QSGTexture::Linear);
    } else if (dueInPlace) {
        // The callbacks hold the renderer and the link, not the item, which may be gone when the
        // window paints.
        node->setFrameDueInPlace(
            window(), [renderer = m_renderer](QImage& target) { return renderer->drawInPlace(target); },
            [link = m_link](const QImage& drawn) {
                link->withItem([&drawn](QQuickItem* item) {
                    QMetaObject::invokeMethod(item, "frameRendered", Qt::DirectConnection, Q_ARG(QImage, drawn));
                });
            });
    }
    return node;
}

#include "moc_SoftwareVideoItem.cpp"
