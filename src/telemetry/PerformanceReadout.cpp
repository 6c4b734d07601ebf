/*
 * Builds the performance texts from plain numbers passed in by the caller; only activeCores() asks
 * the system for anything. columns() makes the cells and line() flattens one of them to a single
 * text.
 */
#include "telemetry/PerformanceReadout.h"

#include <unistd.h>


namespace PerformanceReadout {

namespace {

// QString::asprintf formats like printf in the C locale, whatever QLocale or setlocale say.
QString format(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

} // namespace

QString title()
{
    return QStringLiteral("TAVRO Performance").toUpper();
}

QString infoToolTip()
{
    return QStringLiteral("About these numbers");
}

QList<Column> columns(double cpuPercent, std::optional<double> gpuPercent, double memoryMB, int activeCores)
{
    // At 100 percent on 8 cores the share is 12.5; the lower bound of 1 prevents a division by
    // zero.
    const double shareOfComputer = cpuPercent / std::max(activeCores, 1);
    QList<Column> result;
    result.append({ QStringLiteral("CPU"), format("%.0f%%", cpuPercent), format("%.1f%% of computer", shareOfComputer) });
    if (gpuPercent)
        result.append({ QStringLiteral("GPU"), format("%.0f%%", *gpuPercent), QStringLiteral("system-wide") });
    result.append({ QStringLiteral("Memory").toUpper(), format("%.2f GB", memoryMB / 1024.0), QStringLiteral("TAVRO Usage") });
    return result;
}

QString line(const Column& column)
{
    return column.label + QStringLiteral("  ") + column.value + QStringLiteral("  \u00b7  ") + column.subline;
}

int activeCores()
{
    // sysconf() returns -1 on failure, in which case one core is assumed.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? int(cores) : 1;
}

} // namespace PerformanceReadout
