#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// Whether the displays are asleep, by polling a probe: by default the X server's DPMS power level
// (where the extension exists and DPMS is enabled, any level but On is asleep) or an active
// MIT-SCREEN-SAVER. Both are server-wide, so all displays sleep and wake together.
// The constructor probes once, so areScreensAsleep() is valid at once; without an X server the
// displays are never asleep and one log line says so.
class DisplaySleepMonitor : public QObject
{
    Q_OBJECT
public:
    // Answers asleep or awake; nothing when it cannot tell (the state is then left as it was).
    using Probe = std::function<std::optional<bool>()>;

    static constexpr std::chrono::milliseconds defaultPollInterval{2000};

    // Polls the X server named by DISPLAY.
    explicit DisplaySleepMonitor(QObject* parent = nullptr);
    // Polls the given probe (tests pass a fake).
    explicit DisplaySleepMonitor(Probe probe, std::chrono::milliseconds interval = defaultPollInterval,
                                 QObject* parent = nullptr);
    ~DisplaySleepMonitor() override;

    bool areScreensAsleep() const { return m_asleep; }
    // Probes now instead of at the next tick.
    void poll();

signals:
    void screensDidSleep();
    void screensDidWake();

private:
    Probe m_probe;
    QTimer m_timer;
    bool m_asleep = false;
};

// The X11 probe behind the default monitor: its own connection to the server, DPMS then screen saver.
class X11DisplayPowerProbe
{
public:
    X11DisplayPowerProbe();
    ~X11DisplayPowerProbe();
    X11DisplayPowerProbe(const X11DisplayPowerProbe&) = delete;
    X11DisplayPowerProbe& operator=(const X11DisplayPowerProbe&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    std::optional<bool> operator()();

private:
    struct xcb_connection_t* m_connection = nullptr;
    unsigned int m_root = 0;
    bool m_hasDpms = false;
    bool m_hasScreenSaver = false;
};
