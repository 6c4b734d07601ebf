#pragma once

#include <QString>

// Keeps a second copy of the application from running for the same user: an flock(2) on a file
// in the user's runtime folder, held for the life of the process. The kernel releases it when the
// process ends, however it ends, so no leftover file (empty, damaged, naming a dead process) can
// keep the application from starting; the pid written into the file is only informative.
class SingleInstanceLock
{
public:
    // "<runtime folder>/<name>.lock"; the runtime folder is $XDG_RUNTIME_DIR.
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();

    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock; false when another running process does.
    bool tryLock();
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
};
