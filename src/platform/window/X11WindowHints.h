#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace X11WindowHints {

// Puts an unmapped window on every desktop and out of the taskbar and pager. Qt writes _NET_WM_STATE
// when it maps the window and keeps what is already there, so the states it has no window flag for
// are written onto the unmapped window first.
void stickOutOfTaskbar(xcb_connection_t* connection, std::uint32_t window);

// Puts the window into the taskbar and pager or takes it out. A mapped window asks the window
// manager; an unmapped one gets the states written, which Qt keeps when it maps the window.
void setSkipTaskbar(xcb_connection_t* connection, std::uint32_t window, bool skip, bool mapped);

// Makes the window a dock-type window for the window manager (a bar or a layer of the desktop's
// own), which is never taken for a full-screen application window. Before the window is mapped;
// later window-flag changes let Qt write its own type again.
void setDockType(xcb_connection_t* connection, std::uint32_t window);

} // namespace X11WindowHints
