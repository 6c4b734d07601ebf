/*
 * Works out which displays have their wallpaper covered by other windows, by asking the X server
 * over a connection of its own. The constructor selects events on the root window; from then on
 * the socket notifier leads through drainEvents() and handleEvent() to the coalescing timer, which
 * calls recompute(). That reads the client list, starts watching new clients, reads their state,
 * hands it all to OcclusionRule and emits a signal if the set differs. Client windows are first
 * watched in recompute(), so before its first run only changes on the root window are heard. A
 * null m_connection turns recompute() and drainEvents() into no-ops.
 */
#include "platform/window/OcclusionMonitor.h"

#include "platform/core/Log.h"
#include "platform/display/NativeGeometry.h"
#include "platform/display/X11Connection.h"
#include "platform/window/DockPanel.h"

#include <QGuiApplication>

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <memory>

namespace {

constexpr const char* logType = "OcclusionMonitor";

using X11Connection::Reply;

template<typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply);
}

// Reads a property as 32-bit values. A missing property comes back with format 0 and a failed
// request as a null reply; both give an empty list, so callers need no error path.
QList<quint32> atomsOrWindows(xcb_get_property_reply_t* reply)
{
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply) / 4;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

std::optional<quint32> cardinal(xcb_get_property_reply_t* reply)
{
    const QList<quint32> values = atomsOrWindows(reply);
    if (values.isEmpty())
        return std::nullopt;
    return values.constFirst();
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, quint32 window, quint32 atom)
{
    return xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

} // namespace

OcclusionMonitor::OcclusionMonitor(QObject* parent)
    : QObject(parent)
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(coalesceIntervalMs);
    connect(&m_coalesce, &QTimer::timeout, this, &OcclusionMonitor::recompute);

    // Event masks belong to a connection, so selecting events on a private one leaves Qt's own
    // masks on the same windows alone, and polling it takes no events from Qt.
    xcb_connection_t* connection = X11Connection::openPrivate();
    if (!connection) {
        Log::info(lcDisplay(), logType, QStringLiteral("no X server: displays are never occluded"));
        return;
    }
    m_connection = connection;
    m_root = X11Connection::rootWindow(connection);
    internAtoms();
    const quint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    // No reply is awaited here, so without the flush the request could sit in xcb's output buffer
    // and no root event would arrive.
    xcb_flush(connection);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drainEvents(true); });
}

OcclusionMonitor::~OcclusionMonitor()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void OcclusionMonitor::internAtoms()
{
    struct Name
    {
        const char* text;
        quint32* atom;
    };
    const Name names[] = {
        {"_NET_CLIENT_LIST_STACKING", &m_atoms.clientListStacking},
        {"_NET_CURRENT_DESKTOP", &m_atoms.currentDesktop},
        {"_NET_WM_STATE", &m_atoms.wmState},
        {"_NET_WM_DESKTOP", &m_atoms.wmDesktop},
        {"_NET_WM_STATE_FULLSCREEN", &m_atoms.fullscreen},
        {"_NET_WM_STATE_MAXIMIZED_VERT", &m_atoms.maximizedVert},
        {"_NET_WM_STATE_MAXIMIZED_HORZ", &m_atoms.maximizedHorz},
        {"_NET_WM_STATE_HIDDEN", &m_atoms.hidden},
        {"_NET_WM_WINDOW_TYPE", &m_atoms.windowType},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", &m_atoms.typeDesktop},
        {"_NET_WM_WINDOW_TYPE_DOCK", &m_atoms.typeDock},
    };
    // All requests go out before the first reply is awaited, so the eleven atoms cost about one
    // round trip. cookies[i] belongs to names[i], so both must keep the same order. An atom whose
    // reply fails stays 0.
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const Name& name : names)
        cookies.append(xcb_intern_atom(m_connection, 0, uint16_t(strlen(name.text)), name.text));
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (auto reply = own(xcb_intern_atom_reply(m_connection, cookies[i], nullptr)))
            *names[i].atom = reply->atom;
    }
}

void OcclusionMonitor::setWallpaperWindows(const QHash<quint32, QWindow*>& windows, const QHash<quint32, QRect>& displayRects)
{
    m_windows.clear();
    // m_windows holds QPointers, so a window destroyed later reads as null and recompute() skips
    // it.
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        m_windows.insert(it.key(), it.value());
    m_displayRects = displayRects;
}

