/*
 * Runs one-off queries by POST and turns repeated polling into live listeners. runQuery() encodes
 * a query, sends it and decodes the reply, while addSnapshotListener() puts an entry in
 * m_listeners and starts poll() for it. Each poll hands its outcome to deliver() or
 * deliverError(), then either polls once more or arms the next wait through scheduleNextPoll().
 * Listener callbacks and suspended queries can both outlast an entry, so the code carries ids
 * across those points and looks the entry up again afterwards.
 */
#include "platform/backend/DocumentStore.h"

#include "BuildConfig.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkReturn.h"
#include "platform/system/SystemEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Integers go out as decimal text, so 5 becomes {"integerValue": "5"}, and decodeInteger() reads
// the same form back. A type without a case here, such as a list, is sent as null rather than
// refused.
QJsonObject encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return { { "booleanValue", value.toBool() } };
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return { { "integerValue", QString::number(value.toLongLong()) } };
    case QMetaType::Double:
        return { { "doubleValue", value.toDouble() } };
    case QMetaType::QString:
        return { { "stringValue", value.toString() } };
    default:
        return { { "nullValue", QJsonValue::Null } };
    }
}

QJsonObject fieldReference(const QString& path)
{
    return { { "fieldPath", path } };
}

// The body names only the collection; the parent it is looked up under, the documents root, comes
// from the address built in runQueryURL().
QByteArray encodeQuery(const DocumentStore::Query& query)
{
    const QJsonObject filter { { "fieldFilter",
                                 QJsonObject { { "field", fieldReference(query.equalField) },
                                               { "op", "EQUAL" },
                                               { "value", encodeValue(query.equalValue) } } } };
    const QJsonObject order { { "field", fieldReference(query.orderAscendingBy) }, { "direction", "ASCENDING" } };
    const QJsonObject structured { { "from", QJsonArray { QJsonObject { { "collectionId", query.collection } } } },
                                   { "where", filter },
                                   { "orderBy", QJsonArray { order } } };
    return QJsonDocument(QJsonObject { { "structuredQuery", structured } }).toJson(QJsonDocument::Compact);
}

// Integers travel as decimal text.
QVariant decodeInteger(const QJsonValue& value)
{
    bool ok = false;
    // toString() gives an empty string for anything but JSON text, so a bare number 5 fails the
    // parse and decodes to a null QVariant, as does text outside the 64-bit range.
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

// Doubles travel as JSON numbers, the special values as text.
QVariant decodeDouble(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    const QString text = value.toString();
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    return {};
}

// Calls decodeValue(), which calls back here for maps, so nesting is followed to its end. A field
// whose value cannot be decoded keeps its key, with a null QVariant.
QVariantMap decodeFields(const QJsonObject& fields)
{
    QVariantMap data;
    for (auto field = fields.constBegin(); field != fields.constEnd(); ++field)
        data.insert(field.key(), DocumentStore::decodeValue(field.value()));
    return data;
}

// A whole catalog in one reply: far larger than an API record.
HttpClient::RequestOptions queryOptions()
{
    HttpClient::RequestOptions options;
    options.maxReplyBytes = 64 * 1024 * 1024;
    return options;
}

DocumentStore::QueryError unreadable(const QString& why)
{
    return DocumentStore::QueryError(QStringLiteral("The document database sent an unreadable reply (%1)").arg(why));
}

} // namespace

DocumentStore::ListenerRegistration::ListenerRegistration(DocumentStore* store, int id)
    : m_store(store)
    , m_id(id)
{
}

