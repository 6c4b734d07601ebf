#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Raised when the secret store cannot be reached, is locked or refuses a call.
class SecretStoreError : public Error
{
public:
    using Error::Error;
};

// A store of small secrets, each addressed by a service and an account name.
// Every call is synchronous and throws SecretStoreError on failure.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret's bytes, or nothing when no item exists.
    virtual std::optional<QByteArray> lookup(const QString& service, const QString& account) = 0;
    // Replaces the item in one step: when it fails, the previous value is still there.
    virtual void store(const QString& service, const QString& account, const QByteArray& value) = 0;
    // Removes the item; a missing item is not an error.
    virtual void clear(const QString& service, const QString& account) = 0;
};
