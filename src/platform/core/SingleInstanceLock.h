#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps a second copy of the application from running for the same user: a lock file in the
// user's runtime folder, held for the life of the process and released by the system when the
// process ends, however it ends.
class SingleInstanceLock
{
public:
    // "<runtime folder>/<name>.lock"; the runtime folder is $XDG_RUNTIME_DIR.
    explicit SingleInstanceLock(const QString& name);

    // True when this process now holds the lock; false when another running process does.
    bool tryLock();
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
