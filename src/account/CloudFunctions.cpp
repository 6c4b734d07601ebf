/*
 * Turns cloud calls into HTTP requests and their replies into typed values or a
 * CloudFunctionError. The authenticated POSTs share post(), which gets the identity token first,
 * adds the attestation header when there is a token for it, and lets only a 2xx JSON object
 * through; postForAck() also checks for "ok". submitCrash() and the wallpaper sync build their own
 * requests, since one goes without the identity token and the other patches a document. Endpoints,
 * HTTP client and account come from context(), which coroutines copy before they first suspend.
 * The two background writes are queued on the event loop and report failures to the log.
 */
#include "account/CloudFunctions.h"

#include "BuildConfig.h"
#include "account/AuthManager.h"
#include "platform/backend/DocumentPaths.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/core/Log.h"
#include "platform/net/HttpResponseText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>

#include <cmath>

namespace {

const char* const type = "CloudFunctions";

const QString downloadTokenFunction = QStringLiteral("downloadToken");
const QString saveLoopEditFunction = QStringLiteral("saveLoopEdit");
const QString listLoopEditsFunction = QStringLiteral("listLoopEdits");
const QString deleteLoopEditFunction = QStringLiteral("deleteLoopEdit");
const QString recordLoopPlayFunction = QStringLiteral("recordLoopPlay");
const QString mailchimpFunction = QStringLiteral("tavroMailchimp");
const QString feedbackFunction = QStringLiteral("feedback");
const QString submitCrashFunction = QStringLiteral("submitCrash");

const QString platformName = QStringLiteral("linux");
const QByteArray jsonContentType = "application/json";

// Holds the context given to setContext(); empty means that the build's context applies.
std::optional<CloudFunctions::Context>& replacedContext()
{
    static std::optional<CloudFunctions::Context> context;
    return context;
}

// ---- reading reply records: required members must be there with their type; optional ones
// may be absent or null.

using TypeCheck = bool (QJsonValue::*)() const;

// The member when it has the type; absent or null gives an undefined value when it is optional.
QJsonValue member(const QJsonObject& object, const char* key, TypeCheck hasType, const char* expected,
                  bool optional = false)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Optional forgives only absence and null: an optional "speed" of null comes back undefined,
    // but the text "1.5" still fails the type check below and throws.
    if (optional && (value.isUndefined() || value.isNull()))
        return QJsonValue(QJsonValue::Undefined);
    // A missing key yields an undefined value, which fails the type checks used here, so this one
    // test covers both a missing member and one of the wrong type.
    if (!(value.*hasType)())
        throw CloudFunctionError::decodingError(
            QStringLiteral("the member \"%1\" is missing or not %2").arg(QLatin1String(key), QLatin1String(expected)));
    return value;
}

QString requiredText(const QJsonObject& object, const char* key)
{
    return member(object, key, &QJsonValue::isString, "text").toString();
}

double requiredNumber(const QJsonObject& object, const char* key)
{
    return member(object, key, &QJsonValue::isDouble, "a number").toDouble();
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, key, &QJsonValue::isString, "text", true);
    // Keeps an absent member apart from an empty text: null gives nullopt, "" gives a set but
    // empty string.
    return value.isUndefined() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<double> optionalNumber(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, key, &QJsonValue::isDouble, "a number", true);
    return value.isUndefined() ? std::nullopt : std::optional<double>(value.toDouble());
}

// ---- the request

QString versionOrUnknown(const char* value)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

QUrl functionURL(const CloudFunctions::Context& context, const QString& function)
{
    // The base URL has to end in "/", because the function name is appended without a separator.
    // Strict parsing makes a malformed address invalid instead of repairing it, and the callers
    // test isValid() before sending.
    return QUrl(context.functionsBaseURL + function, QUrl::StrictMode);
}

