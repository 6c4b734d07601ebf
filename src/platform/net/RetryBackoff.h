#pragma once

#include <algorithm>
#include <chrono>

// The wait before the next attempt while a server refuses: `first` after the first refusal, then
// double the last wait, never more than `longest`; an answer starts the count again.
class RetryBackoff
{
public:
    constexpr RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
        : m_first(first)
        , m_longest(std::max(first, longest))
    {
    }

    // One more refusal: the wait before the next attempt.
    constexpr std::chrono::milliseconds refused()
    {
        m_wait = m_wait.count() == 0 ? m_first : std::min(m_wait * 2, m_longest);
        return m_wait;
    }
    // The server answered (or the network came back): the next refusal waits `first` again.
    constexpr void reset() { m_wait = {}; }
    constexpr bool isBackingOff() const { return m_wait.count() > 0; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_longest;
    std::chrono::milliseconds m_wait{0};
};
