#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One crash as the application reports it: the body of the "submitCrash" cloud function and the
// content of a pending file when that upload fails. The JSON keys are the field names; an absent
// optional field is left out of the object.
struct CrashReport
{
    QString installId;
    QString platform;
    QString appVersion;
    QString build;
    QString os;
    QString osVersion;
    QString hwModel;
    QString signature; // 64 lower-case hexadecimal digits
    QString exceptionType;
    std::optional<QString> terminationReason;
    std::optional<QString> loopId; // the loop on the main display, when known
    qint64 displayCount = 0;
    QString callStack; // frame lines joined by "\n"
    double crashedAt = 0; // milliseconds since 1970, with fraction

    bool operator==(const CrashReport&) const = default;

    QJsonObject toJson() const;
    // The compact JSON bytes; none when `crashedAt` is not finite (JSON has no such number).
    std::optional<QByteArray> encoded() const;

    // Every non-optional member must be present with a value of its type (a whole number for
    // "displayCount"); a missing or null optional member is absent; unknown members are ignored.
    static std::optional<CrashReport> fromJson(const QJsonObject& object);
    // The same from bytes that must hold one JSON object.
    static std::optional<CrashReport> decoded(const QByteArray& bytes);
};
