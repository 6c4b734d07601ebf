// The debounced push of the main display's wallpaper to the user's cloud document, and the
// current-loop file.
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "catalog/LoopCatalog.h"
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/display/ScreenSource.h"
#include "shell/WallpaperSyncPair.h"

#include <QDir>
#include <QTimer>

void AppDelegate::scheduleWallpaperSync()
{
    if (!m_wallpaperSyncTimer) {
        m_wallpaperSyncTimer = std::make_unique<QTimer>();
        m_wallpaperSyncTimer->setSingleShot(true);
        m_wallpaperSyncTimer->setTimerType(Qt::PreciseTimer); // never before the 2 s are up
        // The push runs on a later turn, never inside whatever made the request.
        connect(m_wallpaperSyncTimer.get(), &QTimer::timeout, this, &AppDelegate::pushWallpaperSync, Qt::QueuedConnection);
    }
    // Every request pushes the deadline back.
    m_wallpaperSyncTimer->start(m_deps.wallpaperSyncDelay);
}

void AppDelegate::pushWallpaperSync()
{
    // Without an account service nobody is signed in.
    if (!m_engine || !m_deps.screens || !m_deps.auth || !m_deps.auth().isSignedIn())
        return;
    const quint32 mainDisplayId = m_deps.screens->mainDisplayId();
    if (mainDisplayId == 0)
        return;

    WallpaperSyncPair::MainDisplay display;
    const auto playing = m_engine->loopIdsPerDisplay().constFind(mainDisplayId);
    if (playing != m_engine->loopIdsPerDisplay().cend())
        display.playingLoopId = *playing;
    display.playsSavedVersion = m_deps.editIdOnDisplay && m_deps.editIdOnDisplay(mainDisplayId).has_value();
    display.storedAssignment = storedAssignment(mainDisplayId);
    const WallpaperSyncPair pair = WallpaperSyncPair::describe(display, [this](const QString& loopId) -> std::optional<QString> {
        const std::optional<Loop> loop = catalogLoop(loopId);
        return loop ? std::optional<QString>(loop->title) : std::nullopt;
    });
    if (m_deps.syncCurrentWallpaper)
        m_deps.syncCurrentWallpaper(pair.loopId, pair.loopTitle);
}

QString AppDelegate::currentLoopPathFile()
{
    return QDir(AppPaths::appSupportDirectory()).filePath(QStringLiteral("current-loop-path.txt"));
}

void AppDelegate::writeCurrentLoopPath(const QUrl& fileURL)
{
    // Errors leave the old file in place; nothing else depends on it.
    const QString failure = AtomicFile::tryWrite(currentLoopPathFile(), fileURL.toLocalFile().toUtf8());
    if (!failure.isEmpty())
        Log::warning(lcShell, "AppDelegate", QStringLiteral("current loop path not written: %1").arg(failure));
}
