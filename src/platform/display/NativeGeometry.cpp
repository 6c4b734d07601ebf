#include "platform/display/NativeGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QRect scaledAroundScreenOrigin(const QRect& rect, const QScreen* screen, qreal scale)
{
    const QPoint origin = screen->geometry().topLeft();
    const QPointF offset = QPointF(rect.topLeft() - origin) * scale;
    return QRect(origin + offset.toPoint(), (QSizeF(rect.size()) * scale).toSize());
}

QRect nativeGeometry(const QScreen* screen)
{
    return QRect(screen->geometry().topLeft(), (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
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

QRect NativeGeometry::toGlobalOnItsScreen(const QRect& nativeRect, const QScreen* fallback)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (nativeGeometry(screen).contains(nativeRect.center()))
            return toGlobal(nativeRect, screen);
    }
    return toGlobal(nativeRect, fallback);
}

QRect NativeGeometry::toNativeOnItsScreen(const QRect& globalRect, const QScreen* fallback)
{
    const QScreen* screen = QGuiApplication::screenAt(globalRect.center());
    return toNative(globalRect, screen ? screen : fallback);
}
