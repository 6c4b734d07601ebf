#pragma once

#include "platform/diagnostics/ProcessStatsSampler.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

// Measures, once a second and only while started, the CPU and memory this process uses and the
// graphics card's load. The tray menu starts it when it opens and stops it when it closes; while
// stopped nothing is measured and no timer runs. Every assignment notifies, equal values too.
class PerformanceMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double cpuPercent READ cpuPercent NOTIFY cpuPercentChanged FINAL)
    Q_PROPERTY(double memoryMB READ memoryMB NOTIFY memoryMBChanged FINAL)
    Q_PROPERTY(QVariant gpuPercent READ gpuPercentValue NOTIFY gpuPercentChanged FINAL)

public:
    struct Dependencies
    {
        std::function<std::optional<ProcessStatsSampler::ProcessUsage>()> readProcessUsage;
        std::function<std::optional<double>()> readGpuBusyPercent;
        std::function<double()> nowSeconds; // any clock that only moves forward
    };
    static Dependencies systemDependencies();

    static constexpr int sampleIntervalMs = 1000;

    explicit PerformanceMonitor(QObject* parent = nullptr);
    PerformanceMonitor(Dependencies dependencies, QObject* parent = nullptr);

    // One fully busy core is 100, so the figure reaches 100 × the number of cores.
    double cpuPercent() const { return m_cpuPercent; }
    // Megabytes of 1,048,576 bytes.
    double memoryMB() const { return m_memoryMB; }
    // The whole system's graphics load; empty when no card reports one.
    std::optional<double> gpuPercent() const { return m_gpuPercent; }
    QVariant gpuPercentValue() const { return m_gpuPercent ? QVariant(*m_gpuPercent) : QVariant(); }

    bool isStarted() const { return m_timer != nullptr; }

    // Samples at once, then every second; does nothing when already started.
    void start();
    // Stops sampling and forgets the previous sample; the figures keep their last values.
    void stop();

signals:
    void cpuPercentChanged();
    void memoryMBChanged();
    void gpuPercentChanged();

private:
    void sample();

    Dependencies m_dependencies;
    double m_cpuPercent = 0;
    double m_memoryMB = 0;
    std::optional<double> m_gpuPercent;
    QTimer* m_timer = nullptr;
    std::optional<double> m_lastCpuSeconds;
    std::optional<double> m_lastSampleAt;
};
