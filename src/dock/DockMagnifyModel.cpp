/*
 * Each call works every tile's width out afresh and keeps no state: the larger of the pointer's
 * bump and the selected tile's minimum wins.
 */
#include "dock/DockMagnifyModel.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace DockMagnifyModel {

namespace {

double bumpWidth(double center, double pointer)
{
    const double distance = std::abs(center - pointer);
    if (distance >= bumpHalfWidth)
        return baseWidth;
    // At distance 0 the cosine is 1 and the width is 264; at 81.5 it is 0 and the width is 247.
    return std::max(baseWidth, baseWidth + bumpHeight * (1 + std::cos(M_PI * distance / bumpHalfWidth)) / 2);
}

} // namespace

QList<double> continuousWidths(const QList<double>& centers, std::optional<double> pointer,
                               std::optional<int> selectedIndex)
{
    QList<double> widths;
    widths.reserve(centers.size());
    for (int i = 0; i < centers.size(); ++i) {
        double width = pointer ? bumpWidth(centers.at(i), *pointer) : baseWidth;
        if (selectedIndex) {
            const int steps = std::abs(i - *selectedIndex);
            // Tiles further off than the cascade reaches keep the bump's width.
            if (steps < selectedCascade.size())
                width = std::max(width, selectedCascade.at(steps));
        }
        widths.append(width);
    }
    return widths;
}

} // namespace DockMagnifyModel
