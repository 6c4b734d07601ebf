#pragma once

// Whether a tray host on the session bus draws StatusNotifierItems. Such a host shows the menu the
// application exports (it has no room for widgets) rather than asking the application to show one.
namespace StatusNotifierHost {

bool isRegistered();

} // namespace StatusNotifierHost
