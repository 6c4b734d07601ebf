#pragma once

#include "dock/DockEdge.h"

#include <QMargins>
#include <QRect>

// Where the dock panel goes along an edge of a screen. Rectangles are global coordinates with a
// top-left origin; insets are the screen's edges taken by panels and docks of the desktop.
namespace DockGeometry {

// The dock panel's depth, measured away from its edge.
int bandThickness(DockEdge edge);

// The space left at both ends of the edge: 6 % of `length`, rounded with halves away from zero,
// kept between 40 and 96.
int margin(int length);

// The dock panel's frame: it touches the edge of the usable rectangle (the screen less its insets)
// and leaves margin() at both ends of that edge.
QRect panelFrame(DockEdge edge, const QRect& screenRect, const QMargins& safeInsets);

// A floating panel of the `designed` size centred on `screenRect`, made no larger than the work
// area (the screen itself when the work area is unknown) and moved into it where it stood out.
QRect fittedPanelFrame(const QSize& designed, const QRect& screenRect, const QRect& workArea);

// The part of a panel (in its own coordinates) where cards may lie: all of it but the side that
// the strip's `keptClear` area takes on the dock's edge, with `gap` beside the strip.
QRect cardRoom(DockEdge edge, const QSize& panel, const QRect& keptClear, int gap);

} // namespace DockGeometry
