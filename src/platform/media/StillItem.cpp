/*
 * Shows a fixed image through one texture node: the texture is made once per node, and later
 * passes only refit the rectangle and the crop.
 */
#include "platform/media/StillItem.h"

#include "platform/media/AspectFill.h"

#include <QQuickWindow>
#include <QSGImageNode>

StillItem::StillItem(const QImage& image, QQuickItem* parent)
    : QQuickItem(parent)
    , m_image(image)
{
    setFlag(ItemHasContents);
}

QSGNode* StillItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it goes.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A node made after an empty spell has no texture, though the flag was cleared for the
        // earlier node.
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    node->setRect(boundingRect());
    node->setSourceRect(AspectFill::sourceRect(m_image.size(), size()));
    return node;
}

void StillItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The crop depends on the item's shape, so a resize needs a new pass.
    update();
}

#include "moc_StillItem.cpp"
