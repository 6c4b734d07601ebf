/*
 * Builds a Loop from a loosely typed document map and answers questions about loop ids. The
 * helpers read one field each and give nothing when it is absent or has the wrong type, so
 * fromDocument() alone decides whether that rejects the document or selects a default. The id
 * checks stand apart from this: one reads a bundled list, the other tests characters.
 */
#include "catalog/Loop.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace {

// The stored type is compared because QVariant's own conversion would turn the number 5 into "5".
// A missing name yields an invalid variant, which fails the same test.
std::optional<QString> stringValue(const QVariantMap& data, const QString& name)
{
    const QVariant value = data.value(name);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolValue(const QVariantMap& data, const QString& name)
{
    const QVariant value = data.value(name);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Accepts any numeric form that holds a whole number within qint64: 3 and 3.0 both give 3, while
// 3.5 gives nothing.
std::optional<qint64> integerValue(const QVariantMap& data, const QString& name)
{
    const QVariant value = data.value(name);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Larger values would turn negative in the cast below.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    case QMetaType::Double: {
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        const double number = value.toDouble();
        constexpr double limit = 9223372036854775808.0;
        // The checks precede the cast because converting a double outside the range is undefined
        // behaviour. The lower bound is inclusive, as -2^63 itself fits in a qint64.
        if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> stringListValue(const QVariantMap& data, const QString& name)
{
    const QVariant value = data.value(name);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        // One element of another type rejects the whole list, rather than being skipped.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QMap<QString, QString>> stringMapValue(const QVariantMap& data, const QString& name)
{
    const QVariant value = data.value(name);
    QVariantMap members;
    if (value.typeId() == QMetaType::QVariantMap) {
        members = value.toMap();
    } else if (value.typeId() == QMetaType::QVariantHash) {
        // A hash is copied into a map so that both containers share the member check below.
        const QVariantHash hash = value.toHash();
        for (auto member = hash.cbegin(); member != hash.cend(); ++member)
            members.insert(member.key(), member.value());
    } else {
        return std::nullopt;
    }
    QMap<QString, QString> strings;
    for (auto member = members.cbegin(); member != members.cend(); ++member) {
        if (member.value().typeId() != QMetaType::QString)
            return std::nullopt;
        strings.insert(member.key(), member.value().toString());
    }
    return strings;
}

} // namespace

// Title, thumbnail and filename are required. Any other field that is missing or of the wrong type
// takes its default, so a defect there does not cost the whole loop.
std::optional<Loop> Loop::fromDocument(const QString& id, const QVariantMap& data)
{
    const auto title = stringValue(data, QStringLiteral("title"));
    const auto thumbnailUrl = stringValue(data, QStringLiteral("thumbnailUrl"));
    const auto filename = stringValue(data, QStringLiteral("filename"));
    if (!title || !thumbnailUrl || !filename)
        return std::nullopt;

    const auto previewUrl = stringValue(data, QStringLiteral("previewUrl"));

    Loop loop;
    loop.id = id;
    loop.title = *title;
    loop.thumbnailUrl = *thumbnailUrl;
    loop.previewUrl = previewUrl.value_or(*thumbnailUrl);
    // Relies on previewUrl having been set just above. A document with only a thumbnail ends up
    // with that address in all three preview and still fields.
    loop.previewHdUrl = stringValue(data, QStringLiteral("previewHdUrl")).value_or(loop.previewUrl);
    loop.heroStillUrl = stringValue(data, QStringLiteral("heroStillUrl")).value_or(*thumbnailUrl);
    loop.tags = stringListValue(data, QStringLiteral("tags")).value_or(QStringList());
    loop.free = boolValue(data, QStringLiteral("free")).value_or(false);
    loop.sortOrder = integerValue(data, QStringLiteral("sortOrder")).value_or(0);
    loop.filename = *filename;
    loop.version = integerValue(data, QStringLiteral("version")).value_or(1);
    loop.season = stringValue(data, QStringLiteral("season")).value_or(QString());
    // Stays optional, so callers can tell an absent address from an empty one.
    loop.permanentVideoUrl = stringValue(data, QStringLiteral("permanentVideoUrl"));
    loop.videoUrls = stringMapValue(data, QStringLiteral("videoUrls")).value_or(QMap<QString, QString>());
    return loop;
}

const QSet<QString>& Loop::knownThirtyFpsIds()
{
    // Filled on the first call and kept for the life of the process. A list that cannot be opened
    // leaves the set empty, and it is not tried again.
    static const QSet<QString> ids = [] {
        QSet<QString> result;
        QFile list(QStringLiteral(":/tavro/thirty-fps-loop-ids.txt"));
        if (!list.open(QIODevice::ReadOnly))
            return result;
        // One id a line; blank lines and lines starting with '#' are comments.
        for (const QByteArray& line : list.readAll().split('\n')) {
            // Trimming also removes the carriage return left by Windows line endings, which would
            // otherwise become part of the id.
            const QString id = QString::fromUtf8(line).trimmed();
            if (!id.isEmpty() && !id.startsWith(QLatin1Char('#')))
                result.insert(id);
        }
        return result;
    }();
    return ids;
}

// Allows letters, marks and numbers of any script, plus hyphen and underscore. Dots, slashes and
// spaces are refused, which matters because CacheManifest accepts these ids as file names:
// "rain_01" passes, "../rain" does not.
bool Loop::isValidId(const QString& id)
{
    if (id.isEmpty())
        return false;
    // Walks whole code points, so a letter outside the basic plane is classified as one character
    // and not as two surrogates.
    for (char32_t codePoint : id.toUcs4()) {
        switch (QChar::category(codePoint)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            if (codePoint != U'-' && codePoint != U'_')
                return false;
        }
    }
    return true;
}
