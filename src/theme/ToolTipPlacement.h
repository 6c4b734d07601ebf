#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a control's tool tip goes so that it covers neither the control nor what the control keeps
// open beside it (its popover, or the popover its row lies in), and stays on the screen: next to
// that area on one of its four sides, centred on the control along that side and slid along it to
// stay on the screen. Of the sides with room, the first in the caller's order where the tip lies
// right against the control (nothing kept clear lies that way) wins, else the first in that order.
class ToolTipPlacement
{
public:
    enum class Side { Above, Below, Right, Left };

    // The space between the tip and what it keeps clear of.
    static constexpr qreal gap = 4;
    // Above first, as a tip shows by default.
    static const QList<Side> aboveFirst;
    // Beside first: for a control in a row of a vertical list, whose neighbours lie above and below.
    static const QList<Side> besideFirst;

    // The tip's top-left corner. `anchor` is the control, `keepClear` what it keeps open (empty
    // when nothing is), `screen` where the tip must lie; all in one coordinate system. Where no
    // side has room, the first side's place pushed onto the screen.
    static QPointF place(const QSizeF& tip, const QRectF& anchor, const QRectF& keepClear, const QRectF& screen,
                         const QList<Side>& order = aboveFirst);

    // The tip's rectangle next to `clear` on `side`, centred on `anchor`, slid onto `screen`
    // along that side.
    static QRectF beside(Side side, const QSizeF& tip, const QRectF& anchor, const QRectF& clear, const QRectF& screen);
};
