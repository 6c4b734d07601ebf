// The settings window and whether the application's windows show in the taskbar.
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "engine/WallpaperEngine.h"
#include "modals/SettingsViewModel.h"
#include "modals/UpdateChecker.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/UserDefaults.h"
#include "platform/window/TaskbarPresence.h"
#include "shell/SettingsWindow.h"

#include <QWindow>

namespace {

const QUrl settingsView(QStringLiteral("qrc:/qt/qml/Tavro/Modals/SettingsView.qml"));

} // namespace

void AppDelegate::applyDockIconPreference()
{
    TaskbarPresence::shared().setHidden(UserDefaults::standard().boolValue(QStringLiteral("hideDockIcon")));
    emit AppNotifications::shared().tavroActivationPolicyChanged();
}

void AppDelegate::showSettingsWindow()
{
    if (m_settingsHost) {
        m_settingsHost->present();
        return;
    }
    // The switches are read once, when the window is first made: the view keeps its state from one
    // opening to the next.
    SettingsViewModel::Dependencies deps =
        SettingsViewModel::applicationDependencies(m_deps.auth(), m_engine.get(), UpdateChecker::shared());
    if (m_deps.defaults)
        deps.defaults = m_deps.defaults;
    deps.applyDockIconPreference = &AppDelegate::applyDockIconPreference;
    deps.activateWindow = [this] {
        if (m_settingsHost)
            m_settingsHost->present();
    };
    deps.close = [this] { closeSettingsWindow(); };
    m_settingsModel = std::make_unique<SettingsViewModel>(std::move(deps));
    m_settingsModel->followAccount(m_deps.auth());

    m_settingsHost = std::make_unique<SettingsWindow>(
        settingsView, QVariantMap{{QStringLiteral("model"), QVariant::fromValue(m_settingsModel.get())}});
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
