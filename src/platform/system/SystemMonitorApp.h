#pragma once

#include <QString>

// The desktop's system monitor, found on PATH.
namespace SystemMonitorApp {

// The first known system monitor program on PATH; empty when there is none.
QString find();
// Starts it on its own; false when there is none or it did not start.
bool launch();

} // namespace SystemMonitorApp
