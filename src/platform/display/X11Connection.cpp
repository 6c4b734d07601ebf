/*
 * Blocking queries to the X server over xcb, each sending its request and waiting for the reply at
 * once. A null connection passes through atom() as 0 and selectionOwned() as false, so the result
 * of current() can be handed to them unchecked; rootWindow() has no such check and needs a working
 * connection.
 */
#include "platform/display/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

xcb_connection_t* X11Connection::current()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

quint32 X11Connection::atom(xcb_connection_t* connection, const QByteArray& name, AtomLookup lookup)
{
    if (!connection || name.isEmpty() || xcb_connection_has_error(connection))
        return 0;
    const bool onlyIfExists = lookup == AtomLookup::OnlyIfExists;
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : 0;
}

bool X11Connection::selectionOwned(xcb_connection_t* connection, const QByteArray& selectionName)
{
    // The default lookup creates a missing atom, so 0 here means a bad connection, an empty name
    // or a failed request, not an unowned selection.
    const quint32 selection = atom(connection, selectionName);
    if (!selection)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_connection_t* X11Connection::openPrivate()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object must still be disconnected to
    // free it.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

int X11Connection::defaultScreenNumber()
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        return 0;
    std::free(host);
    return screen;
}

quint32 X11Connection::rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With one screen and screenNumber 1, a single step brings rem to 0 and the result is 0.
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : 0;
}
