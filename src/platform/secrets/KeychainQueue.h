#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <utility>

class QThreadPool;

// KeychainHelper's calls, one at a time and in the order given, on a worker thread of their own.
// A Secret Service that is slow to answer (a stale daemon, an activation that times out) then only
// delays the awaiting coroutine, never the GUI thread.
class KeychainQueue
{
public:
    KeychainQueue() = delete;

    struct Reading
    {
        // The items found; keys without an item are absent.
        QHash<QString, QString> values;
        // Why the keyring could not be read, when it could not.
        std::optional<QString> failure;
    };

    // Reads the items; stops at the first refusal of the keyring.
    static QCoro::Task<Reading> read(QStringList keys);
    // Stores the items in order and stops at the first one the keyring refuses: the refusal's
    // text, or nothing when every item was stored.
    static QCoro::Task<std::optional<QString>> write(QList<std::pair<QString, QString>> items);
    // Removes the items; refusals are logged only.
    static QCoro::Task<void> remove(QStringList keys);

    // Waits up to msecs for every call queued so far; false when some are still running.
    static bool waitForDone(int msecs);

private:
    static QThreadPool& worker();
};