DocumentStore::ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_store(std::exchange(other.m_store, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

DocumentStore::ListenerRegistration& DocumentStore::ListenerRegistration::operator=(ListenerRegistration&& other) noexcept
{
    // Without this check a self-move would remove the listener it is meant to keep. The listener
    // held so far is removed before the other one is taken over.
    if (this != &other) {
        remove();
        m_store = std::exchange(other.m_store, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

DocumentStore::ListenerRegistration::~ListenerRegistration()
{
    remove();
}

void DocumentStore::ListenerRegistration::remove()
{
    // m_store is a QPointer and turns null when the store is destroyed, so a registration may
    // outlive its store. Clearing it below makes a second remove() do nothing.
    if (m_store)
        m_store->removeListener(m_id);
    m_store = nullptr;
    m_id = 0;
}

bool DocumentStore::ListenerRegistration::isActive() const
{
    return m_store && m_store->m_listeners.count(m_id) > 0;
}

DocumentStore& DocumentStore::shared()
{
    Configuration configuration;
    configuration.baseURL = QUrl(QString::fromUtf8(BuildConfig::documentBaseURL));
    configuration.projectId = QString::fromUtf8(BuildConfig::projectId);
    // Built on the first call only; the configuration assembled on later calls is not used.
    static DocumentStore store(configuration, HttpClient::shared());
    return store;
}

DocumentStore::DocumentStore(Configuration configuration, HttpClient& http, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_http(http)
{
    if (!m_configuration.startDelayedCall)
        m_configuration.startDelayedCall = startDelayedCall;
    watchNetwork();
}

DocumentStore::~DocumentStore() = default;

void DocumentStore::watchNetwork()
{
    // Without a reachability backend only the timer and wakes poll.
    NetworkReturn::observe(this, [this] { networkReturned(); });
}

void DocumentStore::networkReturned()
{
    Log::info(lcNet, "DocumentStore", QStringLiteral("the network is back: %1 listener(s) poll now").arg(m_listeners.size()));
    // The back-offs are reset before polling, so a poll that fails now waits the first interval
    // and not one grown while the network was away.
    for (auto& [id, listening] : m_listeners)
        listening.backoff.reset();
    pollNow();
}

void DocumentStore::pollAfterWake(const SystemEvents& events)
{
    connect(&events, &SystemEvents::machineDidWake, this, &DocumentStore::pollNow);
}

QUrl DocumentStore::runQueryURL() const
{
    // Resolving a relative address replaces whatever follows the last "/" of the base path, so
    // baseURL has to end in "/" for its last segment to be kept.
    return m_configuration.baseURL.resolved(
        QUrl(QStringLiteral("v1/projects/%1/databases/(default)/documents:runQuery").arg(m_configuration.projectId)));
}

// The query is taken by value because the coroutine may still need it after the caller's own
// object is gone. Network errors are rethrown as QueryError, the one type poll() catches.
QCoro::Task<QList<DocumentStore::Document>> DocumentStore::runQuery(Query query)
{
    HttpClient::Headers headers = m_configuration.headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    HttpResponse response;
    try {
        const QUrl url = runQueryURL();
        const QByteArray body = encodeQuery(query);
        response = co_await m_http.post(url, headers, body, queryOptions());
    } catch (const NetworkError& error) {
        throw QueryError(error.message());
    }
    // A response without any status counts as a failure too, reported as "none".
    if (!response.statusCode || *response.statusCode < 200 || *response.statusCode > 299) {
        const QString status = response.statusCode ? QString::number(*response.statusCode) : QStringLiteral("none");
        throw QueryError(QStringLiteral("The document database answered the query with HTTP status %1").arg(status));
    }
    co_return decodeQueryReply(response.body);
}

// One malformed result rejects the whole reply, so a listener never takes a partly read list for a
// changed one. An empty array is a valid reply with no documents.
QList<DocumentStore::Document> DocumentStore::decodeQueryReply(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isArray())
        throw unreadable(QStringLiteral("not a list of results"));
    QList<Document> documents;
    for (const QJsonValue& element : json.array()) {
        if (!element.isObject())
            throw unreadable(QStringLiteral("a result is not an object"));
        const QJsonObject result = element.toObject();
        if (result.contains(QLatin1String("error")))
            throw QueryError(result.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString(
                QStringLiteral("The document database reported an error")));
        if (!result.contains(QLatin1String("document")))
            continue; // a result without a document carries only the read time
        const QJsonObject document = result.value(QLatin1String("document")).toObject();
        const QString name = document.value(QLatin1String("name")).toString();
        const QJsonValue fields = document.value(QLatin1String("fields"));
        // Absent fields are accepted and give a document with empty data; only fields of another
        // type than object are refused.
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || (!fields.isUndefined() && !fields.isObject()))
            throw unreadable(QStringLiteral("a document without a name or fields"));
        // The id is the last segment of the full name:
        // "projects/p/databases/(default)/documents/items/a1" gives "a1".
        documents.append({ name.section(QLatin1Char('/'), -1), decodeFields(fields.toObject()) });
    }
    return documents;
}

QVariant DocumentStore::decodeValue(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    // A value is an object with exactly one key, its kind. Anything that is not an object becomes
    // an empty one above and also ends here as null.
    if (object.size() != 1)
        return {};
    const QString kind = object.constBegin().key();
    const QJsonValue content = object.constBegin().value();
    if (kind == QLatin1String("stringValue") && content.isString())
        return content.toString();
    if (kind == QLatin1String("booleanValue") && content.isBool())
        return content.toBool();
    if (kind == QLatin1String("integerValue"))
        return decodeInteger(content);
    if (kind == QLatin1String("doubleValue"))
        return decodeDouble(content);
    if (kind == QLatin1String("arrayValue")) {
        QVariantList list;
        // An arrayValue without "values" gives an empty list, not null.
        for (const QJsonValue& element : content.toObject().value(QLatin1String("values")).toArray())
            list.append(decodeValue(element));
        return list;
    }
    if (kind == QLatin1String("mapValue"))
        return decodeFields(content.toObject().value(QLatin1String("fields")).toObject());
    return {};
}

DocumentStore::ListenerRegistration DocumentStore::addSnapshotListener(Query query, SnapshotListener listener)
{
    // Ids are not reused, so a query that returns after its listener was removed cannot reach a
    // newer one. They start at 1, leaving 0 for an empty registration.
    const int id = m_nextId++;
    Listening& listening = m_listeners[id];
    listening.query = std::move(query);
    listening.listener = std::move(listener);
    listening.backoff = RetryBackoff(m_configuration.firstRetryInterval, m_configuration.longestRetryInterval);
    // The coroutine runs at once up to its first suspension, and continues on its own though its
    // task is dropped here.
    poll(id);
    return ListenerRegistration(this, id);
}

void DocumentStore::pollNow()
{
    // The ids are copied first because a listener called from poll() may add or remove entries
    // while the loop runs. An id removed meanwhile is skipped by the lookup in poll().
    QList<int> ids;
    for (const auto& [id, listening] : m_listeners)
        ids.append(id);
    for (int id : ids)
        poll(id);
}

// At most one query is meant to be under way for a listener. Calls arriving during it only set
// pollAgain, so three of them lead to one further poll, not three.
QCoro::Task<> DocumentStore::poll(int id)
{
    auto found = m_listeners.find(id);
    if (found == m_listeners.end())
        co_return;
    if (found->second.polling) {
        found->second.pollAgain = true;
        co_return;
    }
    found->second.polling = true;
    found->second.nextPoll.reset(); // this poll stands in for the one that was due
    const Query query = found->second.query;
    QPointer<DocumentStore> self(this);
    std::optional<QList<Document>> documents;
    std::optional<QueryError> error;
    try {
        documents = co_await runQuery(query);
    } catch (const QueryError& queryError) {
        error = queryError;
    }
    // The store may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // The iterator from before the wait may point to an erased entry, so the id is looked up anew.
    found = m_listeners.find(id);
    if (found == m_listeners.end())
        co_return; // removed while the query ran
    found->second.polling = false;
    if (documents)
        deliver(id, std::move(*documents));
    else
        deliverError(id, *error);
    found = m_listeners.find(id);
    if (found == m_listeners.end())
        co_return; // the listener removed itself
    // The requested poll takes the place of the wait, and this result leaves the back-off as it
    // was.
    if (std::exchange(found->second.pollAgain, false))
        poll(id);
    else
        scheduleNextPoll(id, !documents);
}

// The entry must exist, since at() throws otherwise; poll() has just looked it up. With the
// default intervals a first failure waits 30 seconds and further ones 60, while a success waits 60
// and starts the back-off over.
void DocumentStore::scheduleNextPoll(int id, bool failed)
{
    Listening& listening = m_listeners.at(id);
    std::chrono::milliseconds wait = m_configuration.pollInterval;
    if (failed)
        wait = listening.backoff.refused();
    else
        listening.backoff.reset();
    listening.nextPoll = m_configuration.startDelayedCall(wait, [this, id] { pollWhenDue(id); });
}

void DocumentStore::pollWhenDue(int id)
{
    const auto found = m_listeners.find(id);
    if (found == m_listeners.end())
        return;
    // The wait that called this goes after its call, not inside it.
    if (QObject* fired = found->second.nextPoll.release())
        fired->deleteLater();
    // poll() resets nextPoll, which must be empty by now: otherwise the object whose call is still
    // running would be destroyed there.
    poll(id);
}

void DocumentStore::deliver(int id, QList<Document> documents)
{
    Listening& listening = m_listeners.at(id);
    listening.failing = false;
    // Before the first delivery lastDelivered is empty, which differs even from an empty list, so
    // a first result of no documents is still delivered. After an error, an unchanged result
    // clears failing but does not call the listener.
    if (listening.lastDelivered == documents)
        return;
    // Stored before the call, because the reference to the entry may be dangling once the listener
    // has run.
    listening.lastDelivered = documents;
    // The listener may remove itself; keep the callable alive while it runs.
    const SnapshotListener listener = listening.listener;
    listener(documents, std::nullopt);
}

void DocumentStore::deliverError(int id, const QueryError& error)
{
    // A run of failed polls is reported once; polling goes on.
    Listening& listening = m_listeners.at(id);
    // The flag stays set until deliver() clears it, so failures in polls 1, 2 and 3 give one call,
    // and a failure after a success gives another.
    if (std::exchange(listening.failing, true))
        return;
    const SnapshotListener listener = listening.listener;
    listener(std::nullopt, error);
}

void DocumentStore::removeListener(int id)
{
    // Erasing an unknown id does nothing. A query still under way is not stopped; poll() finds no
    // entry when it returns and drops the result.
    m_listeners.erase(id);
}

#include "moc_DocumentStore.cpp"
