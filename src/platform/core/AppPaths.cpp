#include "platform/core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

namespace {

QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

QString appSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensured(base + QStringLiteral("/TAVRO"));
}

QString subdirectory(const QString& name)
{
    return ensured(appSupportDirectory() + QLatin1Char('/') + name);
}

QString userDefaultsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return ensured(base + QStringLiteral("/TAVRO")) + QStringLiteral("/defaults.ini");
}

} // namespace AppPaths
