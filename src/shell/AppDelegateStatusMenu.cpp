// The tray icon's menu.
#include "shell/AppDelegate.h"

#include "telemetry/PerformanceMonitor.h"

PerformanceMonitor& AppDelegate::perfMonitor()
{
    if (!m_perfMonitor)
        m_perfMonitor = std::make_unique<PerformanceMonitor>();
    return *m_perfMonitor;
}

void AppDelegate::menuBarClicked()
{
}
