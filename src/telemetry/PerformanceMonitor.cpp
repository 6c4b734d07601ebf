/*
 * Turns running totals of processor time into a load figure by comparing each sample with the one
 * before. start() takes a first sample and sets up a repeating timer, and stop() removes the timer
 * together with the remembered sample. The timer pointer doubles as the started flag.
 */
#include "telemetry/PerformanceMonitor.h"

#include <chrono>

PerformanceMonitor::Dependencies PerformanceMonitor::systemDependencies()
{
    // Both readers hold the same sampler, which lives as long as either function does.
    auto sampler = std::make_shared<ProcessStatsSampler>();
    return {
        [sampler] { return sampler->readProcessUsage(); },
        [sampler] { return sampler->readGpuBusyPercent(); },
        [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            return std::chrono::duration<double>(now).count();
        },
    };
}

PerformanceMonitor::PerformanceMonitor(QObject* parent)
    : PerformanceMonitor(systemDependencies(), parent)
{
}

PerformanceMonitor::PerformanceMonitor(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
}

void PerformanceMonitor::start()
{
    if (m_timer)
        return;
    sample();
    // The timer is a child: it fires in the menu's own event loop too, and goes with the monitor.
    m_timer = new QTimer(this);
    m_timer->setInterval(sampleIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &PerformanceMonitor::sample);
    m_timer->start();
}

void PerformanceMonitor::stop()
{
    delete m_timer;
    m_timer = nullptr;
    // Otherwise the first sample after a restart would average the load over the whole stopped
    // period.
    m_lastCpuSeconds.reset();
    m_lastSampleAt.reset();
}

void PerformanceMonitor::sample()
{
    if (const auto usage = m_dependencies.readProcessUsage()) {
        const double now = m_dependencies.nowSeconds();
        if (m_lastCpuSeconds && m_lastSampleAt) {
            const double wall = now - *m_lastSampleAt;
            if (wall > 0) {
                // For example, 0.5 more processor seconds over 1 second of wall time is 50, and 2
                // seconds over 1 is 200. The first sample after a start has no predecessor and
                // leaves the figure unchanged.
                const double percent = (usage->cpuSeconds - *m_lastCpuSeconds) / wall * 100.0;
                m_cpuPercent = percent >= 0 ? percent : 0;
                emit cpuPercentChanged();
            }
        }
        m_lastCpuSeconds = usage->cpuSeconds;
        m_lastSampleAt = now;
        m_memoryMB = usage->memoryBytes / 1048576.0;
        emit memoryMBChanged();
    }
    m_gpuPercent = m_dependencies.readGpuBusyPercent();
    emit gpuPercentChanged();
}

#include "moc_PerformanceMonitor.cpp"
