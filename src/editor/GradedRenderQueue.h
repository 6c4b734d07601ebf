#pragma once

#include <QObject>

#include <QCoroTask>

#include <deque>
#include <memory>

// Lets one graded render run at a time: each HEVC encode takes about a gigabyte at 1080p, so
// starting one per version could exhaust memory. Waiting renders are admitted urgent ones first
// (a version the user just saved), then in the order they asked. Main thread.
class GradedRenderQueue : public QObject
{
    Q_OBJECT
public:
    enum class Urgency { urgent, background };

    // Releases the slot when destroyed.
    class Slot
    {
    public:
        explicit Slot(GradedRenderQueue* queue);
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        GradedRenderQueue* m_queue;
    };

    explicit GradedRenderQueue(QObject* parent = nullptr);
    ~GradedRenderQueue() override;

    // Resumes once the caller's turn has come; hold the slot for the whole render.
    QCoro::Task<Slot> acquire(Urgency urgency);

    bool isBusy() const { return m_busy; }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Waiter;
    struct Admission;

    void release();

    bool m_busy = false;
    std::deque<std::shared_ptr<Waiter>> m_waiting;
};
