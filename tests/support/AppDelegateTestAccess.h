#pragma once

#include "shell/AppDelegate.h"

#include <QTimer>

// Puts a delegate under test together from the test's own engine and catalog, without running the
// launch, and reaches what the delegate keeps to itself.
struct AppDelegateTestAccess
{
    // The delegate owns the engine from now on, as it owns the one it makes at launch.
    static void adopt(AppDelegate& delegate, std::unique_ptr<WallpaperEngine> engine, LoopCatalog* catalog)
    {
        delegate.m_engine = std::move(engine);
        delegate.m_catalog = catalog;
    }
    static void observeWallpaperNotifications(AppDelegate& delegate) { delegate.observeWallpaperNotifications(); }
    static void openSession(AppDelegate& delegate, quint32 displayID, const AppDelegate::LoopPlaySession& session)
    {
        delegate.m_loopSessions.insert(displayID, session);
    }
    static QTimer* variantRefetchWork(AppDelegate& delegate) { return delegate.m_variantRefetchWork.get(); }
    static QTimer* wallpaperSyncTimer(AppDelegate& delegate) { return delegate.m_wallpaperSyncTimer.get(); }
    static std::optional<QString> primaryLoopId(const AppDelegate& delegate) { return delegate.primaryLoopId(); }
    static void logDisplayProfile(AppDelegate& delegate) { delegate.logDisplayProfile(); }
};
