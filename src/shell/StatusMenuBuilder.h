#pragma once

#include "shell/StatusMenuModel.h"

#include <functional>

class PerformanceMonitor;
class QMenu;
class WallpaperEngine;

// Fills a QMenu with the tray menu's entries. Shown by the application itself, the header and the
// performance block are widgets; for a tray host that draws an exported menu, which carries no
// widgets, they become plain text items, the figures refreshed with each sample.
namespace StatusMenuBuilder {

struct Handlers
{
    std::function<void(const StatusMenuModel::Entry&)> triggered;
    std::function<void()> performanceInfo;
    PerformanceMonitor* monitor = nullptr; // required with widgets; exported without one: no figures
    WallpaperEngine* engine = nullptr; // observed by the performance block
    std::function<int()> activeCores; // empty: the processor cores online
};

enum class Form { widgets, exported };

void fill(QMenu& menu, const QList<StatusMenuModel::Entry>& entries, const Handlers& handlers, Form form);

} // namespace StatusMenuBuilder
