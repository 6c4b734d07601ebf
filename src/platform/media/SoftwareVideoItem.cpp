#include "platform/media/SoftwareVideoItem.h"

#include "platform/media/MpvRenderContext.h"
#include "platform/media/SoftwareFrameRenderer.h"

#include <QQuickWindow>
#include <QSGImageNode>

SoftwareVideoItem::SoftwareVideoItem(std::shared_ptr<MpvCore> core, quint64 ticket,
                                     std::shared_ptr<ColorCubeFeed> cubes, QQuickItem* parent)
    : QQuickItem(parent)
    , m_link(std::make_shared<VideoItemLink>(this))
    , m_renderer(std::make_unique<SoftwareFrameRenderer>(std::move(core), ticket, m_link, std::move(cubes)))
{
    setFlag(ItemHasContents);
}

SoftwareVideoItem::~SoftwareVideoItem()
{
    m_link->detach();
}

void SoftwareVideoItem::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    update();
}

QSGNode* SoftwareVideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixelSize = (size() * ratio).toSize();
    m_renderer->setTargetSize(pixelSize);
    m_renderer->setCornerRadius(m_cornerRadius * ratio);
    if (pixelSize.isEmpty()) {
        delete node;
        return nullptr;
    }
    const QImage frame = m_renderer->takeFrame();
    if (!frame.isNull()) {
        if (!node) {
            node = window()->createImageNode();
            node->setOwnsTexture(true);
        }
        // A video enlarged twice or more arrives at a fraction of the size and is stretched by
        // repeating pixels, the cheapest way to fill the display; anything else is smoothed.
        node->setFiltering(frame.width() < pixelSize.width() ? QSGTexture::Nearest : QSGTexture::Linear);
        node->setTexture(window()->createTextureFromImage(frame));
    }
    if (node)
        node->setRect(boundingRect());
    return node;
}

#include "moc_SoftwareVideoItem.cpp"
