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

} // namespace DockGeometry
