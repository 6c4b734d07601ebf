#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class PerformanceMonitor;
class QMenu;

// Runs the performance monitor while a tray host shows the exported menu: from its aboutToShow to
// its aboutToHide. Hosts that never report the close still stop it, after a minute at most.
class ExportedMenuSampling : public QObject
{
    Q_OBJECT

public:
    static constexpr int longestSessionMs = 60000;

    // A child of the menu; `monitor` is asked for the monitor at each opening.
    ExportedMenuSampling(QMenu& menu, std::function<PerformanceMonitor&()> monitor, int longestMs = longestSessionMs);

private:
    void begin();
    void end();

    std::function<PerformanceMonitor&()> m_monitor;
    QTimer m_deadline;
    bool m_sampling = false;
};
