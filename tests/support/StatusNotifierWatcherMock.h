#pragma once

#include "support/DBusMockBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QStringList>

// A tray host's StatusNotifierWatcher on the test's private session bus (python3-dbusmock), with a
// host registered, so that Qt exports its tray icon and menu over D-Bus. Start it before the first
// tray icon exists: Qt asks only once whether a host is there.
class StatusNotifierWatcherMock
{
public:
    static inline const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString path = QStringLiteral("/StatusNotifierWatcher");

    // Empty when the watcher runs; else what went wrong.
    QString start()
    {
        if (!m_bus.error().isEmpty())
            return m_bus.error();
        if (!m_bus.startObject(service, path, service))
            return QStringLiteral("the StatusNotifierWatcher mock did not start");
        const QString mock = QStringLiteral("org.freedesktop.DBus.Mock");
        m_bus.call(service, path, mock, QStringLiteral("AddProperty"),
                   {service, QStringLiteral("IsStatusNotifierHostRegistered"), QVariant::fromValue(QDBusVariant(true))});
        m_bus.call(service, path, mock, QStringLiteral("AddProperty"),
                   {service, QStringLiteral("ProtocolVersion"), QVariant::fromValue(QDBusVariant(0))});
        m_bus.call(service, path, mock, QStringLiteral("AddProperty"),
                   {service, QStringLiteral("RegisteredStatusNotifierItems"),
                    QVariant::fromValue(QDBusVariant(QStringList{}))});
        m_bus.call(service, path, mock, QStringLiteral("AddMethod"),
                   {service, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString()});
        m_bus.call(service, path, mock, QStringLiteral("AddMethod"),
                   {service, QStringLiteral("RegisterStatusNotifierHost"), QStringLiteral("s"), QString(), QString()});
        // As a watcher does once its host has registered.
        m_bus.emitSignal(service, path, service, QStringLiteral("StatusNotifierHostRegistered"), QString(), {});
        return {};
    }

    // The bus names items registered with, in order.
    QStringList registeredItems() const
    {
        const QDBusMessage reply = m_bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                              QStringLiteral("GetMethodCalls"), {QStringLiteral("RegisterStatusNotifierItem")});
        QStringList names;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        // a(tav): a timestamp and the arguments of each call.
        const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong timestamp = 0;
            QVariantList arguments;
            calls.beginStructure();
            calls >> timestamp >> arguments;
            calls.endStructure();
            if (!arguments.isEmpty())
                names << arguments.first().toString();
        }
        calls.endArray();
        return names;
    }

    // Ends the watcher: its name leaves the bus.
    void stop() { m_bus.stopMocks(); }

    QDBusConnection connection() const { return m_bus.connection(); }

private:
    DBusMockBus m_bus{DBusMockBus::Kind::Session};
};
