/*
 * Gives each render a thread and a stop flag, both held in a Render in m_renders until the thread
 * is joined. The job's outcome returns through a future, while the thread's end is handled apart
 * from it by reap(). stopAndJoin() sets the flags, and a job sees its own through currentStop when
 * it calls throwIfStopRequested(), so a job that never asks runs to its end.
 */
#include "editor/RenderThreads.h"

#include "editor/RenderError.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <exception>

namespace {

// The stop flag of the render running on this thread.
thread_local const std::atomic_bool* currentStop = nullptr;

} // namespace

struct RenderThreads::Render
{
    std::atomic_bool stop{false};
    std::unique_ptr<QThread> thread;
};

RenderThreads& RenderThreads::shared()
{
    // Allocated once and never deleted, so its destructor does not run at exit; stopping at quit
    // rests on m_joinAtQuit.
    static auto* const threads = new RenderThreads;
    return *threads;
}

RenderThreads::RenderThreads(QObject* parent)
    : QObject(parent)
    , m_joinAtQuit(QStringLiteral("RenderThreads"), [this](QDeadlineTimer deadline) { return stopAndJoin(deadline); })
{
}

RenderThreads::~RenderThreads()
{
    stopAndJoin(QDeadlineTimer::Forever);
}

QCoro::Task<void> RenderThreads::run(QString label, std::function<void()> job)
{
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> outcome = promise->future();
    promise->start();
    auto render = std::make_unique<Render>();
    // The thread keeps a bare pointer to the flag. It stays valid because a Render is erased only
    // after its thread has been waited for.
    const std::atomic_bool* stop = &render->stop;
    render->thread.reset(QThread::create([promise, stop, job = std::move(job)] {
        currentStop = stop;
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        currentStop = nullptr;
        promise->addResult(error);
        promise->finish();
    }));
    render->thread->setObjectName(label);
    const Render* started = render.get();
    // Queued, so reap() runs from this object's event loop, after the push_back below, even when
    // the job ends at once. `started` is only compared there, never dereferenced, as stopAndJoin()
    // may have erased the Render first.
    connect(render->thread.get(), &QThread::finished, this, [this, started] { reap(started); }, Qt::QueuedConnection);
    render->thread->start();
    {
        const QMutexLocker locker(&m_mutex);
        m_renders.push_back(std::move(render));
    }

    if (const std::exception_ptr error = co_await outcome)
        std::rethrow_exception(error);
}

void RenderThreads::reap(const Render* finished)
{
    const QMutexLocker locker(&m_mutex);
    for (auto render = m_renders.begin(); render != m_renders.end(); ++render) {
        if (render->get() == finished) {
            (*render)->thread->wait();
            m_renders.erase(render);
            return;
        }
    }
}

bool RenderThreads::stopAndJoin(QDeadlineTimer deadline)
{
    const QMutexLocker locker(&m_mutex);
    // All flags are set before the first wait, so the renders wind down side by side and share one
    // deadline.
    for (const std::unique_ptr<Render>& render : m_renders)
        render->stop = true;
    for (auto render = m_renders.begin(); render != m_renders.end();) {
        // On a timeout this Render and those after it stay in the list, since their threads may
        // still be using their flags.
        if (!(*render)->thread->wait(deadline))
            return false;
        render = m_renders.erase(render);
    }
    return true;
}

int RenderThreads::running() const
{
    const QMutexLocker locker(&m_mutex);
    return int(m_renders.size());
}

bool RenderThreads::stopRequested()
{
    return currentStop && currentStop->load();
}

void RenderThreads::throwIfStopRequested()
{
    if (stopRequested())
        throw RenderFailure::stopped();
}

#include "moc_RenderThreads.cpp"