QCoro::Task<HttpClient::Headers> withAttestation(AttestationClient* attestation, HttpClient::Headers headers)
{
    // Attestation is optional: with no client, no token or an empty one, the headers come back
    // unchanged and the request still goes out.
    if (attestation) {
        const std::optional<QString> token = co_await attestation->currentToken();
        if (token && !token->isEmpty())
            headers.append({ "X-Firebase-AppCheck", token->toUtf8() });
    }
    co_return headers;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended;
// references could outlive what the caller passed.
QCoro::Task<HttpResponse> transfer(CloudFunctions::Context context, QUrl url, HttpClient::Headers headers,
                                   QByteArray body)
{
    try {
        // The co_await has to stand inside the try block, as the transfer's exception surfaces
        // where the result is awaited. Only NetworkError is translated; other exceptions pass
        // unchanged.
        co_return co_await context.http->post(url, headers, body, context.requestOptions);
    } catch (const NetworkError& error) {
        throw CloudFunctionError::networkError(error.message());
    }
}

QJsonObject replyObject(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw CloudFunctionError::decodingError(QStringLiteral("the reply is not JSON: ") + parseError.errorString());
    // Valid JSON need not be an object: "[1,2]" parses without error and is turned away here.
    if (!document.isObject())
        throw CloudFunctionError::decodingError(QStringLiteral("the reply is not a JSON object"));
    return document.object();
}

void requireFinite(double value, const char* field)
{
    // JSON has no notation for NaN or infinity, and Qt would write null in their place. A NaN
    // speed therefore stops the call with "Cannot encode speed: nan is not a finite number".
    if (!std::isfinite(value))
        throw CloudFunctions::EncodingError(
            QStringLiteral("Cannot encode %1: %2 is not a finite number").arg(QLatin1String(field)).arg(value));
}

// Wraps a text in the typed form that document fields use: abc becomes {"stringValue":"abc"}.
QJsonObject stringValue(const QString& text)
{
    return { { QStringLiteral("stringValue"), text } };
}

} // namespace

// ---- context

CloudFunctions::Context CloudFunctions::Context::fromBuild()
{
    Context context;
    context.functionsBaseURL = QString::fromUtf8(BuildConfig::functionsBaseURL);
    context.documentBaseURL = QString::fromUtf8(BuildConfig::documentBaseURL);
    context.projectId = QString::fromUtf8(BuildConfig::projectId);
    context.http = &HttpClient::shared();
    context.attestation = &UnavailableAttestationClient::shared();
    // The account service is looked up when a callback runs, not when the context is built.
    // AuthManager::shared() makes the manager on first use and ends the process without an API
    // key, so building a context must not trigger it. requestOptions keeps its defaults.
    context.idToken = [] { return AuthManager::shared().getIDToken(); };
    context.uid = [] { return AuthManager::shared().uid(); };
    context.email = [] { return AuthManager::shared().email(); };
    return context;
}

void CloudFunctions::setContext(std::optional<Context> context)
{
    // Affects calls that start later; those under way go on with the copy they took.
    replacedContext() = std::move(context);
}

const CloudFunctions::Context& CloudFunctions::context()
{
    // The returned reference points into storage that setContext() can change, so code that
    // suspends has to copy the context first. The build's context is made only when it is first
    // needed without a replacement, then kept for the rest of the run.
    if (replacedContext())
        return *replacedContext();
    static const Context built = Context::fromBuild();
    return built;
}

// ---- the transport

QCoro::Task<QJsonObject> CloudFunctions::post(QString function, std::optional<QJsonObject> body)
{
    // A copy, because the context may be replaced while this coroutine waits for the token or the
    // reply.
    const Context current = context();
    // Awaited before anything is sent and outside any try block, so a sign-in or refresh error
    // reaches the caller with its own type.
    const QString idToken = co_await current.idToken();
    const QUrl url = functionURL(current, function);
    if (!url.isValid())
        throw CloudFunctionError::networkError(QStringLiteral("Bad URL"));
    HttpClient::Headers headers { { "Authorization", "Bearer " + idToken.toUtf8() }, { "Content-Type", jsonContentType } };
    headers = co_await withAttestation(current.attestation, std::move(headers));
    // A call without a body still sends an empty JSON object, matching the JSON content type.
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray("{}");

    const HttpResponse response = co_await transfer(current, url, std::move(headers), payload);
    // Must precede the success check, since the httpError() branch dereferences statusCode.
    if (!response.statusCode)
        throw CloudFunctionError::networkError(QStringLiteral("Bad server response"));
    if (!HttpResponseText::isSuccess(response))
        throw CloudFunctionError::httpError(*response.statusCode, HttpResponseText::body(response));
    co_return replyObject(response.body);
}

