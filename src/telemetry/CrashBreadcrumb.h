#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// What the application is showing, kept in one small file that is rewritten whenever playback
// changes; a crash record carries a copy, so that the report names what played when it crashed.
struct CrashBreadcrumb
{
    QString installId;
    QString appVersion; // or "unknown"
    QString build; // or "unknown"
    QMap<QString, QString> loopIdPerDisplay; // display id in decimal → catalog loop id
    qint64 displayCount = 0;
    double updatedAt = 0; // seconds since 1970, with fraction

    bool operator==(const CrashBreadcrumb&) const = default;

    QJsonObject toJson() const;
    // The compact JSON bytes; none when `updatedAt` is not finite.
    std::optional<QByteArray> encoded() const;

    // Every member required with a value of its type; "loopIdPerDisplay" an object of strings.
    static std::optional<CrashBreadcrumb> fromJson(const QJsonObject& object);
    static std::optional<CrashBreadcrumb> decoded(const QByteArray& bytes);

    // "crash-breadcrumb.json" in the application's data folder (created when missing).
    static QString fileURL();

    // Replaces the file in one step, so a reader sees the old or the new breadcrumb; a failure
    // leaves the old file and is not reported.
    void save() const;
};
