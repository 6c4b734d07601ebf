#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <algorithm>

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

// The size to draw a source of `sourceSize` at before it is stretched to fill `targetSize`. A source
// enlarged twice or more to fill the target is drawn at half the target's size and then doubled
// with fixed bilinear weights, which costs a fraction of scaling it to the whole target and shows
// all the detail it has; anything else is drawn at the target's size.
inline QSize drawSize(const QSize& sourceSize, const QSize& targetSize)
{
    if (sourceSize.isEmpty() || targetSize.isEmpty())
        return targetSize;
    const double fill = std::max(double(targetSize.width()) / sourceSize.width(),
                                 double(targetSize.height()) / sourceSize.height());
    const int factor = fill >= 2 ? 2 : 1;
    return QSize((targetSize.width() + factor - 1) / factor, (targetSize.height() + factor - 1) / factor);
}

} // namespace AspectFill