void OcclusionMonitor::recompute()
{
    // This run answers whatever the timer was waiting for. Stopping comes first, as drainEvents()
    // below may start it again for events that arrived meanwhile.
    m_coalesce.stop();
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const QList<quint32> clients = stackingList();
    // Watching comes before reading: a window that changes after its state is read then sends an
    // event. The other way round, a change between the two steps would go unheard.
    watchClients(clients);
    const QList<ClientWindowState> states = readClients(clients);
    const std::optional<quint32> desktop = currentDesktop();

    QHash<quint32, QRect> shownDisplays;
    QSet<quint32> wallpaperWindowIds;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!it.value() || !m_displayRects.contains(it.key()))
            continue;
        // Client geometry comes from the X server in device pixels: the display rects go the same way.
        shownDisplays.insert(it.key(), NativeGeometry::toNativeOnItsScreen(m_displayRects.value(it.key()), it.value()->screen()));
        // A window without a native window yet cannot be among the clients; winId() would create one.
        if (it.value()->handle())
            wallpaperWindowIds.insert(quint32(it.value()->winId()));
    }
    wallpaperWindowIds.unite(ownPanelIds());
    const QSet<quint32> occluded = OcclusionRule::occludedDisplays(states, shownDisplays, desktop, wallpaperWindowIds);
    // Events that arrived while the replies were read sit in xcb's queue, unseen by the socket notifier.
    drainEvents(false);
    if (occluded == m_occluded)
        return;
    // Stored before the signal, so a slot that calls occludedDisplays() gets the new set.
    m_occluded = occluded;
    emit occlusionChanged(m_occluded);
}

// Tavro's own panels lie over displays without hiding them: a see-through panel over a display is
// not a window covering it.
QSet<quint32> OcclusionMonitor::ownPanelIds()
{
    QSet<quint32> ids;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (qobject_cast<DockPanel*>(window) && window->handle())
            ids.insert(quint32(window->winId()));
    }
    return ids;
}

QList<quint32> OcclusionMonitor::stackingList()
{
    auto reply = own(xcb_get_property_reply(
        m_connection, requestProperty(m_connection, m_root, m_atoms.clientListStacking), nullptr));
    return atomsOrWindows(reply.get());
}

// Without a value, OcclusionRule counts the windows of all desktops as being on the current one.
std::optional<quint32> OcclusionMonitor::currentDesktop()
{
    auto reply = own(xcb_get_property_reply(
        m_connection, requestProperty(m_connection, m_root, m_atoms.currentDesktop), nullptr));
    return cardinal(reply.get());
}

QList<ClientWindowState> OcclusionMonitor::readClients(const QList<quint32>& clients)
{
    struct Pending
    {
        xcb_get_property_cookie_t state, desktop, type;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    // Five requests per client are sent before any reply is read. With 20 windows that is 100
    // requests but about one round trip of waiting, instead of 100.
    QList<Pending> pending;
    pending.reserve(clients.size());
    for (quint32 client : clients) {
        // xcb_get_geometry() gives a position relative to the parent, often the frame, so the
        // client's own corner (0, 0) is translated to root coordinates instead.
        pending.append({requestProperty(m_connection, client, m_atoms.wmState),
                        requestProperty(m_connection, client, m_atoms.wmDesktop),
                        requestProperty(m_connection, client, m_atoms.windowType),
                        xcb_get_geometry(m_connection, client),
                        xcb_translate_coordinates(m_connection, client, m_root, 0, 0)});
    }
    QList<ClientWindowState> states;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        // All five replies are collected before the check below; leaving early would keep the
        // uncollected ones in xcb's memory.
        auto state = own(xcb_get_property_reply(m_connection, pending[i].state, nullptr));
        auto desktop = own(xcb_get_property_reply(m_connection, pending[i].desktop, nullptr));
        auto type = own(xcb_get_property_reply(m_connection, pending[i].type, nullptr));
        auto geometry = own(xcb_get_geometry_reply(m_connection, pending[i].geometry, nullptr));
        auto origin = own(xcb_translate_coordinates_reply(m_connection, pending[i].origin, nullptr));
        if (!geometry || !origin)
            continue; // gone meanwhile
        ClientWindowState window;
        window.window = clients[i];
        window.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        window.desktop = cardinal(desktop.get());
        const QList<quint32> stateAtoms = atomsOrWindows(state.get());
        window.fullscreen = stateAtoms.contains(m_atoms.fullscreen);
        window.maximizedVertically = stateAtoms.contains(m_atoms.maximizedVert);
        window.maximizedHorizontally = stateAtoms.contains(m_atoms.maximizedHorz);
        window.hidden = stateAtoms.contains(m_atoms.hidden);
        const QList<quint32> types = atomsOrWindows(type.get());
        window.desktopOrDock = types.contains(m_atoms.typeDesktop) || types.contains(m_atoms.typeDock);
        states.append(window);
    }
    return states;
}

