/*
 * Adds play seconds to a per-day map in the user's document and clears old days from it.
 * increment() takes a copy of the context, gets the user and a token, lets
 * pruneStaleDaysIfNeeded() run first and then posts one commit that the server applies as an
 * addition. The prune reads the day map, picks the old keys and patches them away, at most once
 * per local day and user, held by a marker in the user defaults. Exceptions from the token call
 * and the requests are caught and logged, so a failed prune does not hold back the increment.
 */
#include "telemetry/PlaytimeStore.h"

#include "BuildConfig.h"
#include "account/AuthManager.h"
#include "platform/backend/DocumentPaths.h"
#include "platform/core/Log.h"
#include "platform/net/HttpResponseText.h"
#include "platform/core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QRegularExpression>
#include <QUrl>

namespace {

const char* const type = "PlaytimeStore";
const QString dayMapField = QStringLiteral("playSecondsByDay");
const QByteArray jsonContentType = "application/json";

// A day key holds "-", so in a field path it goes between backticks.
QString dayFieldPath(const QString& dayKey)
{
    return dayMapField + QStringLiteral(".`") + dayKey + QLatin1Char('`');
}

QByteArray bearer(const QString& token)
{
    return "Bearer " + token.toUtf8();
}

// Both changes travel in one write, so the seconds and the time stamp are applied together. The
// server does the adding, so no earlier read is needed and increments that overlap do not
// overwrite each other. The number is sent as text because the database's JSON form carries 64-bit
// integers as strings.
QByteArray commitBody(const QString& documentName, const QString& dayKey, qint64 seconds)
{
    const QJsonArray transforms {
        QJsonObject { { QStringLiteral("fieldPath"), dayFieldPath(dayKey) },
                      { QStringLiteral("increment"),
                        QJsonObject { { QStringLiteral("integerValue"), QString::number(seconds) } } } },
        QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("lastPlayingAt") },
                      { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } },
    };
    const QJsonObject write { { QStringLiteral("transform"),
                                QJsonObject { { QStringLiteral("document"), documentName },
                                              { QStringLiteral("fieldTransforms"), transforms } } } };
    return QJsonDocument(QJsonObject { { QStringLiteral("writes"), QJsonArray { write } } }).toJson(QJsonDocument::Compact);
}

// The day map of a document read with the field mask; none when the reply does not hold one.
std::optional<QJsonObject> dayMap(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    QJsonValue value = document.object();
    // Each step goes one object deeper: the document's fields, the day map's value, its map
    // wrapper, then the days themselves. A missing level, such as a document without a day map,
    // gives none, and the caller then has nothing to prune.
    for (const char* key : { "fields", "playSecondsByDay", "mapValue", "fields" }) {
        value = value.toObject().value(QLatin1String(key));
        if (!value.isObject())
            return std::nullopt;
    }
    return value.toObject();
}

// The date of a day key, or none when the text is not one ("yyyy-MM-dd" in ASCII digits).
std::optional<QDate> dayOf(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!pattern.match(key).hasMatch())
        return std::nullopt;
    // The pattern only fixes the shape; a key like "2025-02-30" passes it and is rejected here as
    // no real date. Keys that give no date are never counted as stale, so they are not deleted.
    const QDate date = QDate::fromString(key, Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Day keys whose local midnight lies before the same clock time `keptDays` days back.
QStringList staleDayKeys(const QJsonObject& days, const QDateTime& now, int keptDays)
{
    // With 35 days kept and now at 10 March 2025 15:00, the cutoff is 3 February 15:00. The key
    // "2025-02-03" starts at midnight, before the cutoff, and is stale; "2025-02-04" is the oldest
    // one kept.
    const QDateTime cutoff = now.addDays(-keptDays);
    QStringList stale;
    for (auto it = days.begin(); it != days.end(); ++it) {
        const std::optional<QDate> day = dayOf(it.key());
        if (day && QDateTime(*day, QTime(0, 0), now.timeZone()) < cutoff)
            stale.append(it.key());
    }
    return stale;
}

std::optional<PlaytimeStore::Context>& replacedContext()
{
    static std::optional<PlaytimeStore::Context> context;
    return context;
}

} // namespace

PlaytimeStore::Context PlaytimeStore::Context::fromBuild()
{
    Context context;
    context.documentBaseURL = QString::fromUtf8(BuildConfig::documentBaseURL);
    context.projectId = QString::fromUtf8(BuildConfig::projectId);
    context.http = &HttpClient::shared();
    context.uid = [] { return AuthManager::shared().uid(); };
    context.idToken = [] { return AuthManager::shared().getIDToken(); };
    context.defaults = &UserDefaults::standard();
    context.now = [] { return QDateTime::currentDateTime(); };
    context.requestOptions.deadline = std::chrono::seconds(60);
    return context;
}

void PlaytimeStore::setContext(std::optional<Context> context)
{
    replacedContext() = std::move(context);
}

const PlaytimeStore::Context& PlaytimeStore::context()
{
    if (replacedContext())
        return *replacedContext();
    // Built on the first call that finds no replacement, then reused for the rest of the process.
    static const Context built = Context::fromBuild();
    return built;
}

