#pragma once

#include <QColor>

namespace ThemeColors {

// The app's base surface (the design token bg): rgb(26, 29, 35), opaque.
// Every wallpaper window shows it where no video or still covers it.
inline const QColor& tavroSurface()
{
    static const QColor surface(26, 29, 35);
    return surface;
}

} // namespace ThemeColors
