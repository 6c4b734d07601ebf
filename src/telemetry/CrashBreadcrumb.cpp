/*
 * Turns the breadcrumb into compact JSON and back, and writes it to its file. Saving goes through
 * encoded and toJson; reading goes through decoded and fromJson, which yields a complete
 * breadcrumb or none. Nothing here reads the file: decoded works on bytes the caller supplies.
 */
#include "telemetry/CrashBreadcrumb.h"

#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/JsonFields.h"
#include "platform/core/Log.h"

#include <QJsonDocument>
#include <cmath>

namespace {

namespace Key {
// Writer and reader share these names; renaming one makes breadcrumbs already stored unreadable,
// since fromJson requires every key.
const QString installId = QStringLiteral("installId");
const QString appVersion = QStringLiteral("appVersion");
const QString build = QStringLiteral("build");
const QString loopIdPerDisplay = QStringLiteral("loopIdPerDisplay");
const QString displayCount = QStringLiteral("displayCount");
const QString updatedAt = QStringLiteral("updatedAt");
} // namespace Key

// One value that is not a string rejects the whole map. An empty object is valid and gives an
// empty map, which is not the same as none.
std::optional<QMap<QString, QString>> stringMap(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject members = value.toObject();
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace

QJsonObject CrashBreadcrumb::toJson() const
{
    QJsonObject loops;
    for (auto it = loopIdPerDisplay.cbegin(); it != loopIdPerDisplay.cend(); ++it)
        loops.insert(it.key(), it.value());
    return {{Key::installId, installId},
            {Key::appVersion, appVersion},
            {Key::build, build},
            {Key::loopIdPerDisplay, loops},
            {Key::displayCount, displayCount},
            {Key::updatedAt, updatedAt}};
}

std::optional<QByteArray> CrashBreadcrumb::encoded() const
{
    // JSON has no NaN or infinity; Qt would write null, and the breadcrumb could not be read back
    // for lack of a number.
    if (!std::isfinite(updatedAt))
        return std::nullopt;
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<CrashBreadcrumb> CrashBreadcrumb::fromJson(const QJsonObject& object)
{
    using namespace JsonFields;
    const auto installId = string(object, Key::installId);
    const auto appVersion = string(object, Key::appVersion);
    const auto build = string(object, Key::build);
    const auto loops = stringMap(object, Key::loopIdPerDisplay);
    const auto displayCount = integer(object, Key::displayCount);
    const auto updatedAt = number(object, Key::updatedAt);
    // Tested together before the dereferences below; members beyond these six are ignored.
    if (!installId || !appVersion || !build || !loops || !displayCount || !updatedAt)
        return std::nullopt;
    // Filled by position, so the order must follow the struct's fields; the first three are
    // strings, and a swap among them would still compile.
    return CrashBreadcrumb{*installId, *appVersion, *build, *loops, *displayCount, *updatedAt};
}

std::optional<CrashBreadcrumb> CrashBreadcrumb::decoded(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON with an array at the top is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

QString CrashBreadcrumb::fileURL()
{
    return AppPaths::appSupportDirectory() + QStringLiteral("/crash-breadcrumb.json");
}

void CrashBreadcrumb::save() const
{
    // With nothing to encode, the earlier file stays as it is.
    const std::optional<QByteArray> bytes = encoded();
    if (!bytes)
        return;
    const QString failure = AtomicFile::tryWrite(fileURL(), *bytes, AtomicFile::privateMode);
    if (!failure.isEmpty())
        Log::warning(lcTelemetry, "CrashBreadcrumb", QStringLiteral("breadcrumb not written: %1").arg(failure));
}
