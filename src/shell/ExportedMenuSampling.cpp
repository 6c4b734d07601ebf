#include "shell/ExportedMenuSampling.h"

#include "telemetry/PerformanceMonitor.h"

#include <QMenu>

ExportedMenuSampling::ExportedMenuSampling(QMenu& menu, std::function<PerformanceMonitor&()> monitor, int longestMs)
    : QObject(&menu)
    , m_monitor(std::move(monitor))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(longestMs);
    connect(&m_deadline, &QTimer::timeout, this, &ExportedMenuSampling::end);
    connect(&menu, &QMenu::aboutToShow, this, &ExportedMenuSampling::begin);
    connect(&menu, &QMenu::aboutToHide, this, &ExportedMenuSampling::end);
}

void ExportedMenuSampling::begin()
{
    // A host may announce the opening more than once; each announcement gives a full minute.
    m_deadline.start();
    m_sampling = true;
    m_monitor().start();
}

void ExportedMenuSampling::end()
{
    // Only a session of its own: a close after the deadline leaves any other sampling alone.
    if (!m_sampling)
        return;
    m_sampling = false;
    m_deadline.stop();
    m_monitor().stop();
}

#include "moc_ExportedMenuSampling.cpp"
