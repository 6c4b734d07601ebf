#pragma once

#include "platform/core/DelayedCall.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>

// Delayed calls that wait for the test: every wait started is recorded, and fireDue() runs the
// ones whose handles are still alive, as if their time had come.
struct ManualClock
{
    struct Wait
    {
        QPointer<QObject> handle;
        std::function<void()> call;
    };

    // Every wait started, in milliseconds, in order.
    QList<qint64> delays;
    QList<Wait> waits;

    DelayedCallStarter starter()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> call) {
            auto handle = std::make_unique<QObject>();
            delays.append(delay.count());
            waits.append({ handle.get(), std::move(call) });
            return DelayedCall(std::move(handle));
        };
    }

    // How many started waits have not been cancelled or run.
    qsizetype pending() const
    {
        return std::count_if(waits.cbegin(), waits.cend(), [](const Wait& wait) { return !wait.handle.isNull(); });
    }

    // Runs every pending wait once; returns how many ran.
    int fireDue()
    {
        const QList<Wait> due = std::exchange(waits, {});
        int ran = 0;
        for (const Wait& wait : due) {
            if (wait.handle.isNull())
                continue;
            wait.call();
            ++ran;
        }
        return ran;
    }
};
