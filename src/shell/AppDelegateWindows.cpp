// The settings window and whether the application's windows show in the taskbar.
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/UserDefaults.h"
#include "platform/window/TaskbarPresence.h"
#include "shell/SettingsInputs.h"
#include "shell/SettingsWindow.h"

#include <QWindow>

namespace {

// Until the settings view exists, a stand-in takes its inputs.
const QUrl settingsView(QStringLiteral("qrc:/qt/qml/Tavro/SettingsStandIn.qml"));

} // namespace

void AppDelegate::applyDockIconPreference()
{
    TaskbarPresence::shared().setHidden(UserDefaults::standard().boolForKey(QStringLiteral("hideDockIcon")));
    emit AppNotifications::shared().tavroActivationPolicyChanged();
}

void AppDelegate::showSettingsWindow()
{
    if (m_settingsHost) {
        m_settingsHost->present();
        return;
    }
    // The switches are read once: the view keeps its state from one opening to the next.
    const UserDefaults& defaults = m_deps.defaults ? *m_deps.defaults : UserDefaults::standard();
    m_settingsInputs = std::make_unique<SettingsInputs>(&m_deps.auth(), m_engine.get());
    m_settingsInputs->launchAtLogin = false;
    m_settingsInputs->pauseOnBattery = defaults.boolForKey(QStringLiteral("pauseOnBattery"));
    m_settingsInputs->frameRateCap30 = defaults.boolForKey(QStringLiteral("frameRateCap30"));
    m_settingsInputs->hideDockIcon = defaults.boolForKey(QStringLiteral("hideDockIcon"));
    connect(m_settingsInputs.get(), &SettingsInputs::closeRequested, this, &AppDelegate::closeSettingsWindow);

    m_settingsHost = std::make_unique<SettingsWindow>(
        settingsView, QVariantMap{{QStringLiteral("inputs"), QVariant::fromValue(m_settingsInputs.get())}});
    m_settingsWindow = m_settingsHost.get();
    m_settingsHost->present();
}

QWindow* AppDelegate::settingsWindow() const
{
    return m_settingsWindow;
}

void AppDelegate::closeSettingsWindow()
{
    // Hiding the application after the close has no counterpart here: the window manager gives the
    // focus back to the window that had it before.
    if (m_settingsWindow)
        m_settingsWindow->close();
}
