#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Turns periodic probes into screen-capture sessions: a session is a run of ticks during which a
// screen watcher is present and some display shows content. Each session is reported once, when
// it closes. A plain value without a clock of its own: every moment comes with a tick or a flush.
struct CaptureSessionModel
{
    using Date = std::chrono::system_clock::time_point;

    // What one tick saw.
    struct Snapshot
    {
        bool watcherPresent = false;
        Date now;
        // One content id per display that shows content; an id may repeat.
        QStringList contentIds;
        // Some of those displays show content that is not a free catalog loop.
        bool paidContentActive = false;
    };

    struct ClosedSession
    {
        qint64 durationSeconds = 0;
        qint64 contentSeen = 0;
        bool paidContentSeen = false;
        qint64 maxDisplays = 0;

        friend bool operator==(const ClosedSession&, const ClosedSession&) = default;
    };

    explicit CaptureSessionModel(double maxTickGap = 30.0)
        : maxTickGap(maxTickGap)
    {
    }

    // The longest silence between two ticks that still continues a session, in seconds.
    double maxTickGap;

    // Returns the session this tick closed, if any (at most one per tick).
    std::optional<ClosedSession> tick(const Snapshot& snapshot);
    // Closes the open session, if any, and returns it.
    std::optional<ClosedSession> flush(Date now);

    bool hasOpenSession() const { return m_open.has_value(); }
    const std::optional<Date>& lastTickAt() const { return m_lastTickAt; }

private:
    struct OpenSession
    {
        Date startedAt;
        QSet<QString> contentIdsSeen;
        bool paidContentSeen = false;
        qint64 maxDisplays = 0;
    };

    bool isGapAfterLastTick(Date now) const;
    static ClosedSession close(const OpenSession& session, Date end);

    std::optional<OpenSession> m_open;
    std::optional<Date> m_lastTickAt;
};
