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

bool inside(const QRectF& rect, const QRectF& screen)
{
    // Within a hair, as the sides are computed in floating point.
    return screen.adjusted(-0.01, -0.01, 0.01, 0.01).contains(rect);
}

} // namespace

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

QPointF ToolTipPlacement::place(const QSizeF& tip, const QRectF& anchor, const QRectF& keepClear, const QRectF& screen,
                                const QList<Side>& order)
{
    const QRectF clear = keepClear.isEmpty() ? anchor : anchor.united(keepClear);
    std::optional<QRectF> best;
    bool bestTouches = false;
    for (Side side : order) {
        const QRectF candidate = beside(side, tip, anchor, clear, screen);
        if (!inside(candidate, screen))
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
    const QRectF first = beside(order.value(0, Side::Above), tip, anchor, clear, screen);
    return {slideInto(first.left(), tip.width(), screen.left(), screen.right()),
            slideInto(first.top(), tip.height(), screen.top(), screen.bottom())};
}
