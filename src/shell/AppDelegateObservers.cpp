// The delegate's side of the engine's notifications.
#include "shell/AppDelegate.h"

void AppDelegate::observeWallpaperNotifications()
{
}

void AppDelegate::handleAutoRestoredPlayback(quint32 displayID, const QString& loopId)
{
    Q_UNUSED(displayID);
    Q_UNUSED(loopId);
}

QString AppDelegate::displayName(quint32 displayID) const
{
    Q_UNUSED(displayID);
    return QStringLiteral("Unknown");
}
