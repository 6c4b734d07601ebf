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
    // The tray icon as launch installs it, its activations reaching the delegate.
    static void installStatusItem(AppDelegate& delegate)
    {
        delegate.m_statusItem = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap(32, 32)));
        QObject::connect(delegate.m_statusItem.get(), &QSystemTrayIcon::activated, &delegate,
                         [&delegate](QSystemTrayIcon::ActivationReason reason) { delegate.statusItemActivated(reason); });
        delegate.exportStatusMenu();
        delegate.m_statusItem->show();
    }
};
