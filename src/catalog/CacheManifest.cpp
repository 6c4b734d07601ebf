/*
 * Turns the manifest into JSON and back, writes it to a folder and finds the entry played longest
 * ago. Each entry converts itself through CacheEntry, while this code handles the map around the
 * entries. Reading fills a local manifest that is returned after the last member has passed, so a
 * caller never sees a partly read one.
 */
#include "catalog/CacheManifest.h"

#include "catalog/Loop.h"
#include "platform/core/AtomicFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray CacheManifest::toJson() const
{
    QJsonObject json;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        json.insert(entry.key(), entry->toJson());
    return QJsonDocument(QJsonObject { { "entries", json } }).toJson(QJsonDocument::Compact);
}

std::optional<CacheManifest> CacheManifest::fromJson(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing "entries" gives an undefined value, which is no object, so this one test also
    // covers absence.
    const QJsonValue entries = document.object().value(QLatin1String("entries"));
    if (!entries.isObject())
        return std::nullopt;

    CacheManifest manifest;
    const QJsonObject members = entries.toObject();
    for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
        // Keys become file names in the cache folder.
        if (!Loop::isValidId(member.key()) || !member.value().isObject())
            return std::nullopt;
        const auto entry = CacheEntry::fromJson(member.value().toObject());
        if (!entry)
            return std::nullopt;
        manifest.entries.insert(member.key(), *entry);
    }
    return manifest;
}

void CacheManifest::save(const QString& folder) const
{
    AtomicFile::write(QDir(folder).filePath(QLatin1String(fileName)), toJson());
}

std::optional<QString> CacheManifest::leastRecentlyPlayed(const QSet<QString>& excluding) const
{
    std::optional<QString> candidate;
    QDateTime earliest;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (excluding.contains(entry.key()))
            continue;
        // The first entry that is not excluded is taken without a date comparison, as earliest is
        // still null then. The strict comparison keeps the smaller key on a tie: with "a" and "b"
        // played at the same moment, "a" stays.
        if (!candidate || entry->lastPlayedDate < earliest) {
            candidate = entry.key();
            earliest = entry->lastPlayedDate;
        }
    }
    return candidate;
}
