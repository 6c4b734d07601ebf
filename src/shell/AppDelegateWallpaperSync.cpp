// The debounced push of the main display's wallpaper to the user's cloud document, and the
// current-loop file.
#include "shell/AppDelegate.h"

#include "platform/core/AppPaths.h"

#include <QDir>

void AppDelegate::scheduleWallpaperSync()
{
}

void AppDelegate::pushWallpaperSync()
{
}

QString AppDelegate::currentLoopPathFile()
{
    return QDir(AppPaths::appSupportDirectory()).filePath(QStringLiteral("current-loop-path.txt"));
}

void AppDelegate::writeCurrentLoopPath(const QUrl& fileURL)
{
    Q_UNUSED(fileURL);
}
