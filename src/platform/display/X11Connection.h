#pragma once

#include <QByteArray>

#include <cstdlib>
#include <memory>

struct xcb_connection_t;

// The application's own connection to the X server, for what Qt has no public API for.
namespace X11Connection {

// The QGuiApplication's xcb connection; nullptr on any other platform (offscreen, Wayland).
xcb_connection_t* current();

// A connection of its own to the default X server, for a watcher that needs its own event stream;
// nullptr when there is no X server. The caller disconnects it.
xcb_connection_t* openPrivate();

// The screen that DISPLAY names (":0.1" is screen 1), which Qt's connection uses too; 0 without one.
int defaultScreenNumber();

// The root window of one of the connection's screens (the first by default); 0 when there is no such screen.
quint32 rootWindow(xcb_connection_t* connection, int screenNumber = 0);

enum class AtomLookup { CreateIfMissing, OnlyIfExists };

// The atom of a name; 0 when the name is empty, the lookup fails or (OnlyIfExists) no such atom exists.
quint32 atom(xcb_connection_t* connection, const QByteArray& name, AtomLookup lookup = AtomLookup::CreateIfMissing);

// Whether some client owns the selection of that name (a manager announces itself this way:
// _NET_WM_CM_S0 for a compositing manager, _NET_SYSTEM_TRAY_S0 for a tray).
bool selectionOwned(xcb_connection_t* connection, const QByteArray& selectionName);

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};

// Owns a reply that xcb allocated with malloc.
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

} // namespace X11Connection
