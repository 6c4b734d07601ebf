#pragma once

#include <chrono>

#include <time.h>

// Time since boot, counting the time the machine slept (CLOCK_BOOTTIME). steady_clock
// (CLOCK_MONOTONIC) stops during a suspend, so a span that crosses one would come out short.
struct BootClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept
    {
        timespec now {};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};
