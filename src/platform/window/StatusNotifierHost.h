#pragma once

#include <QString>

// Whether a tray host on the session bus draws StatusNotifierItems. Such a host shows the menu the
// application exports (it has no room for widgets) rather than asking the application to show one.
namespace StatusNotifierHost {

inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool isRegistered();

} // namespace StatusNotifierHost
