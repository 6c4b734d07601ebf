/*
 * Runs keyring calls as jobs on a one-thread pool and lets coroutines await their futures. Each
 * job catches SecretStoreError itself, or calls a helper that does, and hands the refusal back as
 * text or leaves it to the log.
 */
#include "platform/secrets/KeychainQueue.h"

#include "platform/core/JoinAtQuit.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/SecretStore.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

QThreadPool& KeychainQueue::worker()
{
    // Never destroyed: a call stuck in an unanswering keyring must not hold up quitting. It is
    // waited for at quit only as long as JoinAtQuit allows.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        // One thread is what keeps the order: a read queued after a write starts only when that
        // write has finished.
        threads->setMaxThreadCount(1);
        threads->setObjectName(QStringLiteral("keychain"));
        new JoinAtQuit(QStringLiteral("KeychainQueue"), *threads);
        return threads;
    }();
    return *pool;
}

QCoro::Task<KeychainQueue::Reading> KeychainQueue::read(QStringList keys)
{
    // Named, not temporaries of the co_await expression: GCC 12 mishandles those.
    QFuture<Reading> pending = QtConcurrent::run(&worker(), [keys] {
        // Values found before a refusal stay in the result beside the failure. With three keys and
        // a refusal at the second, the first value is returned and the third is not tried, so
        // check `failure` before taking an absent key as a missing item.
        Reading reading;
        try {
            for (const QString& key : keys) {
                if (const std::optional<QString> value = KeychainHelper::readOrThrow(key))
                    reading.values.insert(key, *value);
            }
        } catch (const SecretStoreError& error) {
            reading.failure = error.message();
        }
        return reading;
    });
    co_return co_await pending;
}

QCoro::Task<std::optional<QString>> KeychainQueue::write(QList<std::pair<QString, QString>> items)
{
    QFuture<std::optional<QString>> writing = QtConcurrent::run(&worker(), [items]() -> std::optional<QString> {
        for (const auto& [key, value] : items) {
            try {
                KeychainHelper::writeOrThrow(key, value);
            } catch (const SecretStoreError& error) {
                // Items stored before the refused one are not rolled back.
                return error.message();
            }
        }
        return std::nullopt;
    });
    co_return co_await writing;
}

QCoro::Task<void> KeychainQueue::remove(QStringList keys)
{
    QFuture<void> removing = QtConcurrent::run(&worker(), [keys] {
        for (const QString& key : keys)
            KeychainHelper::remove(key);
    });
    co_await removing;
}

bool KeychainQueue::waitForDone(int msecs)
{
    return worker().waitForDone(msecs);
}
