/*
 * Writes window manager hints onto X11 windows: staying out of the taskbar and pager, showing on
 * every desktop, and being a dock. Atoms are looked up by name on the caller's connection, and a
 * hint whose atom comes back as 0 is left out. setSkipTaskbar() has two routes: a message to the
 * window manager for a mapped window, and a direct rewrite of the property for an unmapped one.
 */
#include "platform/window/X11WindowHints.h"

#include "platform/display/X11Connection.h"

#include <QList>

#include <cstdlib>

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
        // Appending keeps the states the window already has, which a replace would wipe out.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, netWmState, XCB_ATOM_ATOM, 32,
                            quint32(states.size()), states.constData());
    }
    if (const xcb_atom_t netWmDesktop = X11Connection::atom(connection, "_NET_WM_DESKTOP")) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    }
    xcb_flush(connection);
}

namespace {

// May return fewer than two atoms; setSkipTaskbar() checks the size, since askWindowManager() puts
// both in one message.
QList<xcb_atom_t> taskbarStates(xcb_connection_t* connection)
{
    QList<xcb_atom_t> states;
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        if (const xcb_atom_t atom = X11Connection::atom(connection, state))
            states.append(atom);
    }
    return states;
}

// The window manager's way: one _NET_WM_STATE request to the root window for both states.
void askWindowManager(xcb_connection_t* connection, std::uint32_t window, xcb_atom_t netWmState,
                      const QList<xcb_atom_t>& states, bool skip)
{
    constexpr quint32 remove = 0;
    constexpr quint32 add = 1;
    constexpr quint32 sourceApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netWmState;
    message.data.data32[0] = skip ? add : remove;
    message.data.data32[1] = states.value(0);
    message.data.data32[2] = states.value(1);
    message.data.data32[3] = sourceApplication;
    // The message goes to the root window with the substructure masks, because that is where a
    // window manager listens for requests about its clients.
    xcb_send_event(connection, false, X11Connection::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// Rewrites the unmapped window's own list of states with or without the two.
void rewriteStates(xcb_connection_t* connection, std::uint32_t window, xcb_atom_t netWmState,
                   const QList<xcb_atom_t>& states, bool skip)
{
    // Taking both states out first and then adding them back keeps repeated calls from piling up
    // duplicates. A list of MAXIMIZED_VERT and SKIP_TASKBAR becomes MAXIMIZED_VERT, SKIP_TASKBAR,
    // SKIP_PAGER with skip, and just MAXIMIZED_VERT without.
    QList<xcb_atom_t> kept;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, false, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            if (!states.contains(atoms[i]))
                kept.append(atoms[i]);
        }
        std::free(reply);
    }
    if (skip)
        kept.append(states);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        quint32(kept.size()), kept.constData());
}

} // namespace

void X11WindowHints::setSkipTaskbar(xcb_connection_t* connection, std::uint32_t window, bool skip, bool mapped)
{
    const xcb_atom_t netWmState = X11Connection::atom(connection, "_NET_WM_STATE");
    const QList<xcb_atom_t> states = taskbarStates(connection);
    if (!netWmState || states.size() != 2)
        return;
    // While a window is mapped its _NET_WM_STATE belongs to the window manager, which has to be
    // asked. Before that the application writes the list itself, and the window manager reads it
    // on mapping.
    if (mapped)
        askWindowManager(connection, window, netWmState, states, skip);
    else
        rewriteStates(connection, window, netWmState, states, skip);
    xcb_flush(connection);
}

void X11WindowHints::setDockType(xcb_connection_t* connection, std::uint32_t window)
{
    const xcb_atom_t windowType = X11Connection::atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = X11Connection::atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    if (!windowType || !dock)
        return;
    // Replaces any type set before. The type should be in place before the window is mapped, when
    // window managers commonly read it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, windowType, XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_flush(connection);
}
