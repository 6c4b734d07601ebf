#include "platform/media/MpvLoadTracker.h"

#include <mpv/client.h>

void MpvLoadTracker::loadSent(quint64 context)
{
    ++m_unanswered;
    m_context = context;
}

void MpvLoadTracker::loadAnswered(qint64 entry)
{
    m_unanswered = qMax(0, m_unanswered - 1);
    if (entry > 0)
        m_entry = entry;
}

bool MpvLoadTracker::endIsFailure(qint64 entry, int error, quint64 liveContext) const
{
    // A later load replaces this one.
    if (m_unanswered > 0 || entry != m_entry)
        return false;
    switch (error) {
    case MPV_ERROR_VO_INIT_FAILED:
        // The render context went during playback: mpv dropped the video and ended the file.
        return false;
    case MPV_ERROR_NOTHING_TO_PLAY:
        // Without the render context it was sent for, mpv found no video output when it opened the file.
        return liveContext == m_context;
    default:
        return true;
    }
}
