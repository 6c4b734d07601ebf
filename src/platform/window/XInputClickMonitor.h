#pragma once

#include "platform/window/OutsideClickMonitor.h"

#include <QList>
#include <QPoint>
#include <QPointer>

class DockPanel;
class QSocketNotifier;
struct xcb_connection_t;

// OutsideClickMonitor on X11: raw button presses of every pointer device (XInput 2.2), selected on
// the root window over a connection of its own. Raw events reach every client that asks for them
// whichever window gets the click, grabbed or not (since XInput 2.1), and take nothing away from it. Buttons 1 (left) and 3 (right)
// count; 2 is the middle button and 4 to 7 are wheel turns. Without an X server or XInput 2 the
// monitor never reports.
// Without a compositing manager a panel shaped to its content takes clicks only on its parts, so a
// press on its empty area reaches the desktop. Such a press is no outside click: the monitor gives
// it to the panel's content, as the panel would have received it with a compositor.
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
    // The frontmost shown panel whose empty area beside its parts holds `globalPosition`, if any.
    static DockPanel* panelBesidePartsAt(const QPoint& globalPosition);

protected:
    // Notes the server time of every press that one of the application's windows receives.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool selectRawButtonPresses();
    void drainEvents();
    // A left or right press that the server reported at `time`, wherever it landed.
    void notePress(quint32 time, Qt::MouseButton button);
    // A press that seemed outside counts unless one of the application's windows received it:
    // a window it landed on may have gone (a button that closes its panel) before the raw event
    // is read, and the windows' own press may be delivered after it.
    void decidePending();

    // A press that none of the application's windows took when it was read.
    struct PendingPress
    {
        quint32 time = 0;
        QPoint position;
        Qt::MouseButton button = Qt::NoButton;
        // The panel whose empty area it landed on; none when it landed outside every panel.
        QPointer<DockPanel> besideParts;
    };

    xcb_connection_t* m_connection = nullptr;
    quint8 m_inputOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QList<PendingPress> m_pending;
    QList<quint32> m_ownPressTimes;
};
