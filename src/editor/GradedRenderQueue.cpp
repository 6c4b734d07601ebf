#include "editor/GradedRenderQueue.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <coroutine>

struct GradedRenderQueue::Waiter
{
    Urgency urgency = Urgency::background;
    bool admitted = false;
    std::coroutine_handle<> handle;
};

// Suspends the render until release() admits its waiter.
struct GradedRenderQueue::Admission
{
    std::shared_ptr<Waiter> waiter;

    bool await_ready() const noexcept { return waiter->admitted; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const noexcept {}
};

GradedRenderQueue::Slot::Slot(GradedRenderQueue* queue)
    : m_queue(queue)
{
}

GradedRenderQueue::Slot::Slot(Slot&& other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr))
{
}

GradedRenderQueue::Slot::~Slot()
{
    if (m_queue)
        m_queue->release();
}

GradedRenderQueue::GradedRenderQueue(QObject* parent)
    : QObject(parent)
{
}

GradedRenderQueue::~GradedRenderQueue() = default;

QCoro::Task<GradedRenderQueue::Slot> GradedRenderQueue::acquire(Urgency urgency)
{
    if (!m_busy) {
        m_busy = true;
        co_return Slot(this);
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->urgency = urgency;
    // Urgent waiters go behind earlier urgent ones, ahead of every background one.
    const auto position = urgency == Urgency::urgent
        ? std::find_if(m_waiting.begin(), m_waiting.end(),
                       [](const std::shared_ptr<Waiter>& waiting) { return waiting->urgency == Urgency::background; })
        : m_waiting.end();
    m_waiting.insert(position, waiter);
    Admission admission{waiter};
    co_await admission;
    co_return Slot(this);
}

void GradedRenderQueue::release()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The slot passes straight to the next waiter; it resumes on a later turn of the event loop,
    // not inside the finishing render's unwinding.
    std::shared_ptr<Waiter> next = m_waiting.front();
    m_waiting.pop_front();
    next->admitted = true;
    QMetaObject::invokeMethod(
        this,
        [next] {
            if (next->handle)
                next->handle.resume();
        },
        Qt::QueuedConnection);
}

#include "moc_GradedRenderQueue.cpp"