// Replies of this form carry only "ok", whose value nobody reads; the reply must still decode.
QCoro::Task<void> CloudFunctions::postForAck(QString function, std::optional<QJsonObject> body)
{
    const QJsonObject reply = co_await post(std::move(function), std::move(body));
    // Called only for its exception: {"ok":false} passes just like {"ok":true}, while {} or
    // {"ok":1} throws a decoding error.
    member(reply, "ok", &QJsonValue::isBool, "a boolean");
}

// ---- the calls

CloudFunctions::LoopEditWire CloudFunctions::LoopEditWire::fromJson(const QJsonValue& value)
{
    // Tested first because toObject() on another type returns an empty object, and the error would
    // then blame a missing "id" instead of the element itself.
    if (!value.isObject())
        throw CloudFunctionError::decodingError(QStringLiteral("a saved version is not a JSON object"));
    const QJsonObject object = value.toObject();
    LoopEditWire edit;
    edit.id = requiredText(object, "id");
    edit.sourceLoopId = requiredText(object, "sourceLoopId");
    edit.kind = requiredText(object, "kind");
    // The adjustments are optional one by one, so a version that changes only the speed leaves
    // lookId, strength, hue and temperature at nullopt.
    edit.speed = optionalNumber(object, "speed");
    edit.lookId = optionalText(object, "lookId");
    edit.strength = optionalNumber(object, "strength");
    edit.hue = optionalNumber(object, "hue");
    edit.temperature = optionalNumber(object, "temperature");
    edit.name = requiredText(object, "name");
    edit.createdAt = requiredNumber(object, "createdAt");
    return edit;
}

QCoro::Task<QUrl> CloudFunctions::downloadToken(QString loopId, std::optional<QString> variant)
{
    QJsonObject request { { QStringLiteral("loopId"), loopId } };
    // Without a variant the member is left out altogether, not sent as null or empty text.
    if (variant)
        request.insert(QStringLiteral("variant"), *variant);
    const QJsonObject reply = co_await post(downloadTokenFunction, std::move(request));
    const QString text = requiredText(reply, "url");
    // Only an address this client would contact is usable: never a file, never plain http elsewhere.
    const QUrl url(text, QUrl::StrictMode);
    // A text such as "files/a" parses as a valid URL but has no scheme, hence the separate
    // isRelative() test. Status 0 makes reason() speak of an unusable address instead of a server
    // answer.
    if (text.isEmpty() || !url.isValid() || url.isRelative() || !HttpClient::isAllowed(url))
        throw CloudFunctionError::httpError(0, QStringLiteral("Invalid URL in response"));
    co_return url;
}

QCoro::Task<void> CloudFunctions::saveLoopEdit(QString editId, QString sourceLoopId, double speed, QString lookId,
                                               double strength, QString name)
{
    // Both numbers are checked before the request is built, so a bad value costs no token refresh
    // or transfer. As this is a coroutine, the exception reaches the caller when the task is
    // awaited.
    requireFinite(speed, "speed");
    requireFinite(strength, "strength");
    QJsonObject request {
        { QStringLiteral("editId"), editId }, { QStringLiteral("sourceLoopId"), sourceLoopId },
        { QStringLiteral("speed"), speed },   { QStringLiteral("lookId"), lookId },
        { QStringLiteral("strength"), strength }, { QStringLiteral("name"), name },
    };
    co_await postForAck(saveLoopEditFunction, std::move(request));
}

