/*
 * Converts one cache record to a JSON object and back, strictly enough that text edited or damaged
 * on disk cannot yield a half-filled record. Reading first passes numbers and dates through
 * helpers that return none for a wrong type or form, then builds the entry once the required
 * members have passed. Writing and reading share one date form, so a change to either side must be
 * made to both.
 */
#include "catalog/CacheEntry.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// A JSON integer, or a number with a whole value, inside the signed 64-bit range.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    const QVariant number = value.toVariant();
    // Taken as an integer directly, because a double cannot hold each value above 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (number.typeId() == QMetaType::LongLong || number.typeId() == QMetaType::Int)
        return number.toLongLong();
    if (number.typeId() != QMetaType::Double)
        return std::nullopt;
    const double whole = number.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Checked before the cast, which is undefined outside the range. 2^63 itself does not fit but
    // -2^63 does, hence >= against <. 3.0 passes, 3.5 does not.
    if (!std::isfinite(whole) || std::trunc(whole) != whole || whole >= limit || whole < -limit)
        return std::nullopt;
    return qint64(whole);
}

std::optional<QDateTime> dateValue(const QJsonValue& value)
{
    return value.isString() ? CacheEntry::parseDate(value.toString()) : std::nullopt;
}

} // namespace

QString CacheEntry::formatDate(const QDateTime& date)
{
    // Fractions of a second are cut off: 14:30:05.750 at +02:00 becomes 12:30:05Z, so such a date
    // does not compare equal after a round trip.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> CacheEntry::parseDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Built in UTC from the start: read as local time first, an hour that the local clocks skip
    // would not exist.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    // The pattern checks digits, not the calendar: 2024-02-30 matches it and is turned away here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, QTimeZone::utc());
}

QJsonObject CacheEntry::toJson() const
{
    QJsonObject json { { "loopId", loopId },
                       { "originalFilename", originalFilename },
                       { "fileSizeBytes", fileSizeBytes },
                       { "lastPlayedDate", formatDate(lastPlayedDate) },
                       { "downloadDate", formatDate(downloadDate) },
                       { "version", version } };
    if (variant)
        json.insert(QStringLiteral("variant"), *variant);
    return json;
}

std::optional<CacheEntry> CacheEntry::fromJson(const QJsonObject& json)
{
    const QJsonValue loopId = json.value(QLatin1String("loopId"));
    const QJsonValue originalFilename = json.value(QLatin1String("originalFilename"));
    const auto fileSizeBytes = integerValue(json.value(QLatin1String("fileSizeBytes")));
    const auto lastPlayedDate = dateValue(json.value(QLatin1String("lastPlayedDate")));
    const auto downloadDate = dateValue(json.value(QLatin1String("downloadDate")));
    // An absent member reads as undefined, which is no string, so it fails like one of the wrong
    // type.
    if (!loopId.isString() || !originalFilename.isString() || !fileSizeBytes || !lastPlayedDate || !downloadDate)
        return std::nullopt;

    CacheEntry entry;
    entry.loopId = loopId.toString();
    entry.originalFilename = originalFilename.toString();
    entry.fileSizeBytes = *fileSizeBytes;
    entry.lastPlayedDate = *lastPlayedDate;
    entry.downloadDate = *downloadDate;
    // A stored -1 passes through unchanged, so CacheManager::reconcile still recognises
    // unknownVersion; the fallback 0 instead counts as older than a higher catalog version.
    entry.version = integerValue(json.value(QLatin1String("version"))).value_or(0);
    const QJsonValue variant = json.value(QLatin1String("variant"));
    if (variant.isString())
        entry.variant = variant.toString();
    return entry;
}
