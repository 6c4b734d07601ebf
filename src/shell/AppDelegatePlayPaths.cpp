// The play and stop paths of the delegate, and the restores and replays that go through them.
#include "shell/AppDelegate.h"

void AppDelegate::stopLoop(const QString& reason)
{
    Q_UNUSED(reason);
}

void AppDelegate::restoreLastLoop()
{
}

QCoro::Task<> AppDelegate::replayAfterUnfreeze(quint32 displayID)
{
    Q_UNUSED(displayID);
    co_return;
}

void AppDelegate::refetchVariantsIfNeeded()
{
}