QCoro::Task<QList<CloudFunctions::LoopEditWire>> CloudFunctions::listLoopEdits()
{
    const QJsonObject reply = co_await post(listLoopEditsFunction, std::nullopt);
    QList<LoopEditWire> edits;
    // The list is all or nothing: one malformed element throws and discards those already read. An
    // empty array gives an empty list, but a missing "edits" is an error.
    for (const QJsonValue& element : member(reply, "edits", &QJsonValue::isArray, "an array").toArray())
        edits.append(LoopEditWire::fromJson(element));
    co_return edits;
}

QCoro::Task<void> CloudFunctions::deleteLoopEdit(QString editId)
{
    QJsonObject request { { QStringLiteral("editId"), editId } };
    co_await postForAck(deleteLoopEditFunction, std::move(request));
}

QCoro::Task<void> CloudFunctions::registerMailchimp()
{
    co_await postForAck(mailchimpFunction, std::nullopt);
}

QCoro::Task<void> CloudFunctions::sendFeedback(QString message)
{
    // Empty version values from the build are sent as "unknown", so the server gets a text in both
    // fields either way.
    const QJsonObject meta {
        { QStringLiteral("appVersion"), versionOrUnknown(BuildConfig::appVersion) },
        { QStringLiteral("buildNumber"), versionOrUnknown(BuildConfig::buildNumber) },
        { QStringLiteral("os"), QStringLiteral("Linux") },
        { QStringLiteral("osVersion"), QSysInfo::prettyProductName() },
    };
    QJsonObject request {
        { QStringLiteral("product"), QStringLiteral("tavro") },
        { QStringLiteral("message"), message },
        { QStringLiteral("meta"), meta },
    };
    co_await postForAck(feedbackFunction, std::move(request));
}

QCoro::Task<bool> CloudFunctions::submitCrash(CrashReport report)
{
    // Does not go through post(), which would demand an identity token and throw on a bad reply;
    // here a bad address, an unencodable report, a failed transfer or a non-2xx status all come
    // out as false.
    const Context current = context();
    const QUrl url = functionURL(current, submitCrashFunction);
    if (!url.isValid())
        co_return false;
    HttpClient::Headers headers { { "Content-Type", jsonContentType } };
    headers = co_await withAttestation(current.attestation, std::move(headers));
    const std::optional<QByteArray> payload = report.encoded();
    if (!payload)
        co_return false;
    // Declared outside the try block so that it stays empty after a failed transfer; the final
    // expression then gives false. A 500 reply also gives false, but without a log line.
    std::optional<HttpResponse> response;
    try {
        response = co_await current.http->post(url, headers, *payload, current.requestOptions);
    } catch (const NetworkError& error) {
        Log::warning(lcAccount(), type, QStringLiteral("submitCrash failed: ") + error.message());
    }
    co_return response && HttpResponseText::isSuccess(*response);
}

// ---- the background writes

void CloudFunctions::recordLoopPlay(QString loopId)
{
    // The zero timer lets the caller return before any work starts. The lambda owns the id, and
    // recordLoopPlayNow() takes its own copy, because the lambda can be gone while the coroutine
    // is still waiting.
    QTimer::singleShot(0, [loopId = std::move(loopId)] { recordLoopPlayNow(loopId); });
}

QCoro::Task<void> CloudFunctions::recordLoopPlayNow(QString loopId)
{
    // The timer callback drops the task, so no caller could receive an exception. The handler is
    // broad because post() can fail over the token, the transfer, the status or the decoding.
    try {
        QJsonObject request { { QStringLiteral("loopId"), loopId }, { QStringLiteral("platform"), platformName } };
        co_await postForAck(recordLoopPlayFunction, std::move(request));
    } catch (const std::exception& error) {
        Log::warning(lcAccount(), type, QStringLiteral("recordLoopPlay failed: ") + HttpResponseText::describe(error));
    }
}

const QStringList& CloudFunctions::wallpaperFields()
{
    // Must name the same fields as the body built in syncCurrentWallpaperNow(). Under Firestore's
    // update mask, a field listed here but missing from the body is deleted, and document fields
    // not listed stay untouched.
    static const QStringList fields { QStringLiteral("currentLoopId"), QStringLiteral("currentLoopTitle"),
                                      QStringLiteral("email"),         QStringLiteral("platform"),
                                      QStringLiteral("appVersion"),    QStringLiteral("updatedAtMs") };
    return fields;
}

