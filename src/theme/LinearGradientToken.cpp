/*
 * Samples a gradient by finding the two neighbouring stops and mixing their RGB and alpha
 * linearly.
 */
#include "theme/LinearGradientToken.h"

#include <algorithm>
#include <cmath>

namespace {

float mix(float from, float to, float amount)
{
    return from + (to - from) * amount;
}

} // namespace

QColor LinearGradientToken::colorAt(qreal position) const
{
    if (colors.isEmpty())
        return Qt::transparent;
    if (colors.size() == 1)
        return colors.constFirst();
    const qreal scaled = std::clamp(position, 0.0, 1.0) * qreal(colors.size() - 1);
    // With three colours, 0.75 scales to 1.5: index 1, amount 0.5. At position 1 the cap keeps
    // index + 1 valid, and amount 1 gives the last colour.
    const int index = std::min(int(std::floor(scaled)), int(colors.size()) - 2);
    const float amount = float(scaled - index);
    const QColor from = colors.at(index).toRgb();
    const QColor to = colors.at(index + 1).toRgb();
    return QColor::fromRgbF(mix(from.redF(), to.redF(), amount), mix(from.greenF(), to.greenF(), amount),
                            mix(from.blueF(), to.blueF(), amount), mix(from.alphaF(), to.alphaF(), amount));
}

#include "moc_LinearGradientToken.cpp"
