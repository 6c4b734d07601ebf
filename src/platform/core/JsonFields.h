#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Strict reading of typed records from JSON objects: a required member must be present with a
// value of its type, or the whole record fails; an optional member may be missing or null, but
// a value of another type fails the record too. Unknown members are ignored.
namespace JsonFields {

// A member that is present and of the right type, or absent / mistyped.
std::optional<QString> string(const QJsonObject& object, const QString& key);
// A JSON number with a whole value inside the signed 64-bit range.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// Any JSON number.
std::optional<double> number(const QJsonObject& object, const QString& key);

// An optional string member: `ok` turns false when the member holds another type.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key, bool& ok);

} // namespace JsonFields
