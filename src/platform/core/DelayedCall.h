#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// One call after a delay, cancelled by dropping its handle. A seam for code that schedules its own
// next step: the event loop's timer in the application, a clock the test advances by hand.
using DelayedCall = std::unique_ptr<QObject>;
using DelayedCallStarter = std::function<DelayedCall(std::chrono::milliseconds delay, std::function<void()> call)>;

// A single-shot QTimer of the current thread. Coarse: a wait of seconds or minutes may end a
// little early or late, so the system can bundle its wake-ups.
inline DelayedCall startDelayedCall(std::chrono::milliseconds delay, std::function<void()> call)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(delay >= std::chrono::seconds(10) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(call));
    timer->start(delay);
    return timer;
}
