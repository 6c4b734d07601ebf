#pragma once

#include "platform/system/LoginItemService.h"

#include <QStringList>

// A login-item service that records its calls ("register", "unregister") and fails on demand.
class FakeLoginItemService : public LoginItemService
{
public:
    Status currentStatus = Status::notRegistered;
    // When set, the next register or unregister throws this message and leaves the status alone.
    QString registerFailure;
    QString unregisterFailure;
    QStringList calls;

    void registerItem() override
    {
        calls.append(QStringLiteral("register"));
        if (!registerFailure.isEmpty())
            throw Error(registerFailure);
        currentStatus = Status::enabled;
    }

    void unregisterItem() override
    {
        calls.append(QStringLiteral("unregister"));
        if (!unregisterFailure.isEmpty())
            throw Error(unregisterFailure);
        currentStatus = Status::notRegistered;
    }

    Status status() const override { return currentStatus; }
};
