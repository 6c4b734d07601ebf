/*
 * Works out where the dock panel, the centred panels and the cards inside them go. The functions
 * keep no state and answer from their arguments alone, so they can be called again whenever the
 * screen, its insets or the strip's content change.
 */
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
    // A length of 1080 gives 64.8 and so 65; 600 gives 36, raised to 40; 1920 gives 115, lowered
    // to 96.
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
        // On a 1920 x 1080 screen without insets the right edge gives x = 1920 - 530 = 1390, y =
        // 65 and a height of 1080 - 130 = 950.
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

namespace {

// The start of a `length` centred on `middle`, moved into [first, first + room).
int centredStart(double middle, int length, int first, int room)
{
    const int centred = int(std::lround(middle - length / 2.0));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp(centred, first, first + std::max(0, room - length));
}

} // namespace

QRect fittedPanelFrame(const QSize& designed, const QRect& screenRect, const QRect& workArea)
{
    const QRect usable = workArea.intersected(screenRect);
    const QRect area = usable.isEmpty() ? screenRect : usable;
    const int width = std::min(designed.width(), area.width());
    const int height = std::min(designed.height(), area.height());
    // The middle is the screen's, not the work area's, so a panel leaves the centre only as far as
    // it must.
    const double midX = screenRect.x() + screenRect.width() / 2.0;
    const double midY = screenRect.y() + screenRect.height() / 2.0;
    return QRect(centredStart(midX, width, area.x(), area.width()), centredStart(midY, height, area.y(), area.height()),
                 width, height);
}

QRect cardRoom(DockEdge edge, const QSize& panel, const QRect& keptClear, int gap)
{
    QRect room(QPoint(0, 0), panel);
    if (keptClear.isEmpty())
        return room;
    // Edges as x + width, not QRect's right(), which is one short.
    switch (edge) {
    case DockEdge::left:
        // Moving the left side keeps the right one, so the room narrows: a strip ending at 200
        // with a gap of 10 leaves 830 of 1040.
        room.setLeft(std::max(0, keptClear.x() + keptClear.width() + gap));
        break;
    case DockEdge::right:
        room.setWidth(std::max(0, std::min(panel.width(), keptClear.x() - gap)));
        break;
    case DockEdge::top:
        room.setTop(std::max(0, keptClear.y() + keptClear.height() + gap));
        break;
    case DockEdge::bottom:
        room.setHeight(std::max(0, std::min(panel.height(), keptClear.y() - gap)));
        break;
    }
    // A strip that takes the whole panel leaves no width or height; that becomes a null rectangle.
    return room.isValid() ? room : QRect();
}

} // namespace DockGeometry
