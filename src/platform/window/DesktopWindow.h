#pragma once

#include <QRect>

class QScreen;
class QWindow;

// Makes ordinary top-level windows into desktop-level wallpaper windows.
namespace DesktopWindow {

// Call before the first show(): frameless, kept below every other window on all desktops, out of the
// taskbar, pager and window switcher, never focused, transparent to the mouse (an empty input shape,
// so clicks reach whatever is beneath) and opaque. On X11 the window becomes _NET_WM_WINDOW_TYPE_DESKTOP.
// It creates the native window, so choose the surface format and graphics API before calling it.
void configure(QWindow* window);

// Puts the window on the screen and gives it exactly the rectangle, in global window coordinates.
void placeOn(QWindow* window, QScreen* screen, const QRect& globalRect);

// Where the window really is, in global window coordinates. On X11 this asks the server: QWindow::geometry()
// can miss moves of a window the window manager has reparented.
QRect actualGeometry(QWindow* window);

} // namespace DesktopWindow
