#pragma once

#include <QString>
#include <QStringList>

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

// Whether the existing file at `path` lies inside one of `folders`, symbolic links resolved on
// both sides, so that neither "tavro-other" beside "tavro" nor a link out of a folder passes.
bool isInsideFolders(const QString& path, const QStringList& folders);

// Whether the existing file at `path` lies inside the application's own data or cache folder.
bool isInsideOwnFolders(const QString& path);

} // namespace AppPaths
