/*
 * Gives the application a name on the session bus so that a second launch can wake the first. The
 * running process calls registerOnSessionBus() and receives Activate(); a later one calls
 * activateRunning(), which sends that message and learns from the reply whether anyone answered.
 */
#include "platform/system/ActivationService.h"

#include "platform/core/Log.h"
#include "platform/system/XdgAutostartLoginItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

constexpr const char* logType = "ActivationService";

// Turns an id into its object path: "org.example.App" becomes "/org/example/App".
QString pathOf(const QString& id)
{
    return QLatin1Char('/') + QString(id).replace(QLatin1Char('.'), QLatin1Char('/'));
}

} // namespace

const QString ActivationService::serviceName = QString::fromLatin1(XdgAutostartLoginItem::applicationId);
// Must stay below serviceName: statics in one source file are initialised in the order of their
// definitions.
const QString ActivationService::objectPath = pathOf(ActivationService::serviceName);
const QString ActivationService::interfaceName = QStringLiteral("org.freedesktop.Application");

ActivationService::ActivationService(std::function<void()> onActivate, QObject* parent)
    : QObject(parent)
    , m_onActivate(std::move(onActivate))
{
}

ActivationService::~ActivationService()
{
    // An instance that did not get the name must not unregister anything on the shared connection.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    bus.unregisterService(serviceName);
}

bool ActivationService::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object comes before the name, so whoever sees the name finds the object ready.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        Log::warning(lcSystem(), logType, QStringLiteral("the name %1 is taken on the session bus").arg(serviceName));
        return false;
    }
    m_registered = true;
    return true;
}

bool ActivationService::activateRunning(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Activate"));
    call << QVariantMap();
    // Blocks the caller up to timeoutMs; a timeout or a missing service comes back as an error
    // message, hence false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void ActivationService::Activate(const QVariantMap&)
{
    Log::info(lcSystem(), logType, QStringLiteral("asked to come forward"));
    if (m_onActivate)
        m_onActivate();
}

#include "moc_ActivationService.cpp"
