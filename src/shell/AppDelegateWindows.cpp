// The settings window and whether the application's windows show in the taskbar.
#include "shell/AppDelegate.h"

#include <QWindow>

void AppDelegate::applyDockIconPreference()
{
}

void AppDelegate::closeSettingsWindow()
{
    if (m_settingsWindow)
        m_settingsWindow->close();
}
