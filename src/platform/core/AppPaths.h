#pragma once

#include <QString>

// Where the application keeps its files, in lower-case "tavro" folders as Linux programs do:
// what the user made or chose under the XDG data folder, what can be fetched or made again
// under the XDG cache folder, settings under the XDG config folder.
namespace AppPaths {

// $XDG_DATA_HOME/tavro; created on first use.
QString appSupportDirectory();

// A folder below appSupportDirectory(), created on first use ("user-videos", "edits", …).
QString subdirectory(const QString& name);

// $XDG_CACHE_HOME/tavro; created on first use.
QString cacheDirectory();

// A folder below cacheDirectory(), created on first use ("cache", "tmp", "heroStills", …).
QString cacheSubdirectory(const QString& name);

// The file behind UserDefaults::standard(), under the XDG config folder.
QString userDefaultsFile();

} // namespace AppPaths
