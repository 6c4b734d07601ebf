#pragma once

#include "shell/StatusMenuModel.h"

#include <functional>

class PerformanceMonitor;
class QMenu;

// Fills a QMenu with the tray menu's entries. Shown by the application itself, the header and the
// performance block are widgets; for a tray host that draws an exported menu, which carries no
// widgets, they become plain text items.
namespace StatusMenuBuilder {

struct Handlers
{
    std::function<void(const StatusMenuModel::Entry&)> triggered;
    std::function<void()> performanceInfo;
    PerformanceMonitor* monitor = nullptr; // required with widgets
};

enum class Form { widgets, exported };

void fill(QMenu& menu, const QList<StatusMenuModel::Entry>& entries, const Handlers& handlers, Form form);

} // namespace StatusMenuBuilder
