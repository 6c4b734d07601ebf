#include "shell/PerformanceFigures.h"

#include "engine/WallpaperEngine.h"
#include "telemetry/PerformanceMonitor.h"

PerformanceFigures::PerformanceFigures(PerformanceMonitor& monitor, WallpaperEngine* engine,
                                       std::function<int()> activeCores, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_activeCores(std::move(activeCores))
    , m_measured(monitor.isStarted())
{
    // Memory is assigned exactly when the process could be read; the graphics load can come alone.
    connect(&monitor, &PerformanceMonitor::memoryMBChanged, this, [this] {
        m_measured = true;
        refresh();
    });
    connect(&monitor, &PerformanceMonitor::cpuPercentChanged, this, &PerformanceFigures::refresh);
    connect(&monitor, &PerformanceMonitor::gpuPercentChanged, this, &PerformanceFigures::refresh);
    if (engine) {
        // Nothing of the engine is shown; any change it publishes redraws the block all the same.
        for (auto signal : { &WallpaperEngine::connectedDisplaysChanged, &WallpaperEngine::frozenDisplaysChanged,
                             &WallpaperEngine::renderingDisplaysChanged, &WallpaperEngine::loopIdsPerDisplayChanged })
            connect(engine, signal, this, &PerformanceFigures::refresh);
    }
    refresh();
}

void PerformanceFigures::refresh()
{
    m_columns = m_measured ? PerformanceReadout::columns(m_monitor.cpuPercent(), m_monitor.gpuPercent(),
                                                         m_monitor.memoryMB(), m_activeCores())
                           : QList<PerformanceReadout::Column> {};
    emit changed();
}

#include "moc_PerformanceFigures.cpp"