QUrl CloudFunctions::userDocumentURL(const Context& context, const QString& uid)
{
    std::optional<QByteArray> address = DocumentPaths::userDocumentAddress(context.documentBaseURL, context.projectId, uid);
    // An id that cannot form a path segment ends as an empty, invalid URL, which the caller tests
    // before sending.
    if (!address)
        return {};
    // The first field follows "?" and the later ones "&":
    // ?updateMask.fieldPaths=currentLoopId&updateMask.fieldPaths=currentLoopTitle and so on.
    QByteArray separator = "?";
    for (const QString& field : wallpaperFields()) {
        *address += separator + "updateMask.fieldPaths=" + field.toUtf8();
        separator = "&";
    }
    // The address is already percent-encoded, so it is parsed as encoded bytes and the escapes in
    // the account id are kept.
    return QUrl::fromEncoded(*address, QUrl::StrictMode);
}

void CloudFunctions::syncCurrentWallpaper(QString loopId, QString loopTitle)
{
    // Both texts move into the lambda, as the caller's strings may be gone by the time the timer
    // fires.
    QTimer::singleShot(0, [loopId = std::move(loopId), loopTitle = std::move(loopTitle)] {
        syncCurrentWallpaperNow(loopId, loopTitle);
    });
}

QCoro::Task<void> CloudFunctions::syncCurrentWallpaperNow(QString loopId, QString loopTitle)
{
    const Context current = context();
    QString idToken;
    try {
        // The token comes first because this wait can be long and the account can change during
        // it. The uid and e-mail are read afterwards, with no suspension between them, so they
        // describe the same account.
        idToken = co_await current.idToken();
    } catch (const std::exception& error) {
        Log::warning(lcAccount(), type, QStringLiteral("wallpaper sync failed: ") + HttpResponseText::describe(error));
        co_return;
    }
    const QString uid = current.uid();
    // Nobody is signed in, so there is no document to update; this is a normal case and is not
    // logged.
    if (uid.isEmpty())
        co_return;
    const QUrl url = userDocumentURL(current, uid);
    if (!url.isValid())
        co_return;

    // Each value carries its type. Firestore's JSON form writes 64-bit integers as decimal text,
    // so a time of 1700000000000 goes out as {"integerValue":"1700000000000"}.
    const QJsonObject fields {
        { QStringLiteral("currentLoopId"), stringValue(loopId) },
        { QStringLiteral("currentLoopTitle"), stringValue(loopTitle) },
        { QStringLiteral("email"), stringValue(current.email()) },
        { QStringLiteral("platform"), stringValue(platformName) },
        { QStringLiteral("appVersion"), stringValue(versionOrUnknown(BuildConfig::appVersion)) },
        { QStringLiteral("updatedAtMs"),
          QJsonObject { { QStringLiteral("integerValue"), QString::number(QDateTime::currentMSecsSinceEpoch()) } } },
    };
    // The typed values sit under one "fields" member, as in
    // {"fields":{"currentLoopId":{"stringValue":"a"}}}.
    const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("fields"), fields } }).toJson(QJsonDocument::Compact);
    const HttpClient::Headers headers { { "Authorization", "Bearer " + idToken.toUtf8() },
                                        { "Content-Type", jsonContentType } };
    std::optional<HttpResponse> response;
    try {
        response = co_await current.http->patch(url, headers, body, current.requestOptions);
    } catch (const NetworkError& error) {
        Log::warning(lcAccount(), type, QStringLiteral("wallpaper sync failed: ") + error.message());
        // Leaves here because response is still empty; the check below dereferences it.
        co_return;
    }
    // A failing status is only logged, for example "wallpaper sync HTTP 403", with no retry. The
    // status is tested first because it may be absent; such a reply passes without a log line.
    if (response->statusCode && !HttpResponseText::isSuccess(*response))
        Log::warning(lcAccount(), type, QStringLiteral("wallpaper sync HTTP %1").arg(*response->statusCode));
}
