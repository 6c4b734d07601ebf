#pragma once

#include <QImage>
#include <QQuickItem>

// Shows one image over the whole item, scaled to fill and cropped rather than letterboxed.
class StillItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit StillItem(const QImage& image, QQuickItem* parent = nullptr);

    const QImage& image() const { return m_image; }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QImage m_image;
    bool m_imageChanged = true;
};
