#include "shell/AppDelegate.h"

#include "dock/DockController.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPresenter.h"
#include "shell/SettingsInputs.h"
#include "shell/SettingsWindow.h"
#include "shell/SignInFollower.h"
#include "telemetry/PerformanceMonitor.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

AppDelegate* processDelegate = nullptr;

} // namespace

AppDelegate* AppDelegate::shared()
{
    return processDelegate;
}

AppDelegate::Dependencies AppDelegate::production()
{
    return {};
}

AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    processDelegate = this;
}

AppDelegate::~AppDelegate()
{
    if (processDelegate == this)
        processDelegate = nullptr;
}

void AppDelegate::applicationDidFinishLaunching()
{
}

void AppDelegate::applicationWillTerminate()
{
}

void AppDelegate::clearFreezeForExplicitPlayback()
{
    if (m_engine)
        m_engine->clearFreezeForExplicitPlayback();
}

void AppDelegate::installHttpCache() {}
void AppDelegate::configureBackend() {}
void AppDelegate::logDisplayProfile() {}
void AppDelegate::updateAnalyticsUserProperties() {}
void AppDelegate::wireCrashReporting() {}
void AppDelegate::startScreenCaptureObserver() {}
void AppDelegate::installStatusItem() {}
void AppDelegate::scheduleUpdateChecks() {}
