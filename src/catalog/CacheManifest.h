#pragma once

#include "catalog/CacheEntry.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The download cache's record of its stored loops, keyed by loop id, persisted as one compact
// JSON document {"entries": {<loop id>: <entry>, …}}. Entries iterate in key order.
struct CacheManifest
{
    static constexpr const char* fileName = "cache-manifest.json";

    QMap<QString, CacheEntry> entries;

    QByteArray toJson() const;
    // The whole manifest or none: a defect anywhere (not a JSON object, no "entries", a defective
    // entry, a key that is no valid loop id) fails the whole document.
    static std::optional<CacheManifest> fromJson(const QByteArray& bytes);

    // Replaces the folder's manifest file atomically; throws AtomicFile::WriteError, naming the
    // cause, when the write fails, and the previous file stays.
    void save(const QString& folder) const;

    // The key of the entry played longest ago among those not excluded; the first in key order
    // among equal dates.
    std::optional<QString> leastRecentlyPlayed(const QSet<QString>& excluding) const;

    bool operator==(const CacheManifest&) const = default;
};
