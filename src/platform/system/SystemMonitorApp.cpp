/*
 * Searches PATH afresh on each call and starts the first hit detached, so nothing is cached and
 * the monitor can outlive this process.
 */
#include "platform/system/SystemMonitorApp.h"

#include <QProcess>
#include <QStandardPaths>

namespace SystemMonitorApp {

QString find()
{
    // The desktops' own monitors first, then the stand-alone ones.
    for (const char* program : {"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "mate-system-monitor",
                                "xfce4-taskmanager", "lxtask", "qps"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(program));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool launch()
{
    const QString program = find();
    // The empty check comes first, so no start is attempted without a program.
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

} // namespace SystemMonitorApp
