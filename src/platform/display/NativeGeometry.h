#pragma once

#include <QRect>

class QScreen;

// X11 and RandR geometry is in device pixels; Qt's global coordinates keep each screen's native origin
// and divide only the offsets and sizes within the screen by its device pixel ratio. Every rectangle
// from the X server passes through here before it meets Qt geometry, and back.
namespace NativeGeometry {

QRect toGlobal(const QRect& nativeRect, const QScreen* screen);
QRect toNative(const QRect& globalRect, const QScreen* screen);

} // namespace NativeGeometry
