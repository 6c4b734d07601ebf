/*
 * Keeps an image and a corner radius, asks for a repaint when either changes, and draws them in
 * paint().
 */
#include "dock/SwatchImage.h"

#include <QPainter>
#include <QPainterPath>

SwatchImage::SwatchImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SwatchImage::setImage(const QImage& image)
{
    // Cache keys stand in for pixels: copies sharing data match, while equal pixels in separately
    // made images still repaint.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
    emit imageChanged();
}

void SwatchImage::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    update();
    emit cornerRadiusChanged();
}

void SwatchImage::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF area(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(area, m_cornerRadius, m_cornerRadius);
    // The clip has to be in place before the image is drawn, since it alone rounds the corners.
    painter->setClipPath(clip);
    painter->drawImage(area, m_image);
}

#include "moc_SwatchImage.cpp"
