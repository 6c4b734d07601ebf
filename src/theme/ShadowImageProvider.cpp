#include "theme/ShadowImageProvider.h"

#include "theme/ImageBlur.h"

#include <QPainter>
#include <QPainterPath>

ShadowImageProvider::ShadowImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage ShadowImageProvider::shadow(qreal cornerRadius, qreal blurRadius, const QColor& color)
{
    // One pixel of middle between the borders, which a BorderImage stretches.
    const int interior = 2 * (ninePatchBorder(cornerRadius, blurRadius) - spread(blurRadius)) + 1;
    return shadow(cornerRadius, blurRadius, color, QSize(interior, interior));
}

QImage ShadowImageProvider::shadow(qreal cornerRadius, qreal blurRadius, const QColor& color, const QSize& shapeSize)
{
    const int pad = spread(blurRadius);
    QImage image(shapeSize + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(pad, pad), shapeSize), cornerRadius, cornerRadius);
    painter.drawPath(shape);
    painter.end();
    // A shadow radius is about twice the standard deviation of its blur.
    ImageBlur::gaussian(image, blurRadius / 2);
    return image;
}

QImage ShadowImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    bool cornerOk = false, blurOk = false;
    const qreal corner = parts.value(0).toDouble(&cornerOk);
    const qreal blur = parts.value(1).toDouble(&blurOk);
    const QColor color(QLatin1Char('#') + parts.value(2));
    const QSize shapeSize(parts.value(3).toInt(), parts.value(4).toInt());
    const bool valid = cornerOk && blurOk && corner >= 0 && corner <= 512 && blur >= 0 && blur <= 256 && color.isValid();
    const bool exactSizeValid = shapeSize.width() > 0 && shapeSize.height() > 0 && shapeSize.width() <= 4096
                                && shapeSize.height() <= 4096;
    QImage image;
    if (valid && parts.size() == 3)
        image = shadow(corner, blur, color);
    else if (valid && parts.size() == 5 && exactSizeValid)
        image = shadow(corner, blur, color, shapeSize);
    if (size)
        *size = image.size();
    return image;
}
