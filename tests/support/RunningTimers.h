#pragma once

#include <QAbstractEventDispatcher>
#include <QObject>

// How many timers an object and its descendants have registered with the thread's event loop
// (QTimer, QObject::startTimer): zero means nothing of theirs wakes the thread on a clock.
inline qsizetype runningTimers(const QObject& object)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(object.thread());
    if (!dispatcher)
        return 0;
    qsizetype count = dispatcher->registeredTimers(const_cast<QObject*>(&object)).size();
    for (const QObject* child : object.findChildren<QObject*>())
        count += dispatcher->registeredTimers(const_cast<QObject*>(child)).size();
    return count;
}
