/*
 * Builds the four gradients from VXJColor's palette and named end points, each once on first use,
 * and returns references to them.
 */
#include "theme/VXJGradient.h"

#include "theme/VXJColor.h"

namespace {

// Points are fractions of the filled area with y growing downwards, so (0.5, 0) is the middle of
// the top edge.
const QPointF topLeading(0, 0), bottomTrailing(1, 1), leading(0, 0.5), trailing(1, 0.5), top(0.5, 0), bottom(0.5, 1);

QColor white(float opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

} // namespace

const LinearGradientToken& VXJGradient::brand()
{
    static const LinearGradientToken gradient{{VXJColor::sky(), VXJColor::violet()}, topLeading, bottomTrailing};
    return gradient;
}

const LinearGradientToken& VXJGradient::brandFull()
{
    static const LinearGradientToken gradient{{VXJColor::sky(), VXJColor::violet(), VXJColor::pink()}, leading, trailing};
    return gradient;
}

const LinearGradientToken& VXJGradient::cardWash()
{
    static const LinearGradientToken gradient{{VXJColor::bgPanel(), VXJColor::bgPanel2()}, top, bottom};
    return gradient;
}

const LinearGradientToken& VXJGradient::cardSheen()
{
    // Ends in white at zero alpha; Qt::transparent is black and could grey the blend.
    static const LinearGradientToken gradient{{white(0.06f), white(0)}, top, bottom};
    return gradient;
}

#include "moc_VXJGradient.cpp"
