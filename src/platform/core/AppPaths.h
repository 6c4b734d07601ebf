#pragma once

#include <QString>

// Where the application keeps its files: the folder "TAVRO" under the XDG data folder.
namespace AppPaths {

// $XDG_DATA_HOME/TAVRO; created on first use.
QString appSupportDirectory();

// A folder below appSupportDirectory(), created on first use ("cache", "heroStills", …).
QString subdirectory(const QString& name);

// The file behind UserDefaults::standard(), under the XDG config folder.
QString userDefaultsFile();

} // namespace AppPaths
