/*
 * Converts a saved version to and from JSON, compares versions, and normalises a requested speed
 * and a typed name. fromJson() is strict: its helpers report a missing or mistyped key, and one
 * bad key rejects the whole object, so no half-read version comes out. The speed and name rules
 * are separate functions that toJson() and fromJson() do not apply.
 */
#include "editor/LoopEdit.h"

#include "catalog/Loop.h"

#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

std::optional<QString> requiredString(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<double> requiredNumber(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// An optional key: absent (or null) is fine, present with the wrong type fails the decoding.
template<typename T>
bool readOptional(const QJsonObject& json, const char* key, std::optional<T>& out)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if constexpr (std::is_same_v<T, double>) {
        if (!value.isDouble())
            return false;
        out = value.toDouble();
    } else {
        if (!value.isString())
            return false;
        out = value.toString();
    }
    return true;
}

// Counts boundaries from the start and cuts at the last one wanted, so a letter followed by a
// combining accent is kept or dropped whole. The cut position is in UTF-16 units and may exceed
// count. Count must be at least 1: 0 never matches and returns the whole text.
QString firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace

bool LoopEdit::operator==(const LoopEdit& other) const
{
    return id == other.id && sourceLoopId == other.sourceLoopId && kind == other.kind && speed == other.speed
        && lookId == other.lookId && strength == other.strength && name == other.name && createdAt == other.createdAt;
}

QJsonObject LoopEdit::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("sourceLoopId"), sourceLoopId},
        {QStringLiteral("kind"), kind.rawValue()},
        {QStringLiteral("strength"), strength},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), double(createdAt.toMSecsSinceEpoch()) / 1000.0},
    };
    if (speed)
        json.insert(QStringLiteral("speed"), *speed);
    if (lookId)
        json.insert(QStringLiteral("lookId"), *lookId);
    return json;
}

std::optional<LoopEdit> LoopEdit::fromJson(const QJsonObject& json)
{
    const auto id = requiredString(json, "id");
    const auto sourceLoopId = requiredString(json, "sourceLoopId");
    const auto kindText = requiredString(json, "kind");
    const auto strength = requiredNumber(json, "strength");
    const auto name = requiredString(json, "name");
    const auto createdAt = requiredNumber(json, "createdAt");
    // A non-finite time is refused here because llround() below has no defined result for it.
    if (!id || !sourceLoopId || !kindText || !strength || !name || !createdAt || !std::isfinite(*createdAt))
        return std::nullopt;
    const auto kind = LoopEditKind::fromRawValue(*kindText);
    if (!kind)
        return std::nullopt;

    // Seconds become whole milliseconds by rounding, so 1.5 gives 1500 and the division in
    // toJson() is undone without losing a millisecond. The kind is taken as written, not
    // recomputed from look and speed.
    LoopEdit edit{*id, *sourceLoopId, *kind, std::nullopt, std::nullopt, *strength, *name,
                  QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*createdAt * 1000)), Qt::UTC)};
    if (!readOptional(json, "speed", edit.speed) || !readOptional(json, "lookId", edit.lookId))
        return std::nullopt;
    return edit;
}

double LoopEdit::effectiveSpeed(double requested, const QString& sourceLoopId)
{
    // The snap yields exactly 1.0, which LoopEditKind's rule tests with ==. 0.98 gives 1.0; 0.4
    // gives 0.5, or 1.0 for a loop in the 30 fps set; 2 gives 1.5.
    if (std::abs(requested - 1) < 0.03)
        return 1.0;
    const double minimum = Loop::knownThirtyFpsIds().contains(sourceLoopId) ? 1.0 : 0.5;
    return std::min(std::max(requested, minimum), 1.5);
}

QString LoopEdit::versionName(const QString& typed, const QString& fallback)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    return firstGraphemes(trimmed, maximumNameLength);
}