void PlaytimeStore::incrementPlaySeconds(qint64 seconds)
{
    // The task is dropped and runs on by itself; nobody is there to receive an exception from it.
    increment(seconds);
}

QCoro::Task<> PlaytimeStore::increment(qint64 seconds)
{
    // A copy, because setContext() may replace the shared one while this coroutine is suspended,
    // and a reference would then dangle. The uid below is likewise read once, so the prune and the
    // commit concern the same user.
    const Context current = context();
    const QString uid = current.uid();
    if (uid.isEmpty())
        co_return;
    QString token;
    try {
        token = co_await current.idToken();
    } catch (const std::exception& error) {
        Log::warning(lcTelemetry(), type, QStringLiteral("increment failed: ") + HttpResponseText::describe(error));
        co_return;
    }
    // One day for the whole increment, even when midnight passes while it runs.
    const QString today = localDayKey(current.now());
    co_await pruneStaleDaysIfNeeded(current, uid, token, today);

    const QUrl url(DocumentPaths::documentsRoot(current.documentBaseURL, current.projectId) + QStringLiteral(":commit"));
    // This is a resource name inside the JSON body, not part of an address, so the uid goes in
    // without percent-encoding.
    const QString documentName = QStringLiteral("projects/") + current.projectId
        + QStringLiteral("/databases/(default)/documents/users/") + uid;
    const QByteArray body = commitBody(documentName, today, seconds);
    const HttpClient::Headers headers { { "Authorization", bearer(token) }, { "Content-Type", jsonContentType } };
    std::optional<HttpResponse> response;
    try {
        response = co_await current.http->post(url, headers, body, current.requestOptions);
    } catch (const std::exception& error) {
        Log::warning(lcTelemetry(), type, QStringLiteral("increment failed: ") + HttpResponseText::describe(error));
        co_return;
    }
    if (response->statusCode && !HttpResponseText::isSuccess(*response))
        Log::warning(lcTelemetry(), type,
                     QStringLiteral("increment HTTP %1: %2").arg(*response->statusCode).arg(HttpResponseText::body(*response)));
}

QString PlaytimeStore::localDayKey(const QDateTime& moment)
{
    return moment.date().toString(Qt::ISODate);
}

// Parameters are taken by value so that the coroutine owns them across its suspensions.
QCoro::Task<> PlaytimeStore::pruneStaleDaysIfNeeded(Context context, QString uid, QString token, QString today)
{
    const QString markerKey = pruneMarkerKeyPrefix + uid;
    // Nothing suspends between this check and the writing of the marker, so of several increments
    // running at once only the first of the day prunes. The uid in the key gives each account its
    // own marker.
    if (context.defaults->stringValue(markerKey) == today)
        co_return;
    // Written before any request: a prune that fails waits for the next local day.
    context.defaults->setValue(markerKey, today);

    const std::optional<QByteArray> address = DocumentPaths::userDocumentAddress(context.documentBaseURL, context.projectId, uid);
    if (!address)
        co_return;
    // The mask limits the reply to the day map, the only field needed here.
    const QUrl readURL = QUrl::fromEncoded(*address + "?mask.fieldPaths=" + dayMapField.toUtf8(), QUrl::StrictMode);
    if (!readURL.isValid())
        co_return;
    const HttpClient::Headers readHeaders { { "Authorization", bearer(token) } };
    std::optional<HttpResponse> read;
    try {
        read = co_await context.http->get(readURL, readHeaders, context.requestOptions);
    } catch (const std::exception& error) {
        Log::warning(lcTelemetry(), type, QStringLiteral("prune failed: ") + HttpResponseText::describe(error));
        co_return;
    }
    if (!HttpResponseText::isSuccess(*read))
        co_return;
    const std::optional<QJsonObject> days = dayMap(read->body);
    if (!days)
        co_return;
    const QStringList stale = staleDayKeys(*days, context.now(), keptDays);
    // This return also protects the document: without stale keys the patch below would carry no
    // update mask, and an empty body without a mask replaces the whole document.
    if (stale.isEmpty())
        co_return;

    // Every masked field the body does not hold is deleted: exactly the stale days.
    QByteArray patchAddress = *address;
    // The first key follows "?" and later ones "&", each as its own updateMask.fieldPaths
    // parameter. The backticks around a day are percent-encoded, so "2025-02-03" ends up as
    // playSecondsByDay.%602025-02-03%60.
    QByteArray separator = "?";
    for (const QString& key : stale) {
        patchAddress += separator + "updateMask.fieldPaths=" + QUrl::toPercentEncoding(dayFieldPath(key));
        separator = "&";
    }
    const QUrl patchURL = QUrl::fromEncoded(patchAddress, QUrl::StrictMode);
    if (!patchURL.isValid())
        co_return;
    const HttpClient::Headers patchHeaders { { "Authorization", bearer(token) }, { "Content-Type", jsonContentType } };
    const QByteArray noFields = R"({"fields":{}})";
    try {
        co_await context.http->patch(patchURL, patchHeaders, noFields, context.requestOptions);
    } catch (const std::exception& error) {
        Log::warning(lcTelemetry(), type, QStringLiteral("prune failed: ") + HttpResponseText::describe(error));
    }
}
