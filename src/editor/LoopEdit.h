#pragma once

#include "editor/LoopEditKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A saved version of a catalog loop: another speed, a colour look at a strength, or both.
// Immutable once made; identity (for lists) is `id`, equality compares every field.
struct LoopEdit
{
    QString id;
    QString sourceLoopId;
    LoopEditKind kind = LoopEditKind::speed;
    // Absent on versions loaded without one; they render at 1.0.
    std::optional<double> speed;
    std::optional<QString> lookId;
    double strength = 0;
    QString name;
    QDateTime createdAt;

    bool operator==(const LoopEdit& other) const;

    // Keys equal the field names; "speed" and "lookId" omitted when absent; "createdAt" in seconds
    // since 1970.
    QJsonObject toJson() const;
    // None when a required key is missing, a value has the wrong type or "kind" is unknown.
    static std::optional<LoopEdit> fromJson(const QJsonObject& json);

    // The speed a version will carry: exactly 1 within 0.03 of it, else clamped to
    // [0.5 (1.0 for loops known to run at 30 fps), 1.5].
    static double effectiveSpeed(double requested, const QString& sourceLoopId);
    // The typed name without surrounding white space, cut to 200 user-perceived characters;
    // the fallback when nothing remains.
    static QString versionName(const QString& typed, const QString& fallback);

    static constexpr int maximumNameLength = 200;
};
