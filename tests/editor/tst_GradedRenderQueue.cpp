// One graded render at a time: a version the user just saved goes ahead of waiting re-renders.
#include "editor/GradedRenderQueue.h"

#include <QTest>

#include <QCoroTimer>

#include <memory>

namespace {

using Urgency = GradedRenderQueue::Urgency;

// A render that holds its slot until the test lets it finish.
struct Render
{
    QString name;
    // run() sets admitted and done, the test sets finishNow. Between admitted and done the render
    // counts as running.
    bool admitted = false;
    bool finishNow = false;
    bool done = false;
};

// The shared pointer is taken by value so that the render lives as long as the coroutine; queue
// and order are references and must outlive it. The slot is given back when the coroutine ends,
// after done is set, so the next render admitted doesn't find this one still running.
QCoro::Task<void> run(GradedRenderQueue& queue, Urgency urgency, std::shared_ptr<Render> render, QStringList& order)
{
    GradedRenderQueue::Slot slot = co_await queue.acquire(urgency);
    render->admitted = true;
    order << render->name;
    // Sleeping returns control to the event loop, which lets the test go on and set finishNow.
    while (!render->finishNow)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    render->done = true;
}

} // namespace

class tst_GradedRenderQueue : public QObject
{
    Q_OBJECT

private slots:
    void oneAtATimeSavedVersionsFirst()
    {
        GradedRenderQueue queue;
        QStringList order;
        QList<std::shared_ptr<Render>> renders;
        const QList<QPair<QString, Urgency>> arrivals{{"loaded-1", Urgency::background},
                                                      {"loaded-2", Urgency::background},
                                                      {"loaded-3", Urgency::background},
                                                      {"saved-1", Urgency::urgent},
                                                      {"saved-2", Urgency::urgent}};
        for (const auto& [name, urgency] : arrivals) {
            auto render = std::make_shared<Render>(Render{name});
            renders << render;
            // Runs at once up to its first suspension, so requests arrive in list order and
            // loaded-1 takes the idle queue's slot straight away.
            run(queue, urgency, render, order);
        }
        QCOMPARE(order, QStringList{"loaded-1"});
        QCOMPARE(queue.waiting(), 4);

        // loaded-1 keeps its slot although urgent renders arrive. After it the urgent ones go
        // first, each group in order of arrival.
        const QStringList expected{"loaded-1", "saved-1", "saved-2", "loaded-2", "loaded-3"};
        for (int step = 0; step < expected.size(); ++step) {
            QTRY_COMPARE_WITH_TIMEOUT(order.size(), step + 1, 20000);
            QCOMPARE(order.last(), expected[step]);
            // Only the admitted render runs.
            int running = 0;
            for (const auto& render : std::as_const(renders))
                running += render->admitted && !render->done;
            QCOMPARE(running, 1);
            for (const auto& render : std::as_const(renders))
                if (render->name == expected[step])
                    render->finishNow = true;
        }
        // The last name enters order before its slot is freed, so this needs a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isBusy(), 20000);
        QCOMPARE(order, expected);
    }

    // A render that fails gives its slot up on the way out.
    void aFailedRenderReleasesItsSlot()
    {
        GradedRenderQueue queue;
        bool thrown = false;
        auto failing = [&]() -> QCoro::Task<void> {
            try {
                // Declared inside the try, so unwinding frees the slot before the handler runs.
                GradedRenderQueue::Slot slot = co_await queue.acquire(Urgency::urgent);
                throw std::runtime_error("encoder failed");
            } catch (const std::runtime_error&) {
                thrown = true;
            }
        };
        // The queue is idle, so nothing suspends and the coroutine has ended before the checks.
        failing();
        QVERIFY(thrown);
        QVERIFY(!queue.isBusy());
    }
};

QTEST_GUILESS_MAIN(tst_GradedRenderQueue)
#include "tst_GradedRenderQueue.moc"
