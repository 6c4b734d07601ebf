#pragma once

#include <QByteArray>
#include <QHash>

#include <chrono>

// Lets a line that keeps coming back be said once, then at most once per interval with the number
// of times it came in between: a damaged file's warnings at every pass of its loop would otherwise
// fill the log. Remembers a bounded number of lines, forgetting the one said longest ago.
class RepeatLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Verdict
    {
        bool say = false;
        // When said: the times it came unsaid since it was last said, and how long ago that was.
        qint64 heldBack = 0;
        Clock::duration sinceSaid{};
    };

    explicit RepeatLimiter(Clock::duration interval = std::chrono::minutes(1), qsizetype capacity = 256);

    // Whether `line`, come at `now`, is said.
    Verdict pass(const QByteArray& line, Clock::time_point now);

private:
    struct Seen
    {
        Clock::time_point said;
        qint64 heldBack = 0;
    };

    void forgetOldest();

    const Clock::duration m_interval;
    const qsizetype m_capacity;
    QHash<QByteArray, Seen> m_seen;
};
