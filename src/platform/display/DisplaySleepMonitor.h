#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;
class X11DisplayPowerProbe;

// Whether the displays are asleep: by default the X server's DPMS power level (where the extension
// exists and DPMS is enabled, any level but On is asleep) or an active MIT-SCREEN-SAVER. Both are
// server-wide, so all displays sleep and wake together.
//
// The state is read again when something says it may have changed, never on a short timer, so a
// paused application is not woken for it: the X server's screen-saver notifications, recheck()
// (the owner calls it after a machine wake and a change of screens) and, only where the server
// has DPMS, a slow re-read every dpmsRereadInterval. X11's DPMS extension as xcb speaks it has no
// event: a level forced without the screen saver (a "screen off" key) is seen at the next re-read.
//
// The constructor reads once, so areScreensAsleep() is valid at once; without an X server the
// displays are never asleep and one log line says so.
class DisplaySleepMonitor : public QObject
{
    Q_OBJECT
public:
    // Answers asleep or awake; nothing when it cannot tell (the state is then left as it was).
    using Probe = std::function<std::optional<bool>()>;

    static constexpr std::chrono::seconds dpmsRereadInterval{30};

    // Listens to the X server named by DISPLAY.
    explicit DisplaySleepMonitor(QObject* parent = nullptr);
    // Reads the given probe at start and on recheck() only (tests pass a fake).
    explicit DisplaySleepMonitor(Probe probe, QObject* parent = nullptr);
    ~DisplaySleepMonitor() override;

    bool areScreensAsleep() const { return m_asleep; }
    // Whether a timer re-reads the state (only where the X server has DPMS).
    bool isRereadingOnATimer() const;

public slots:
    // Reads the state now: something that can change it has happened.
    void recheck();

signals:
    void screensDidSleep();
    void screensDidWake();

private:
    void listen(const std::shared_ptr<X11DisplayPowerProbe>& probe);

    Probe m_probe;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_dpmsReread = nullptr;
    bool m_asleep = false;
};

// The X11 side of the default monitor: its own connection to the server, the state read from DPMS
// then the screen saver, and the screen saver's notifications.
class X11DisplayPowerProbe
{
public:
    X11DisplayPowerProbe();
    ~X11DisplayPowerProbe();
    X11DisplayPowerProbe(const X11DisplayPowerProbe&) = delete;
    X11DisplayPowerProbe& operator=(const X11DisplayPowerProbe&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // The server closed the connection or broke the protocol: nothing more will be read.
    bool hasFailed() const;
    bool hasDpms() const { return m_hasDpms; }
    // The connection's descriptor, to watch for notifications; -1 without a connection.
    int descriptor() const;
    // Asks the server for screen-saver notifications on the root window; false without the extension.
    bool selectScreenSaverNotifications();
    // Reads what the server sent and drops it; true when a screen-saver notification was among it.
    bool takeNotifications();
    // The current state. Notifications already read while the answer was awaited are taken too
    // (the state is read again after them), so none waits unseen in the connection's queue.
    std::optional<bool> operator()();

private:
    std::optional<bool> readState();
    bool takeQueuedNotifications();
    bool isScreenSaverNotification(unsigned char responseType) const;

    struct xcb_connection_t* m_connection = nullptr;
    unsigned int m_root = 0;
    bool m_hasDpms = false;
    bool m_hasScreenSaver = false;
    unsigned char m_screenSaverFirstEvent = 0;
};
