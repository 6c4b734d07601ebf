#include "playlists/PlaylistRotator.h"

#include <algorithm>

std::chrono::milliseconds PlaylistRotator::period(qint64 frequencyMinutes)
{
    constexpr qint64 millisecondsPerMinute = 60'000;
    // Compared in minutes first: a stored 64-bit value times 60,000 could overflow.
    const qint64 longestMinutes = longestPeriod.count() / millisecondsPerMinute;
    const qint64 minutes = std::max<qint64>(frequencyMinutes, 1);
    if (minutes > longestMinutes)
        return longestPeriod;
    return std::chrono::milliseconds(minutes * millisecondsPerMinute);
}
