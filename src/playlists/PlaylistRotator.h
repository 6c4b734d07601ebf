#pragma once

#include <QtGlobal>

#include <array>
#include <chrono>

// The rotation's fixed intervals and its period.
struct PlaylistRotator
{
    PlaylistRotator() = delete;

    // The intervals the playlist builder offers, in minutes, by position 0 to 4.
    static constexpr std::array<qint64, 5> frequencyStops{1, 5, 10, 30, 60};

    // The longest interval a QTimer takes.
    static constexpr std::chrono::milliseconds longestPeriod{2'147'483'647};

    // max(frequencyMinutes, 1) minutes, clamped to what a timer can wait.
    static std::chrono::milliseconds period(qint64 frequencyMinutes);
};
