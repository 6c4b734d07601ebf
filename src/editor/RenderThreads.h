#pragma once

#include "platform/core/JoinAtQuit.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>

// Runs each render on a thread of its own and owns those threads. At quit every render under way
// is asked to stop at its next frame and its thread joined before `main` returns (JoinAtQuit).
// Main thread, except stopRequested() and throwIfStopRequested(), which a render calls on its own.
class RenderThreads : public QObject
{
    Q_OBJECT
public:
    // The owner of the application's renders.
    static RenderThreads& shared();

    explicit RenderThreads(QObject* parent = nullptr);
    // Stops and joins whatever still runs.
    ~RenderThreads() override;

    // Runs `job` on a thread named `label` and resumes the caller on its own thread when the job
    // has ended; an exception thrown by the job is rethrown to the caller. Everything the job
    // calls (progress included) has happened before the caller resumes.
    QCoro::Task<void> run(QString label, std::function<void()> job);

    // Asks every render to stop and waits for their threads until the deadline; true when none
    // is left. A render stopped this way throws RenderFailure::stopped() to its caller.
    bool stopAndJoin(QDeadlineTimer deadline);
    int running() const;

    // On a render's thread: whether its owner asked it to stop; false on any other thread.
    static bool stopRequested();
    // Throws RenderFailure::stopped() when stopRequested(); renders call it between frames.
    static void throwIfStopRequested();

private:
    struct Render;

    void reap(const Render* finished);

    mutable QMutex m_mutex;
    std::list<std::unique_ptr<Render>> m_renders;
    JoinAtQuit m_joinAtQuit;
};
