#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <QPair>

// An in-memory secret store that can be told to fail, standing in for the Secret Service.
class MemorySecretStore final : public SecretStore
{
public:
    bool failLookups = false;
    bool failStores = false;
    bool failClears = false;

    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        if (failLookups)
            throw SecretStoreError(QStringLiteral("lookup refused"));
        const auto found = items.constFind({ service, account });
        if (found == items.cend())
            return std::nullopt;
        return *found;
    }

    void store(const QString& service, const QString& account, const QByteArray& value) override
    {
        if (failStores)
            throw SecretStoreError(QStringLiteral("store refused"));
        items.insert({ service, account }, value);
    }

    void clear(const QString& service, const QString& account) override
    {
        if (failClears)
            throw SecretStoreError(QStringLiteral("delete refused"));
        items.remove({ service, account });
    }

    QHash<QPair<QString, QString>, QByteArray> items;
};
