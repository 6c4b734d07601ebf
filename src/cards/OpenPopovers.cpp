/*
 * Keeps one entry per key: opening a known key again moves it to the end, as the newest.
 */
#include "cards/OpenPopovers.h"

OpenPopovers& OpenPopovers::shared()
{
    static OpenPopovers popovers;
    return popovers;
}

void OpenPopovers::setOpen(const void* key, bool open, std::function<void()> close)
{
    const qsizetype removed = m_open.removeIf([key](const auto& entry) { return entry.first == key; });
    if (open)
        m_open.append({key, std::move(close)});
    if (open || removed > 0)
        emit changed();
}

bool OpenPopovers::closeNewest()
{
    if (m_open.isEmpty())
        return false;
    // Taken off before its callback runs, so a setOpen(key, false) made from there finds nothing
    // and emits no second change.
    const std::function<void()> close = m_open.takeLast().second;
    emit changed();
    if (close)
        close();
    return true;
}

#include "moc_OpenPopovers.cpp"
