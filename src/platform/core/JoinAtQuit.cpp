#include "platform/core/JoinAtQuit.h"

#include "platform/core/Log.h"

#include <QMutex>
#include <QThreadPool>

#include <vector>

namespace {

// Owners are listed and unlisted from any thread. The list and its mutex are never destroyed:
// owners with static storage unlist themselves after `main` returns.
QMutex& listGuard()
{
    static auto* const mutex = new QMutex;
    return *mutex;
}

std::vector<JoinAtQuit*>& owners()
{
    static auto* const listed = new std::vector<JoinAtQuit*>;
    return *listed;
}

} // namespace

JoinAtQuit::JoinAtQuit(QString owner, StopAndJoin stopAndJoin)
    : m_owner(std::move(owner))
    , m_stopAndJoin(std::move(stopAndJoin))
{
    const QMutexLocker locker(&listGuard());
    owners().push_back(this);
}

JoinAtQuit::JoinAtQuit(QString owner, QThreadPool& pool)
    : JoinAtQuit(std::move(owner), [&pool](QDeadlineTimer deadline) { return pool.waitForDone(int(deadline.remainingTime())); })
{
}

JoinAtQuit::~JoinAtQuit()
{
    const QMutexLocker locker(&listGuard());
    std::erase(owners(), this);
}

QStringList JoinAtQuit::stopAndJoinAll(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    std::vector<std::pair<QString, StopAndJoin>> listed;
    {
        const QMutexLocker locker(&listGuard());
        for (auto owner = owners().rbegin(); owner != owners().rend(); ++owner)
            listed.emplace_back((*owner)->m_owner, (*owner)->m_stopAndJoin);
    }
    QStringList running;
    for (const auto& [owner, stopAndJoin] : listed) {
        if (!stopAndJoin(deadline))
            running.append(owner);
    }
    // Mostly short jobs (a decode, a player's teardown); waited for like the rest.
    if (!QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime())))
        running.append(QStringLiteral("shared thread pool"));
    for (const QString& owner : std::as_const(running))
        Log::warning(lcSystem, "JoinAtQuit", QStringLiteral("%1: threads still running at quit").arg(owner));
    return running;
}
