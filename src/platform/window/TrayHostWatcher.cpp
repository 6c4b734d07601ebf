#include "platform/window/TrayHostWatcher.h"

#include "platform/display/X11Connection.h"
#include "platform/window/StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

bool TrayHostWatcher::anyHostPresent()
{
    return StatusNotifierHost::isRegistered() || xembedTrayPresent();
}

bool TrayHostWatcher::xembedTrayPresent()
{
    xcb_connection_t* connection = X11Connection::current();
    return connection && X11Connection::selectionOwned(connection, "_NET_SYSTEM_TRAY_S0");
}

TrayHostWatcher::TrayHostWatcher(QObject* parent)
    : QObject(parent)
{
    // The watcher's name comes first; its host registers a moment later, which the poll sees.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(StatusNotifierHost::watcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::check);
    }
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayHostWatcher::check);
    m_poll.start();
}

TrayHostWatcher::~TrayHostWatcher() = default;

void TrayHostWatcher::check()
{
    if (m_announced || !anyHostPresent())
        return;
    m_announced = true;
    m_poll.stop();
    emit appeared();
}

#include "moc_TrayHostWatcher.cpp"
