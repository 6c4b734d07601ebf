#include "theme/ToolTipPlacement.h"

#include <algorithm>
#include <cmath>
#include <optional>

const QList<ToolTipPlacement::Side> ToolTipPlacement::aboveFirst{Side::Above, Side::Below, Side::Right, Side::Left};
const QList<ToolTipPlacement::Side> ToolTipPlacement::besideFirst{Side::Right, Side::Left, Side::Above, Side::Below};

namespace {

// `start` moved as little as possible so that [start, start + length] lies in [low, high]; a length
// that does not fit starts at `low`.
qreal slideInto(qreal start, qreal length, qreal low, qreal high)
{
    return std::max(low, std::min(start, high - length));
}

// The distance between two rectangles; 0 when they touch or overlap.
qreal distance(const QRectF& a, const QRectF& b)
{
    const qreal dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const qreal dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    return std::hypot(dx, dy);
}

// Within a hair, as the sides are computed in floating point.
constexpr qreal hair = 0.01;

// `rect` slid as little as possible to lie inside `area`.
QRectF slidInto(const QRectF& rect, const QRectF& area)
{
    return {QPointF(slideInto(rect.left(), rect.width(), area.left(), area.right()),
                    slideInto(rect.top(), rect.height(), area.top(), area.bottom())),
            rect.size()};
}

} // namespace

bool ToolTipPlacement::Room::holds(const QRectF& rect) const
{
    if (!area.adjusted(-hair, -hair, hair, hair).contains(rect))
        return false;
    return undrawn.isEmpty() || !rect.adjusted(hair, hair, -hair, -hair).intersects(undrawn);
}

QRectF ToolTipPlacement::beside(Side side, const QSizeF& tip, const QRectF& anchor, const QRectF& clear, const QRectF& screen)
{
    const qreal centredX = slideInto(anchor.center().x() - tip.width() / 2, tip.width(), screen.left(), screen.right());
    const qreal centredY = slideInto(anchor.center().y() - tip.height() / 2, tip.height(), screen.top(), screen.bottom());
    switch (side) {
    case Side::Above:
        return {QPointF(centredX, clear.top() - gap - tip.height()), tip};
    case Side::Below:
        return {QPointF(centredX, clear.bottom() + gap), tip};
    case Side::Right:
        return {QPointF(clear.right() + gap, centredY), tip};
    case Side::Left:
        return {QPointF(clear.left() - gap - tip.width(), centredY), tip};
    }
    return {};
}

QPointF ToolTipPlacement::place(const QSizeF& tip, const QRectF& anchor, const QRectF& keepClear, const Room& room,
                                const QList<Side>& order)
{
    const QRectF clear = keepClear.isEmpty() ? anchor : anchor.united(keepClear);
    std::optional<QRectF> best;
    bool bestTouches = false;
    for (Side side : order) {
        const QRectF candidate = beside(side, tip, anchor, clear, room.area);
        if (!room.holds(candidate))
            continue;
        // Right against the control: nothing kept clear lies on that side of it.
        const bool touches = distance(candidate, anchor) <= gap + 0.5;
        if (!best || (touches && !bestTouches)) {
            best = candidate;
            bestTouches = touches;
        }
    }
    if (best)
        return best->topLeft();
    // No side has room: the first side's place that, pushed into the area, is drawn.
    std::optional<QRectF> pushed;
    for (Side side : order) {
        const QRectF candidate = slidInto(beside(side, tip, anchor, clear, room.area), room.area);
        if (!pushed)
            pushed = candidate;
        if (room.holds(candidate))
            return candidate.topLeft();
    }
    return pushed ? pushed->topLeft() : slidInto(QRectF(anchor.topLeft(), tip), room.area).topLeft();
}
