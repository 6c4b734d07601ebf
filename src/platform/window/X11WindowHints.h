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

} // namespace X11WindowHints
