#pragma once

#include <QList>
#include <QString>

#include <optional>

// The texts of the tray menu's performance block, formatted with a full stop as the decimal
// separator whatever the locale.
namespace PerformanceReadout {

struct Column
{
    QString label; // upper case, as shown
    QString value;
    QString subline;
};

inline constexpr int blockWidth = 330;
QString title(); // "TAVRO PERFORMANCE"
QString infoToolTip(); // "About these numbers"

// CPU and memory always; GPU between them, only when a card reports a load.
QList<Column> columns(double cpuPercent, std::optional<double> gpuPercent, double memoryMB, int activeCores);

// One column on one line, for a menu that can only hold text: "CPU  12%  ·  1.5% of computer".
QString line(const Column& column);

// Processor cores online now, the count the explainer divides by.
int activeCores();

} // namespace PerformanceReadout
