/*
 * Lets a test play the system's login service: start() sets up the mock, after which the other
 * functions send the sleep signal, change the lock state and count sleep inhibitors. All go over
 * the bus object the caller passes, and start() has to succeed first, since it adds the session
 * that the session path names.
 */
#pragma once

#include "support/DBusMockBus.h"

#include <QDBusArgument>

// logind as python3-dbusmock's template plays it, with one session "c1" (XDG_SESSION_ID=c1).
namespace LogindMock {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString path = QStringLiteral("/org/freedesktop/login1");
inline const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Starts the template and adds the session; false when either fails.
inline bool start(DBusMockBus& bus)
{
    if (!bus.startTemplate(QStringLiteral("logind"), service))
        return false;
    // The id c1 is also the last part of sessionPath, so both must change together. The user id is
    // unsigned to match the argument type on the bus.
    const QDBusMessage added = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"),
                                        {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
    return added.type() == QDBusMessage::ReplyMessage;
}

inline bool prepareForSleep(DBusMockBus& bus, bool start)
{
    // Passing true announces sleep, false the wake-up. The result tells whether the mock accepted
    // the request, not whether a listener has handled the signal.
    return bus.emitSignal(service, path, manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start}).type()
           == QDBusMessage::ReplyMessage;
}

inline void setLockedHint(DBusMockBus& bus, bool locked)
{
    bus.call(service, sessionPath, sessionInterface, QStringLiteral("SetLockedHint"), {locked});
}

// Delay inhibitors of sleep held now; -1 when logind does not answer.
inline int sleepInhibitorCount(DBusMockBus& bus)
{
    const QDBusMessage reply = bus.call(service, path, manager, QStringLiteral("ListInhibitors"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        argument.beginStructure();
        // Fields have to be read in the order they were sent, including the unused ones.
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        // Both must match exactly: sleep with delay counts, while sleep:idle with delay or sleep
        // with block does not.
        if (what == QLatin1String("sleep") && mode == QLatin1String("delay"))
            ++count;
    }
    argument.endArray();
    return count;
}

} // namespace LogindMock
