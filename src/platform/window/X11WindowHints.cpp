#include "platform/window/X11WindowHints.h"

#include "platform/display/X11Connection.h"

#include <QList>

#include <xcb/xcb.h>

namespace {

// _NET_WM_DESKTOP value that puts a window on every desktop.
constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

void X11WindowHints::stickOutOfTaskbar(xcb_connection_t* connection, std::uint32_t window)
{
    QList<xcb_atom_t> states;
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        if (const xcb_atom_t atom = X11Connection::atom(connection, state))
            states.append(atom);
    }
    if (const xcb_atom_t netWmState = X11Connection::atom(connection, "_NET_WM_STATE")) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, netWmState, XCB_ATOM_ATOM, 32,
                            quint32(states.size()), states.constData());
    }
    if (const xcb_atom_t netWmDesktop = X11Connection::atom(connection, "_NET_WM_DESKTOP")) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    }
    xcb_flush(connection);
}
