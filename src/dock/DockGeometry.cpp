#include "dock/DockGeometry.h"

#include <algorithm>
#include <cmath>

namespace DockGeometry {

namespace {

constexpr int verticalThickness = 530;
constexpr int horizontalThickness = 300;
constexpr double marginShare = 0.06;
constexpr int smallestMargin = 40;
constexpr int largestMargin = 96;

} // namespace

int bandThickness(DockEdge edge)
{
    return DockEdges::isVertical(edge) ? verticalThickness : horizontalThickness;
}

int margin(int length)
{
    // std::lround rounds halves away from zero: 64.5 becomes 65, not the even 64.
    const long rounded = std::lround(length * marginShare);
    return int(std::clamp<long>(rounded, smallestMargin, largestMargin));
}

QRect panelFrame(DockEdge edge, const QRect& screenRect, const QMargins& safeInsets)
{
    const QRect usable(screenRect.x() + safeInsets.left(), screenRect.y() + safeInsets.top(),
                       screenRect.width() - safeInsets.left() - safeInsets.right(),
                       screenRect.height() - safeInsets.top() - safeInsets.bottom());
    const int depth = bandThickness(edge);
    const int left = usable.x();
    const int top = usable.y();
    const int right = usable.x() + usable.width();
    const int bottom = usable.y() + usable.height();
    switch (edge) {
    case DockEdge::left:
    case DockEdge::right: {
        const int m = margin(usable.height());
        const int x = edge == DockEdge::left ? left : right - depth;
        return QRect(x, top + m, depth, usable.height() - 2 * m);
    }
    case DockEdge::top:
    case DockEdge::bottom: {
        const int m = margin(usable.width());
        const int y = edge == DockEdge::top ? top : bottom - depth;
        return QRect(left + m, y, usable.width() - 2 * m, depth);
    }
    }
    return {};
}

} // namespace DockGeometry
