#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

class QThreadPool;

#include <chrono>
#include <functional>

// Lists, while it lives, one owner of worker threads with the call that stops those threads and
// waits for them. main() calls stopAndJoinAll() once the event loop has ended: a thread still
// running when `main` returns would touch objects that the process's exit destroys.
class JoinAtQuit
{
public:
    // Asks the owner's threads to stop and waits for them until the deadline; true when none is left.
    using StopAndJoin = std::function<bool(QDeadlineTimer deadline)>;

    JoinAtQuit(QString owner, StopAndJoin stopAndJoin);
    // For an owner whose threads are a pool of short jobs: waits for the pool.
    JoinAtQuit(QString owner, QThreadPool& pool);
    ~JoinAtQuit();
    JoinAtQuit(const JoinAtQuit&) = delete;
    JoinAtQuit& operator=(const JoinAtQuit&) = delete;

    // Every listed owner, the latest listed first, then Qt's shared thread pool, all within
    // `bound`. The owners whose threads still run; each of them is named in one warning line.
    static QStringList stopAndJoinAll(std::chrono::milliseconds bound);

private:
    QString m_owner;
    StopAndJoin m_stopAndJoin;
};
