/*
 * Turns a crash report into JSON and back. Writing goes from the fields through toJson to compact
 * bytes in encoded; reading goes from bytes through decoded to fromJson, which checks the members
 * before it builds a report. Both directions share one set of key constants, so a renamed key
 * still round-trips, but bytes stored under the old name of a required member no longer decode.
 */
#include "account/CrashReport.h"

#include "platform/core/JsonFields.h"

#include <QJsonDocument>

#include <cmath>

namespace {

namespace Key {
const QString installId = QStringLiteral("installId");
const QString platform = QStringLiteral("platform");
const QString appVersion = QStringLiteral("appVersion");
const QString build = QStringLiteral("build");
const QString os = QStringLiteral("os");
const QString osVersion = QStringLiteral("osVersion");
const QString hwModel = QStringLiteral("hwModel");
const QString signature = QStringLiteral("signature");
const QString exceptionType = QStringLiteral("exceptionType");
const QString terminationReason = QStringLiteral("terminationReason");
const QString loopId = QStringLiteral("loopId");
const QString displayCount = QStringLiteral("displayCount");
const QString callStack = QStringLiteral("callStack");
const QString crashedAt = QStringLiteral("crashedAt");
} // namespace Key

} // namespace

QJsonObject CrashReport::toJson() const
{
    QJsonObject object{{Key::installId, installId},
                       {Key::platform, platform},
                       {Key::appVersion, appVersion},
                       {Key::build, build},
                       {Key::os, os},
                       {Key::osVersion, osVersion},
                       {Key::hwModel, hwModel},
                       {Key::signature, signature},
                       {Key::exceptionType, exceptionType},
                       {Key::displayCount, displayCount},
                       {Key::callStack, callStack},
                       {Key::crashedAt, crashedAt}};
    // An engaged optional that holds an empty string is still written; only a disengaged one
    // leaves no member.
    if (terminationReason)
        object.insert(Key::terminationReason, *terminationReason);
    if (loopId)
        object.insert(Key::loopId, *loopId);
    return object;
}

std::optional<QByteArray> CrashReport::encoded() const
{
    // Qt writes NaN or infinity as null, which would lose the time without any error. toJson makes
    // no such check, so bytes meant for storage or upload should come from here.
    if (!std::isfinite(crashedAt))
        return std::nullopt;
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<CrashReport> CrashReport::fromJson(const QJsonObject& object)
{
    using namespace JsonFields;
    const auto installId = string(object, Key::installId);
    const auto platform = string(object, Key::platform);
    const auto appVersion = string(object, Key::appVersion);
    const auto build = string(object, Key::build);
    const auto os = string(object, Key::os);
    const auto osVersion = string(object, Key::osVersion);
    const auto hwModel = string(object, Key::hwModel);
    const auto signature = string(object, Key::signature);
    const auto exceptionType = string(object, Key::exceptionType);
    const auto displayCount = integer(object, Key::displayCount);
    const auto callStack = string(object, Key::callStack);
    const auto crashedAt = number(object, Key::crashedAt);
    // An empty result is valid for an optional member, so it cannot also signal a value of the
    // wrong type; this flag, passed to both reads, carries that instead.
    bool optionalsOk = true;
    const auto terminationReason = optionalString(object, Key::terminationReason, optionalsOk);
    const auto loopId = optionalString(object, Key::loopId, optionalsOk);
    // One bad member refuses the whole report, and the dereferences below rely on this test. The
    // two optional members are judged by the flag alone, since they may be empty.
    if (!installId || !platform || !appVersion || !build || !os || !osVersion || !hwModel || !signature
        || !exceptionType || !displayCount || !callStack || !crashedAt || !optionalsOk)
        return std::nullopt;
    // The values are matched to the fields by position, so this order must follow the declaration
    // in the struct. Most neighbours are strings: swapping platform and appVersion would still
    // compile.
    return CrashReport{*installId, *platform,      *appVersion,       *build,  *os,
                       *osVersion, *hwModel,       *signature,        *exceptionType,
                       terminationReason, loopId, *displayCount, *callStack, *crashedAt};
}

std::optional<CrashReport> CrashReport::decoded(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: "[]" parses without an error but is not an object. Empty input
    // already fails as a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
