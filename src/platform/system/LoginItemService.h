#pragma once

#include "platform/core/Error.h"

// Whether the application starts when the user logs in to the desktop. Register and unregister
// act at once and throw LoginItemService::Error with a message for the user when they fail.
class LoginItemService
{
public:
    enum class Status {
        notRegistered,
        enabled,
    };

    class Error : public ::Error
    {
    public:
        using ::Error::Error;
    };

    virtual ~LoginItemService() = default;

    virtual void registerItem() = 0;
    // Succeeds when nothing is registered.
    virtual void unregisterItem() = 0;
    virtual Status status() const = 0;
};
