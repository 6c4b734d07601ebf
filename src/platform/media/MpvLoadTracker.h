#pragma once

#include <QtGlobal>

// Tells which end of a file load means the file cannot be played. Each load is sent for one render
// context; when that context goes before mpv opens its video output (the scene graph dropped the
// item's renderer), mpv ends the load for want of anything to play, and the next context loads the
// file again. A load that a later one replaced may still report its end after the later one was sent.
class MpvLoadTracker
{
public:
    // A load was sent for the render context numbered `context`.
    void loadSent(quint64 context);
    // mpv took the load as playlist entry `entry`, or refused it (entry 0: it never starts).
    void loadAnswered(qint64 entry);
    // Whether the end of `entry` with the mpv error `error` is the file's fault, while the render
    // context numbered `liveContext` exists (0: none).
    bool endIsFailure(qint64 entry, int error, quint64 liveContext) const;

private:
    int m_unanswered = 0;
    qint64 m_entry = 0;
    quint64 m_context = 0;
};
