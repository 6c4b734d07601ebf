/*
 * Hands out timers that never elapse by themselves: the factory records each period and callback,
 * and fire() runs the latest callback as if its period had passed. The factory and its timers
 * point back here, so this object has to outlive them.
 */
#pragma once

#include "playlists/PlaylistLibrary.h"

#include <QtTest>

#include <functional>
#include <memory>

// The rotation timer: the test fires it.
struct FakeRotationTimers
{
    struct Timer : PlaylistLibrary::RotationTimer
    {
        FakeRotationTimers* owner;
        explicit Timer(FakeRotationTimers* owner) : owner(owner) {}
        ~Timer() override
        {
            // When a replacement is made before the old timer goes, running already names the new
            // one and must keep it.
            if (owner->running == this)
                owner->running = nullptr;
        }
    };

    QList<qint64> periods;
    std::function<void()> tick;
    Timer* running = nullptr;

    PlaylistLibrary::TimerFactory factory()
    {
        return [this](std::chrono::milliseconds period, std::function<void()> onTick) {
            periods.append(period.count());
            tick = std::move(onTick);
            auto timer = std::make_unique<Timer>(this);
            running = timer.get();
            return std::unique_ptr<PlaylistLibrary::RotationTimer>(std::move(timer));
        };
    }

    void fire()
    {
        QVERIFY2(running, "no rotation timer runs");
        tick();
    }
};
