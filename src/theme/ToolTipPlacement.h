#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a control's tool tip goes so that it covers neither the control nor what the control keeps
// open beside it (its popover, or the popover its row lies in), and stays on the screen: next to
// that area on one of its four sides, centred on the control along that side and slid along it to
// stay on the screen. A side has room where the tip lies whole inside the panel on the screen and
// off the part of the panel that draws nothing (left to the windows beneath). Of the sides with
// room, the first in the caller's order where the tip lies right against the control (nothing kept
// clear lies that way) wins, else the first in that order: a tip that has no room below its
// control flips above it or to a side.
class ToolTipPlacement
{
public:
    enum class Side { Above, Below, Right, Left };

    // Where a tip may lie: `area` (the panel on the screen) less `undrawn` (empty when the panel
    // draws all of its area).
    struct Room
    {
        Room(const QRectF& area = {}, const QRectF& undrawn = {})
            : area(area)
            , undrawn(undrawn)
        {
        }
        QRectF area;
        QRectF undrawn;

        bool holds(const QRectF& rect) const;
    };

    // The space between the tip and what it keeps clear of.
    static constexpr qreal gap = 4;
    // Above first, as a tip shows by default.
    static const QList<Side> aboveFirst;
    // Beside first: for a control in a row of a vertical list, whose neighbours lie above and below.
    static const QList<Side> besideFirst;

    // The tip's top-left corner. `anchor` is the control, `keepClear` what it keeps open (empty
    // when nothing is), `room` where the tip must lie; all in one coordinate system. Where no side
    // has room, the first side's place pushed into the room's area, off its undrawn part if one is.
    static QPointF place(const QSizeF& tip, const QRectF& anchor, const QRectF& keepClear, const Room& room,
                         const QList<Side>& order = aboveFirst);

    // The tip's rectangle next to `clear` on `side`, centred on `anchor`, slid onto `screen`
    // along that side.
    static QRectF beside(Side side, const QSizeF& tip, const QRectF& anchor, const QRectF& clear, const QRectF& screen);
};