// Each new client is watched for state and desktop changes and for moves, on itself and on the
// frame the window manager put around it.
void OcclusionMonitor::watchClients(const QList<quint32>& clients)
{
    const quint32 clientMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Moving a frame leaves the client's position inside it unchanged, so the server sends no
    // configure event for the client itself; the frame has to be listened to as well.
    const quint32 frameMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    QList<std::pair<quint32, xcb_query_tree_cookie_t>> trees;
    for (quint32 client : clients) {
        if (m_watched.contains(client))
            continue;
        xcb_change_window_attributes(m_connection, client, XCB_CW_EVENT_MASK, &clientMask);
        trees.append({client, xcb_query_tree(m_connection, client)});
    }
    for (const auto& [client, cookie] : trees) {
        if (auto tree = own(xcb_query_tree_reply(m_connection, cookie, nullptr))) {
            // A client without a frame has the root as its parent. Selecting there would replace
            // this connection's mask on the root, and with it the property changes the constructor
            // asked for.
            if (tree->parent != m_root && tree->parent != XCB_WINDOW_NONE)
                xcb_change_window_attributes(m_connection, tree->parent, XCB_CW_EVENT_MASK, &frameMask);
        }
    }
    // Replaced rather than added to: ids of closed windows drop out, and if the X server hands one
    // out again the new window is watched too.
    m_watched = QSet<quint32>(clients.cbegin(), clients.cend());
    xcb_flush(m_connection);
}

void OcclusionMonitor::drainEvents(bool readSocket)
{
    if (!m_connection)
        return;
    while (true) {
        // The notifier's call has to read the socket. After replies were read, taking the queued
        // events is enough, as data still in the socket wakes the notifier.
        xcb_generic_event_t* event = readSocket ? xcb_poll_for_event(m_connection) : xcb_poll_for_queued_event(m_connection);
        if (!event)
            break;
        handleEvent(event);
        free(event);
    }
    // The socket of a broken connection stays readable, so an enabled notifier would fire without
    // end.
    if (xcb_connection_has_error(m_connection) && m_notifier) {
        Log::warning(lcDisplay(), logType, QStringLiteral("lost the X server connection: occlusion is no longer tracked"));
        m_notifier->setEnabled(false);
    }
}

// A drag or a live resize sends events without pause; restarting the timer on each would put the
// recompute off until the window stops.
void OcclusionMonitor::scheduleRecompute()
{
    // Events at 0, 20 and 40 ms share the recompute due at 50 ms; one at 60 ms starts a new wait.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void OcclusionMonitor::handleEvent(const void* genericEvent)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(genericEvent);
    // The top bit marks events sent by another client, such as a window manager's synthetic
    // ConfigureNotify: 150 & ~0x80 gives 22, the same code as the server's own.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == m_root) {
            if (property->atom == m_atoms.currentDesktop)
                emit activeDesktopChanged();
            if (property->atom != m_atoms.currentDesktop && property->atom != m_atoms.clientListStacking)
                return;
        } else if (property->atom != m_atoms.wmState && property->atom != m_atoms.wmDesktop) {
            return;
        }
        scheduleRecompute();
        return;
    }
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
        scheduleRecompute();
        return;
    default:
        return; // errors from windows that vanished meanwhile, and everything else
    }
}

#include "moc_OcclusionMonitor.cpp"
