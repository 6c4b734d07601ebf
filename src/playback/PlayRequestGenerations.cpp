/*
 * Keeps a number per display that rises with each differing request. Callers take a snapshot with
 * note() before waiting and pass it to unmoved() afterwards, which compares it with the current
 * numbers.
 */
#include "playback/PlayRequestGenerations.h"

void PlayRequestGenerations::move(const QList<quint32>& displays, const std::optional<QString>& content)
{
    for (quint32 displayID : displays) {
        Latest& latest = m_latest[displayID];
        // Asking for "loop:a" twice keeps generation 1, and "loop:b" then gives 2; without
        // content, even a repeated stop moves.
        if (content && latest.content == content && latest.generation != 0)
            continue;
        // One counter for every display: a generation is never handed out twice.
        latest.generation = ++m_counter;
        latest.content = content;
    }
}

void PlayRequestGenerations::moveEvery(const QList<quint32>& displays, const std::optional<QString>& content)
{
    // Starting from the known keys also outdates work noted for displays absent from the argument.
    QList<quint32> every = m_latest.keys();
    for (quint32 displayID : displays) {
        if (!every.contains(displayID))
            every.append(displayID);
    }
    move(every, content);
}

PlayRequestGenerations::Noted PlayRequestGenerations::note(const QList<quint32>& displays) const
{
    Noted noted;
    noted.reserve(displays.size());
    for (quint32 displayID : displays)
        noted.append({displayID, generation(displayID)});
    return noted;
}

QList<quint32> PlayRequestGenerations::unmoved(const Noted& noted) const
{
    QList<quint32> displays;
    for (const auto& [displayID, generationThen] : noted) {
        if (!hasMoved(displayID, generationThen))
            displays.append(displayID);
    }
    return displays;
}

PlayRequestGenerations::Generation PlayRequestGenerations::generation(quint32 displayID) const
{
    // A display never requested reads as 0 without gaining an entry; its first request gives at
    // least 1, so a noted 0 still shows the move.
    return m_latest.value(displayID).generation;
}
