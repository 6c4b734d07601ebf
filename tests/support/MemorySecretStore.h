#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QWaitCondition>

#include <atomic>

// An in-memory secret store that can be told to fail or to hold its answers, standing in for the
// Secret Service. KeychainQueue calls it from its worker thread; tests read `items` between calls.
class MemorySecretStore final : public SecretStore
{
public:
    std::atomic<bool> failLookups = false;
    std::atomic<bool> failStores = false;
    std::atomic<bool> failClears = false;

    // Empty, answering and failing nothing again.
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        items.clear();
        failLookups = failStores = failClears = false;
        m_held = false;
        m_released.wakeAll();
    }

    // Lookups wait until release(), as a keyring daemon that does not answer.
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        m_released.wakeAll();
    }

    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        QMutexLocker lock(&m_mutex);
        while (m_held)
            m_released.wait(&m_mutex);
        if (failLookups)
            throw SecretStoreError(QStringLiteral("lookup refused"));
        const auto found = items.constFind({ service, account });
        if (found == items.cend())
            return std::nullopt;
        return *found;
    }

    void store(const QString& service, const QString& account, const QByteArray& value) override
    {
        QMutexLocker lock(&m_mutex);
        if (failStores)
            throw SecretStoreError(QStringLiteral("store refused"));
        items.insert({ service, account }, value);
    }

    void clear(const QString& service, const QString& account) override
    {
        QMutexLocker lock(&m_mutex);
        if (failClears)
            throw SecretStoreError(QStringLiteral("delete refused"));
        items.remove({ service, account });
    }

    QHash<QPair<QString, QString>, QByteArray> items;

private:
    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_held = false;
};
