/*
 * Builds the application's folder paths from the standard locations and checks whether files lie
 * within given folders. Asking for a folder also creates it, so callers can write there without a
 * step of their own.
 */
#include "platform/core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

namespace {

const QString folderName = QStringLiteral("tavro");

QString ensured(const QString& path)
{
    // Succeeds for an existing folder; a failure is not reported, and the path is returned
    // regardless.
    QDir().mkpath(path);
    return path;
}

QString under(QStandardPaths::StandardLocation location)
{
    return ensured(QStandardPaths::writableLocation(location) + QLatin1Char('/') + folderName);
}

} // namespace

QString appSupportDirectory()
{
    return under(QStandardPaths::GenericDataLocation);
}

QString subdirectory(const QString& name)
{
    return ensured(appSupportDirectory() + QLatin1Char('/') + name);
}

QString cacheDirectory()
{
    return under(QStandardPaths::GenericCacheLocation);
}

QString cacheSubdirectory(const QString& name)
{
    return ensured(cacheDirectory() + QLatin1Char('/') + name);
}

QString userDefaultsFile()
{
    return under(QStandardPaths::GenericConfigLocation) + QStringLiteral("/defaults.ini");
}

bool isInsideFolders(const QString& path, const QStringList& folders)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty for a file that does not exist, which therefore counts as
    // outside.
    if (canonical.isEmpty())
        return false;
    for (const QString& folder : folders) {
        const QString prefix = QFileInfo(folder).canonicalFilePath();
        // A missing folder has an empty prefix, and the added "/" would then match every absolute
        // path.
        if (!prefix.isEmpty() && canonical.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isInsideOwnFolders(const QString& path)
{
    return isInsideFolders(path, {appSupportDirectory(), cacheDirectory()});
}

} // namespace AppPaths
