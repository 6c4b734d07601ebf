/*
 * Runs a job on a new thread and carries its outcome back through a future that the calling
 * coroutine awaits. The thread object deletes itself after finishing; nothing here joins it or
 * asks it to stop.
 */
#include "editor/RenderThread.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>

namespace RenderThread {

QCoro::Task<void> run(QString label, std::function<void()> job)
{
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> outcome = promise->future();
    promise->start();
    QThread* thread = QThread::create([promise, job = std::move(job)] {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // A null pointer is the result of a successful job, so the awaiting side rethrows only
        // when something was caught.
        promise->addResult(error);
        promise->finish();
    });
    thread->setObjectName(label);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

    if (const std::exception_ptr error = co_await outcome)
        std::rethrow_exception(error);
}

} // namespace RenderThread
