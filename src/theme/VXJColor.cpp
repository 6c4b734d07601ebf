/*
 * Builds the palette: TAVRO_COLOR turns a name and a value into a getter, and the values come from
 * rgb for tints or from white and black at a given opacity. The getters return references to
 * statics, so a caller may keep one for the rest of the run.
 */
#include "theme/VXJColor.h"

namespace {

QColor rgb(int red, int green, int blue, qreal opacity = 1)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(opacity));
    return color;
}

QColor white(qreal opacity)
{
    return rgb(255, 255, 255, opacity);
}

QColor black(qreal opacity)
{
    return rgb(0, 0, 0, opacity);
}

} // namespace

// Each colour is a function-local static: made once, thread-safely, on first use.
#define TAVRO_COLOR(name, value) \
    const QColor& VXJColor::name() \
    { \
        static const QColor color = value; \
        return color; \
    }

// Commas inside the parentheses of rgb(...) do not split macro arguments, so the whole call
// arrives as `value`.
TAVRO_COLOR(bg, rgb(26, 29, 35))
TAVRO_COLOR(bgDeep, rgb(11, 18, 32))
TAVRO_COLOR(bgPanel, rgb(10, 15, 20, 0.74))
TAVRO_COLOR(bgPanel2, rgb(10, 15, 20, 0.62))
TAVRO_COLOR(bgGlass, white(0.04))
TAVRO_COLOR(bgGlassHi, white(0.08))
TAVRO_COLOR(bgChip, black(0.16))
TAVRO_COLOR(bgChipHi, black(0.25))
TAVRO_COLOR(text, white(0.92))
TAVRO_COLOR(textStrong, white(0.96))
TAVRO_COLOR(muted, white(0.64))
TAVRO_COLOR(muted2, white(0.44))
TAVRO_COLOR(muted3, white(0.36))
TAVRO_COLOR(faint, white(0.18))
TAVRO_COLOR(line, white(0.10))
TAVRO_COLOR(lineHi, white(0.18))
TAVRO_COLOR(lineSoft, white(0.06))
TAVRO_COLOR(cardBorder, white(0.14))
TAVRO_COLOR(sky, rgb(14, 165, 233))
TAVRO_COLOR(violet, rgb(167, 139, 250))
TAVRO_COLOR(pink, rgb(244, 61, 155))
TAVRO_COLOR(glowSky, rgb(14, 165, 233, 0.55))
TAVRO_COLOR(glowSkyS, rgb(14, 165, 233, 0.25))
TAVRO_COLOR(glowViolet, rgb(168, 85, 247, 0.48))

#undef TAVRO_COLOR

#include "moc_VXJColor.cpp"
