#include "platform/window/TaskbarPresence.h"

#include "platform/display/X11Connection.h"
#include "platform/window/X11WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

TaskbarPresence& TaskbarPresence::shared()
{
    static TaskbarPresence* presence = new TaskbarPresence; // lives as long as the application
    return *presence;
}

TaskbarPresence::TaskbarPresence() = default;

bool TaskbarPresence::isOrdinary(const QWindow& window)
{
    const Qt::WindowType type = window.type();
    return window.isTopLevel() && (type == Qt::Window || type == Qt::Dialog)
           && !window.flags().testFlag(Qt::WindowStaysOnBottomHint);
}

void TaskbarPresence::setHidden(bool hidden)
{
    m_hidden = hidden;
    m_awaitingMap.removeAll(nullptr);
    if (!m_following && qApp) {
        // Later windows, and windows shown again: Qt sends the show event before it maps the window,
        // so their own list of states is written then, and Qt keeps it when it maps them.
        qApp->installEventFilter(this);
        m_following = true;
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && isOrdinary(*window))
            apply(*window, window->isVisible());
    }
}

void TaskbarPresence::apply(QWindow& window, bool mapped) const
{
    if (xcb_connection_t* connection = X11Connection::current())
        X11WindowHints::setSkipTaskbar(connection, quint32(window.winId()), m_hidden, mapped);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::PlatformSurface && type != QEvent::Show && type != QEvent::Expose)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !isOrdinary(*window) || !window->handle())
        return false;
    if (type == QEvent::Expose) {
        // The window manager may have dropped the states while it withdrew the window before; once
        // the window is mapped again it is asked directly.
        if (window->isExposed() && m_awaitingMap.removeOne(window))
            apply(*window, true);
        return false;
    }
    const bool created = type == QEvent::PlatformSurface
                         && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                                == QPlatformSurfaceEvent::SurfaceCreated;
    if (created || type == QEvent::Show) {
        apply(*window, false);
        if (type == QEvent::Show && !m_awaitingMap.contains(window))
            m_awaitingMap.append(window);
    }
    return false;
}

#include "moc_TaskbarPresence.cpp"
