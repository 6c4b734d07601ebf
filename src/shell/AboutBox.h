#pragma once

class QMessageBox;

// The small About dialog: the application's name, what it does and its web site. One at a time; a
// second request brings the open one forward.
namespace AboutBox {

inline constexpr const char* tagline = "4K live wallpapers for your desktop.";

QMessageBox& show();

} // namespace AboutBox
