/*
 * Keeps one cap decision per file path together with the size and date the file had when it was
 * examined. lookup compares these with the file's present state and does not remove an outdated
 * entry; it stays until store replaces it or clear empties the cache.
 */
#include "engine/FrameRateCapCache.h"

#include <QFileInfo>

std::optional<FrameRateCapCache::FileIdentity> FrameRateCapCache::fileIdentity(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return FileIdentity{info.size(), modified};
}

bool FrameRateCapCache::needsCap(std::optional<double> nominalFrameRate)
{
    return nominalFrameRate && *nominalFrameRate > capThreshold;
}

std::optional<bool> FrameRateCapCache::lookup(const QString& filePath) const
{
    const auto entry = m_entries.constFind(filePath);
    // The file is looked at again on every lookup. A deleted file has no identity, which differs
    // from the stored one and so counts as a miss.
    if (entry == m_entries.constEnd() || fileIdentity(filePath) != entry->identity)
        return std::nullopt;
    return entry->needsCap;
}

void FrameRateCapCache::store(const QString& filePath, const FileIdentity& identity, bool needsCap)
{
    m_entries.insert(filePath, Entry{identity, needsCap});
}

void FrameRateCapCache::clear()
{
    m_entries.clear();
}
