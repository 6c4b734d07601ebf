#pragma once

#include <QRectF>
#include <QSizeF>

namespace AspectFill {

// The part of a source of `sourceSize` that fills `targetSize` without bars: the source is scaled
// until it covers the target and the overflow is cropped evenly on both sides.
inline QRectF sourceRect(const QSizeF& sourceSize, const QSizeF& targetSize)
{
    if (sourceSize.isEmpty() || targetSize.isEmpty())
        return QRectF(QPointF(0, 0), sourceSize);
    const double sourceAspect = sourceSize.width() / sourceSize.height();
    const double targetAspect = targetSize.width() / targetSize.height();
    if (sourceAspect > targetAspect) {
        const double width = sourceSize.height() * targetAspect;
        return QRectF((sourceSize.width() - width) / 2, 0, width, sourceSize.height());
    }
    const double height = sourceSize.width() / targetAspect;
    return QRectF(0, (sourceSize.height() - height) / 2, sourceSize.width(), height);
}

} // namespace AspectFill
