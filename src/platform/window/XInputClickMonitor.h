#pragma once

#include "platform/window/OutsideClickMonitor.h"

#include <QList>
#include <QPoint>

class QSocketNotifier;
struct xcb_connection_t;

// OutsideClickMonitor on X11: raw button presses of every pointer device (XInput 2.2), selected on
// the root window over a connection of its own. Raw events reach every client that asks for them
// whichever window gets the click, grabbed or not (since XInput 2.1), and take nothing away from it. Buttons 1 (left) and 3 (right)
// count; 2 is the middle button and 4 to 7 are wheel turns. Without an X server or XInput 2 the
// monitor never reports.
class XInputClickMonitor : public OutsideClickMonitor
{
    Q_OBJECT
public:
    explicit XInputClickMonitor(QObject* parent = nullptr);
    ~XInputClickMonitor() override;

    bool isAvailable() const { return m_notifier != nullptr; }

    // Whether a press at `globalPosition` (Qt's global coordinates) lies in none of the
    // application's visible top-level windows that take input.
    static bool isOutsideOwnWindows(const QPoint& globalPosition);

protected:
    // Notes the server time of every press that one of the application's windows receives.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool selectRawButtonPresses();
    void drainEvents();
    // A press that seemed outside counts unless one of the application's windows received it:
    // a window it landed on may have gone (a button that closes its panel) before the raw event
    // is read, and the windows' own press may be delivered after it.
    void decidePending();

    xcb_connection_t* m_connection = nullptr;
    quint8 m_inputOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QList<quint32> m_pendingTimes;
    QList<quint32> m_ownPressTimes;
};
