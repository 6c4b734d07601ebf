#pragma once

#include "shell/AppDelegate.h"

#include "dock/DockController.h"
#include "modals/ModalPresenter.h"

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
    // The dock and the modal presenter the tray icon's clicks reach; either may be null.
    static void adoptShell(AppDelegate& delegate, std::unique_ptr<DockController> dock,
                           std::unique_ptr<ModalPresenter> presenter)
    {
        delegate.m_dockController = std::move(dock);
        delegate.m_modalPresenter = std::move(presenter);
    }
    // What the delegate's own dock runs on, once an engine and a catalog are adopted.
    static DockController::Dependencies dockDependencies(AppDelegate& delegate) { return delegate.dockDependencies(); }
    // The tray icon as launch installs it.
    static void installStatusItem(AppDelegate& delegate) { delegate.installStatusItem(); }
    static void observeWallpaperNotifications(AppDelegate& delegate) { delegate.observeWallpaperNotifications(); }
    static void openSession(AppDelegate& delegate, quint32 displayID, const AppDelegate::LoopPlaySession& session)
    {
        delegate.m_playPaths->openSession(displayID, session);
    }
    static QTimer* variantRefetchWork(AppDelegate& delegate) { return delegate.m_variantRefetchWork.get(); }
    static QTimer* wallpaperSyncTimer(AppDelegate& delegate) { return delegate.m_playPaths->wallpaperSyncTimer(); }
    static std::optional<QString> primaryLoopId(const AppDelegate& delegate) { return delegate.primaryLoopId(); }
    static void logDisplayProfile(AppDelegate& delegate) { delegate.logDisplayProfile(); }
};
