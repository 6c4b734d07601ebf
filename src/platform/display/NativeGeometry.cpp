/*
 * Converts rectangles between device pixels and Qt's global coordinates by scaling about the
 * screen's top-left corner, which stays fixed; without a screen they pass through unchanged.
 */
#include "platform/display/NativeGeometry.h"

#include <QScreen>

namespace {

QRect scaledAroundScreenOrigin(const QRect& rect, const QScreen* screen, qreal scale)
{
    const QPoint origin = screen->geometry().topLeft();
    // With origin (1920, 0) and scale 0.5, a corner at (2120, 100) moves to (2020, 50).
    const QPointF offset = QPointF(rect.topLeft() - origin) * scale;
    return QRect(origin + offset.toPoint(), (QSizeF(rect.size()) * scale).toSize());
}

} // namespace

QRect NativeGeometry::toGlobal(const QRect& nativeRect, const QScreen* screen)
{
    return screen ? scaledAroundScreenOrigin(nativeRect, screen, 1.0 / screen->devicePixelRatio()) : nativeRect;
}

QRect NativeGeometry::toNative(const QRect& globalRect, const QScreen* screen)
{
    return screen ? scaledAroundScreenOrigin(globalRect, screen, screen->devicePixelRatio()) : globalRect;
}
