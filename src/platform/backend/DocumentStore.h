#pragma once

#include "platform/core/DelayedCall.h"
#include "platform/core/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RetryBackoff.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class SystemEvents;

// The document database's REST interface, as far as the application reads it: a query of one
// collection with an equality filter and an ascending order, and a live form of that query.
//
// There is no push channel over REST: a snapshot listener polls its query, delivers the first
// result at once and then every result that differs from the last one delivered. While the server
// refuses, the wait between polls doubles up to a cap of a minute, no longer than the pace of an
// answering server, so a listener without a result finds the network back within a minute; it
// polls at once after the machine wakes and when the system reports the network back (which also
// ends the back-off). Main thread only.
class DocumentStore : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPollInterval { std::chrono::minutes(1) };
    static constexpr std::chrono::milliseconds defaultFirstRetryInterval { std::chrono::seconds(30) };
    static constexpr std::chrono::milliseconds defaultLongestRetryInterval { std::chrono::minutes(1) };

    // A query that failed, or a reply that could not be read as a query result.
    class QueryError : public Error
    {
    public:
        using Error::Error;
    };

    struct Document
    {
        QString id;
        // Integers as qint64, doubles, booleans, strings, lists and maps; values of other kinds
        // (timestamps, references, bytes, geo points) and nulls as a null QVariant.
        QVariantMap data;

        bool operator==(const Document&) const = default;
    };

    struct Query
    {
        QString collection;
        QString equalField;
        QVariant equalValue; // a boolean, integer, double or string
        QString orderAscendingBy;
    };

    // Exactly one of the two is set.
    using SnapshotListener = std::function<void(const std::optional<QList<Document>>& documents,
                                                const std::optional<QueryError>& error)>;

    struct Configuration
    {
        // The REST root, as "https://firestore.googleapis.com/".
        QUrl baseURL;
        QString projectId;
        // Sent with every request; empty in the application, which reads only public collections.
        HttpClient::Headers headers;
        // Between polls while the server answers.
        std::chrono::milliseconds pollInterval = defaultPollInterval;
        // After a failed poll, doubled after each further failure up to the longest.
        std::chrono::milliseconds firstRetryInterval = defaultFirstRetryInterval;
        std::chrono::milliseconds longestRetryInterval = defaultLongestRetryInterval;
        // Schedules the next poll; the event loop's timer when empty.
        DelayedCallStarter startDelayedCall;
    };

    // Removes its listener when told to or when destroyed.
    class ListenerRegistration
    {
    public:
        ListenerRegistration() = default;
        ListenerRegistration(DocumentStore* store, int id);
        ListenerRegistration(ListenerRegistration&& other) noexcept;
        ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
        ~ListenerRegistration();

        // After this the listener is never called again, also not for a poll already under way.
        void remove();
        bool isActive() const;

    private:
        QPointer<DocumentStore> m_store;
        int m_id = 0;
    };

    // The build's document database with the process's HTTP client.
    static DocumentStore& shared();

    DocumentStore(Configuration configuration, HttpClient& http, QObject* parent = nullptr);
    ~DocumentStore() override;

    // Runs the query once. Throws QueryError for a refused or failed request, a status outside
    // 200 to 299, or a reply that is not a query result.
    QCoro::Task<QList<Document>> runQuery(Query query);

    [[nodiscard]] ListenerRegistration addSnapshotListener(Query query, SnapshotListener listener);

    // Polls every listener at once after the machine wakes.
    void pollAfterWake(const SystemEvents& events);
    // Polls every listener now (a poll already under way is followed by one more).
    void pollNow();
    // The network is back: every listener polls now, and a failure waits the first interval again.
    void networkReturned();

    // The documents of a runQuery reply; throws QueryError when it is not one.
    static QList<Document> decodeQueryReply(const QByteArray& body);
    // One REST value ({"integerValue": "5"}, {"mapValue": {...}}, …) as a QVariant.
    static QVariant decodeValue(const QJsonValue& value);

private:
    struct Listening
    {
        Query query;
        SnapshotListener listener;
        std::optional<QList<Document>> lastDelivered;
        bool failing = false;
        bool polling = false;
        bool pollAgain = false;
        RetryBackoff backoff { defaultFirstRetryInterval, defaultLongestRetryInterval };
        DelayedCall nextPoll;
    };

    QUrl runQueryURL() const;
    QCoro::Task<> poll(int id);
    void scheduleNextPoll(int id, bool failed);
    void pollWhenDue(int id);
    void deliver(int id, QList<Document> documents);
    void deliverError(int id, const QueryError& error);
    void removeListener(int id);
    void watchNetwork();

    Configuration m_configuration;
    HttpClient& m_http;
    std::map<int, Listening> m_listeners;
    int m_nextId = 1;
};
