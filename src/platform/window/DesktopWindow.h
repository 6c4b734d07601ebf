#pragma once

#include <QRect>

class QScreen;
class QWindow;

// Turns a window into a desktop-level one: below everything, on every desktop, never focused, clicks pass through.
namespace DesktopWindow {

// Call before the window is first shown.
void configure(QWindow* window);

// Puts the window exactly on `frame` (global coordinates) of `screen` (when given).
void place(QWindow* window, const QRect& frame, QScreen* screen);

} // namespace DesktopWindow
