#include "platform/window/TrayHostWatcher.h"

#include "platform/core/Log.h"
#include "platform/display/X11Connection.h"
#include "platform/window/StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace {

constexpr const char* logType = "TrayHostWatcher";

} // namespace

bool TrayHostWatcher::anyHostPresent()
{
    return StatusNotifierHost::isRegistered() || xembedTrayPresent();
}

bool TrayHostWatcher::xembedTrayPresent()
{
    xcb_connection_t* connection = X11Connection::current();
    return connection && X11Connection::selectionOwned(connection, xembedTraySelection());
}

QByteArray TrayHostWatcher::xembedTraySelection()
{
    return QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(X11Connection::defaultScreenNumber());
}

TrayHostWatcher::TrayHostWatcher(QObject* parent)
    : QObject(parent)
{
    listenOnSessionBus();
    listenOnXServer();
    // A host that came between the caller's look and the listening above announced itself unheard.
    QMetaObject::invokeMethod(this, &TrayHostWatcher::check, Qt::QueuedConnection);
}

TrayHostWatcher::~TrayHostWatcher()
{
    delete m_xNotifier;
    if (m_xConnection)
        xcb_disconnect(m_xConnection);
}

void TrayHostWatcher::listenOnSessionBus()
{
    // The watcher's name comes first and its host registers a moment later: both are heard.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_busWatcher = new QDBusServiceWatcher(StatusNotifierHost::watcherService, bus,
                                           QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_busWatcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::check);
    bus.connect(StatusNotifierHost::watcherService, QStringLiteral("/StatusNotifierWatcher"),
                StatusNotifierHost::watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(check()));
}

void TrayHostWatcher::listenOnXServer()
{
    if (!X11Connection::current())
        return; // no X server, or not Qt's: only the bus can bring a host
    m_xConnection = X11Connection::openPrivate();
    if (!m_xConnection)
        return;
    if (!selectTrayOwnerChanges()) {
        Log::info(lcDisplay(), logType, QStringLiteral("the X server has no XFixes: an XEmbed tray that comes later goes unnoticed"));
        xcb_disconnect(m_xConnection);
        m_xConnection = nullptr;
        return;
    }
    m_xNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_xConnection), QSocketNotifier::Read, this);
    connect(m_xNotifier, &QSocketNotifier::activated, this, &TrayHostWatcher::readXEvents);
    readXEvents(); // any event that arrived while the requests above waited for their replies
}

bool TrayHostWatcher::selectTrayOwnerChanges()
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_xConnection, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return false;
    m_xfixesFirstEvent = extension->first_event;
    // XFixes answers nothing before a client has said which version it speaks.
    const X11Connection::Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        m_xConnection, xcb_xfixes_query_version(m_xConnection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    const quint32 selection = X11Connection::atom(m_xConnection, xembedTraySelection());
    const quint32 root = X11Connection::rootWindow(m_xConnection, X11Connection::defaultScreenNumber());
    if (!version || !selection || !root)
        return false;
    // A tray that comes takes the selection; one that goes needs no notice while nothing waits on it.
    const xcb_void_cookie_t cookie = xcb_xfixes_select_selection_input_checked(
        m_xConnection, root, selection, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    if (xcb_generic_error_t* error = xcb_request_check(m_xConnection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

void TrayHostWatcher::readXEvents()
{
    bool ownerChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_xConnection)) {
        ownerChanged |= (event->response_type & 0x7f) == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY;
        std::free(event);
    }
    if (xcb_connection_has_error(m_xConnection) && m_xNotifier)
        m_xNotifier->setEnabled(false);
    if (ownerChanged)
        check();
}

void TrayHostWatcher::check()
{
    if (m_announced || !anyHostPresent())
        return;
    m_announced = true;
    if (m_xNotifier)
        m_xNotifier->setEnabled(false);
    emit appeared();
}

#include "moc_TrayHostWatcher.cpp"
