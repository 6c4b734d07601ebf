#pragma once

#include <QWidget>

#include <functional>

class PerformanceMonitor;
class QLabel;

// The tray menu's performance block: its title, the information button and the figures the monitor
// measures while the menu is open. Before the first sample the figures are blank, never made up.
class PerformanceBlockWidget : public QWidget
{
    Q_OBJECT

public:
    PerformanceBlockWidget(PerformanceMonitor& monitor, std::function<void()> onInfo, QWidget* parent = nullptr);

private:
    void refresh();

    PerformanceMonitor& m_monitor;
    QList<QLabel*> m_columns;
    bool m_sampled = false;
};
