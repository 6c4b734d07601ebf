/*
 * Decides whether a line is said now from a hash of when each was last said, counting the repeats
 * held back.
 */
#include "platform/media/RepeatLimiter.h"

#include <algorithm>

RepeatLimiter::RepeatLimiter(Clock::duration interval, qsizetype capacity)
    : m_interval(interval)
    , m_capacity(std::max<qsizetype>(capacity, 1))
{
}

RepeatLimiter::Verdict RepeatLimiter::pass(const QByteArray& line, Clock::time_point now)
{
    const auto found = m_seen.find(line);
    if (found == m_seen.end()) {
        // Only a new line makes the table grow, so forgetting one here keeps it within m_capacity.
        if (m_seen.size() >= m_capacity)
            forgetOldest();
        m_seen.insert(line, {now, 0});
        return {true, 0, {}};
    }
    Seen& seen = found.value();
    if (now - seen.said < m_interval) {
        ++seen.heldBack;
        return {};
    }
    // With a one-minute interval, a line said at 0 s and held back at 20 s and 40 s is said at 60
    // s with a count of 2.
    const Verdict verdict{true, seen.heldBack, now - seen.said};
    seen = {now, 0};
    return verdict;
}

void RepeatLimiter::forgetOldest()
{
    const auto oldest = std::min_element(m_seen.begin(), m_seen.end(),
                                         [](const Seen& a, const Seen& b) { return a.said < b.said; });
    m_seen.erase(oldest);
}
