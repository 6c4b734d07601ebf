#include "platform/window/TrayHostWatcher.h"

#include "platform/display/X11Connection.h"
#include "platform/window/StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <algorithm>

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
    // The watcher's name comes first and its host registers a moment later: both are heard on the
    // bus. An XEmbed tray announces itself only on the X screen, which the poll looks at.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(StatusNotifierHost::watcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::check);
        bus.connect(StatusNotifierHost::watcherService, QStringLiteral("/StatusNotifierWatcher"),
                    StatusNotifierHost::watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(check()));
    }
    m_poll.setSingleShot(true);
    m_poll.setInterval(firstPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayHostWatcher::pollAgain);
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

void TrayHostWatcher::pollAgain()
{
    check();
    if (m_announced)
        return;
    m_poll.setInterval(std::min(m_poll.interval() * 2, longestPollIntervalMs));
    m_poll.start();
}

#include "moc_TrayHostWatcher.cpp"
