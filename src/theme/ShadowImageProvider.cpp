/*
 * Draws a rounded rectangle, blurs it and hands it to QML as a nine-patch, as a shape of exact
 * size or as one of nine parts. requestImage parses and range-checks the id, and the number of its
 * segments picks the path. All three paths end in the shadow overload that takes a size;
 * ninePatchPart keeps recent results in a cache that calls from different threads share.
 */
#include "theme/ShadowImageProvider.h"

#include "theme/ImageBlur.h"

#include <QCache>
#include <QMutex>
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
    // Corner 12 and blur 10 give spread 20 and border 52, so the interior is 65 and the image 105
    // wide: 52 + 1 + 52.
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
    // The painter must let go of the image before the blur works on its pixels.
    painter.end();
    // A shadow radius is about twice the standard deviation of its blur.
    ImageBlur::gaussian(image, blurRadius / 2);
    return image;
}

QImage ShadowImageProvider::ninePatchPart(qreal cornerRadius, qreal blurRadius, const QColor& color, int column, int row)
{
    if (column < 0 || column > 2 || row < 0 || row > 2)
        return {};
    // The nine parts are asked for one after another: blur the whole once for them.
    static QMutex mutex;
    static QCache<QString, QImage> recent(8);
    const QString key = QStringLiteral("%1/%2/%3").arg(cornerRadius).arg(blurRadius).arg(color.rgba());
    QImage whole;
    {
        // The copy is taken under the lock, since another thread's insert may evict and delete the
        // cached image.
        QMutexLocker lock(&mutex);
        if (const QImage* kept = recent.object(key))
            whole = *kept;
    }
    if (whole.isNull()) {
        whole = shadow(cornerRadius, blurRadius, color);
        // The blur runs unlocked, so two threads may both make the same whole; the later insert
        // just replaces the earlier one. The cache owns the new image.
        QMutexLocker lock(&mutex);
        recent.insert(key, new QImage(whole));
    }
    const int border = ninePatchBorder(cornerRadius, blurRadius);
    // Columns and rows: the border, the one pixel of middle, the border.
    const auto start = [border](int part) { return part == 0 ? 0 : part == 1 ? border : border + 1; };
    const auto length = [border](int part) { return part == 1 ? 1 : border; };
    return whole.copy(start(column), start(row), length(column), length(row));
}

QImage ShadowImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    bool cornerOk = false, blurOk = false;
    const qreal corner = parts.value(0).toDouble(&cornerOk);
    const qreal blur = parts.value(1).toDouble(&blurOk);
    const QColor color(QLatin1Char('#') + parts.value(2));
    // Absent segments read as 0, which exactSizeValid rejects.
    const QSize shapeSize(parts.value(3).toInt(), parts.value(4).toInt());
    // The limits bound the memory one id can claim: the largest nine-patch has a border of 1536
    // and is 3073 pixels wide.
    const bool valid = cornerOk && blurOk && corner >= 0 && corner <= 512 && blur >= 0 && blur <= 256 && color.isValid();
    const bool exactSizeValid = shapeSize.width() > 0 && shapeSize.height() > 0 && shapeSize.width() <= 4096
                                && shapeSize.height() <= 4096;
    QImage image;
    if (valid && parts.size() == 3)
        image = shadow(corner, blur, color);
    else if (valid && parts.size() == 5 && exactSizeValid)
        image = shadow(corner, blur, color, shapeSize);
    else if (valid && parts.size() == 6 && parts[3] == QLatin1String("part")) {
        bool columnOk = false, rowOk = false;
        const int column = parts[4].toInt(&columnOk);
        const int row = parts[5].toInt(&rowOk);
        if (columnOk && rowOk)
            image = ninePatchPart(corner, blur, color, column, row);
    }
    // A rejected id leaves the image null and reports an empty size.
    if (size)
        *size = image.size();
    return image;
}
