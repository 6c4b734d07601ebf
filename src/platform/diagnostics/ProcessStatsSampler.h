#pragma once

#include <QString>

#include <optional>

// Reads how much of the machine this process uses, from procfs and sysfs. Every read opens and
// closes its file at once: between samples nothing stays open. The roots are settable so that
// tests read fixture trees.
class ProcessStatsSampler
{
public:
    struct ProcessUsage
    {
        double cpuSeconds = 0; // user + system time of the process so far
        double memoryBytes = 0; // resident minus shared pages: what System Monitor calls Memory
    };

    explicit ProcessStatsSampler(QString procSelfDir = QStringLiteral("/proc/self"),
                                 QString drmClassDir = QStringLiteral("/sys/class/drm"));

    // Empty when either file cannot be read or parsed.
    std::optional<ProcessUsage> readProcessUsage() const;

    // The busy percentage of the first graphics card (card0, card1, …) that reports one as a
    // whole number; empty when none does.
    std::optional<double> readGpuBusyPercent() const;

private:
    std::optional<double> readCpuSeconds() const;
    std::optional<double> readMemoryBytes() const;

    QString m_procSelfDir;
    QString m_drmClassDir;
};
