#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the download cache knows of one stored loop: one record of the cache manifest.
struct CacheEntry
{
    // Below every catalog version; the next catalog snapshot that lists the loop fills it in.
    static constexpr qint64 unknownVersion = -1;

    QString loopId;
    // The catalog's file name of the loop, kept for reference only.
    QString originalFilename;
    // 0 when the size could not be read when the file was stored.
    qint64 fileSizeBytes = 0;
    // Renewed on every playback request; the order of eviction.
    QDateTime lastPlayedDate;
    QDateTime downloadDate;
    // unknownVersion for a file adopted back after the manifest could not be read.
    qint64 version = 0;
    // Absent for the loop's default file.
    std::optional<QString> variant;

    // Dates as UTC date-time text with whole seconds and the designator Z; "variant" only when set.
    QJsonObject toJson() const;
    // None when a required member is missing or malformed. A missing or non-integer "version"
    // reads as 0, a missing or non-text "variant" as none.
    static std::optional<CacheEntry> fromJson(const QJsonObject& json);

    static QString formatDate(const QDateTime& date);
    // Only the form formatDate writes; none for any other.
    static std::optional<QDateTime> parseDate(const QString& text);

    bool operator==(const CacheEntry&) const = default;
};
