#pragma once

#include <QString>

class QMessageBox;

// The small About dialog: the application's name, its version and build, what it does and its web
// site, in the design tokens' colours, centred on the main display. One at a time; a second request
// brings the open one forward.
namespace AboutBox {

inline constexpr const char* tagline = "4K live wallpapers for your desktop.";

// "Version <version> (build <build number>)", the figures the settings window's version line uses.
QString versionText();

QMessageBox& show();

} // namespace AboutBox
