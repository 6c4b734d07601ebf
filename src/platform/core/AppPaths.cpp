#include "platform/core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

namespace {

const QString folderName = QStringLiteral("tavro");

QString ensured(const QString& path)
{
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

} // namespace AppPaths
