#pragma once

#include "telemetry/PerformanceReadout.h"

#include <QObject>

#include <functional>

class PerformanceMonitor;
class WallpaperEngine;

// The columns a performance block shows, refreshed whenever the monitor publishes a figure or the
// engine publishes a change. Until the monitor has measured the process since the block was made
// (or unless it is sampling already) there are no columns: the block shows no made-up figures.
class PerformanceFigures : public QObject
{
    Q_OBJECT

public:
    // `activeCores` is asked at every refresh, so a core brought on or off line counts at once.
    PerformanceFigures(PerformanceMonitor& monitor, WallpaperEngine* engine,
                       std::function<int()> activeCores = PerformanceReadout::activeCores, QObject* parent = nullptr);

    const QList<PerformanceReadout::Column>& columns() const { return m_columns; }

signals:
    void changed();

private:
    void refresh();

    PerformanceMonitor& m_monitor;
    std::function<int()> m_activeCores;
    bool m_measured = false;
    QList<PerformanceReadout::Column> m_columns;
};
