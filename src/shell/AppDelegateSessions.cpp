// Play sessions of catalog loops and their stop records.
#include "shell/AppDelegate.h"

void AppDelegate::recordPlayStop(quint32 displayID, const QString& reason)
{
    Q_UNUSED(displayID);
    Q_UNUSED(reason);
}
