#pragma once

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

// Takes the Escape key from whichever window has the keyboard, while active: a passive grab on the
// root window over a connection of its own, whatever the lock and Num Lock modifiers. Floating
// panels that never take the keyboard close on Escape this way. Without an X server it never
// reports.
class EscapeKeyGrab : public QObject
{
    Q_OBJECT
public:
    explicit EscapeKeyGrab(QObject* parent = nullptr);
    ~EscapeKeyGrab() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);

signals:
    void pressed();

private:
    void drainEvents();

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    quint8 m_keycode = 0;
    bool m_active = false;
};
