#pragma once

#include "theme/VXJColor.h"

#include <QColor>

namespace ThemeColors {

// The app's base surface: the components of VXJColor::bg(), opaque. Every wallpaper window shows it
// where no video or still covers it.
inline const QColor& tavroSurface()
{
    static const QColor surface = VXJColor::bg().toRgb();
    return surface;
}

} // namespace ThemeColors
