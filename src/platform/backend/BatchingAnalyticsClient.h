#pragma once

#include "platform/backend/AnalyticsClient.h"
#include "platform/core/JoinAtQuit.h"
#include "platform/net/RetryBackoff.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>

class HttpClient;

// The analytics client that delivers: each event is queued at once, kept in a bounded queue file
// so it survives a restart, and posted to the collector in batches as JSON. The caller never
// waits on the network or the disk: the file is written by a worker after a short delay.
//
// A batch is the oldest events, at most `maxBatchEvents`; one request is in flight at a time, so
// the collector sees events in the order they were logged. A 2xx reply removes the batch; 408,
// 429, 5xx and transfer errors keep it and wait before the next attempt (doubling from
// `firstBackoff` up to `maxBackoff`); any other status drops it with one log line. When the queue
// outgrows `maxQueueBytes` the oldest events go first; the next batch's "dropped" says how many.
//
// logEvent() only keeps what it was given; events are encoded in small slices on later turns of
// the event loop, so a burst of events costs the caller little more than the calls.
class BatchingAnalyticsClient : public QObject, public AnalyticsClient
{
    Q_OBJECT
public:
    struct Configuration
    {
        QUrl collectorURL;
        QString queueFilePath;
        QString installId;
        qint64 maxQueueBytes = 1024 * 1024;
        int maxBatchEvents = 100;
        // How often queued events are sent; zero runs no timer (the owner calls sendDue()).
        std::chrono::milliseconds sendInterval = std::chrono::seconds(60);
        std::chrono::milliseconds firstBackoff = std::chrono::seconds(60);
        std::chrono::milliseconds maxBackoff = std::chrono::hours(1);
        // How long changes may sit in memory before the queue file is rewritten.
        std::chrono::milliseconds writeDelay = std::chrono::seconds(1);
        // The longest that flushOnQuit() keeps the application from ending.
        std::chrono::milliseconds quitBound = std::chrono::seconds(2);
        // Sends as soon as the system reports the network back.
        bool followNetwork = true;
    };
    // UTC milliseconds since 1970: event time stamps and the back-off deadline.
    using Clock = std::function<qint64()>;

    BatchingAnalyticsClient(Configuration configuration, HttpClient& http, Clock clock = {}, QObject* parent = nullptr);
    // Writes what is still queued to the file before it goes.
    ~BatchingAnalyticsClient() override;

    void setCollectionEnabled(bool enabled) override;
    void setUserId(const std::optional<QString>& userId) override;
    void setUserProperty(const QString& name, const std::optional<QString>& value) override;
    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void flushOnQuit() override;

    bool isCollectionEnabled() const { return m_enabled; }
    qsizetype queuedEvents() const { return qsizetype(m_pending.size() + m_queue.size()); }
    // A request to the collector is under way.
    bool isSending() const { return m_sending; }
    // Waits until the worker has written or removed the queue file as last asked.
    void waitForFile();

public slots:
    // Sends the queued events now unless a failed attempt asked to wait.
    void sendDue();
    // The network came back: the wait after a failure ends, a new failure waits `firstBackoff`
    // again, and queued events go now.
    void networkReturned();

signals:
    // A run of sends ended: the queue is empty, an attempt has to wait, or collection stopped.
    void sendingFinished();

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    // An event as logged, not encoded yet.
    struct LoggedEvent
    {
        QString name;
        QVariantMap parameters;
        std::optional<QString> userId;
        QVariantMap userProperties;
        qint64 timestampMs = 0;
    };
    struct QueuedEvent
    {
        qint64 sequence = 0;
        QByteArray json; // one compact JSON object
    };
    enum class Outcome { Delivered, Retry, Refused };

    QByteArray encodeEvent(const LoggedEvent& event) const;
    // Encodes up to `count` logged events into the queue, oldest first.
    void encodePending(qsizetype count);
    void encodeSlice();
    void dropOldestBeyondBound();
    void loadQueueFile();
    QByteArray queueFileBytes() const;
    void scheduleWrite();
    void writeNow();
    // Encodes everything logged and writes the file now (before the client goes).
    void persistNow();
    void removeQueueFile();
    void startSending(SteadyTime until);
    QCoro::Task<> sendBatches(SteadyTime until);
    QCoro::Task<Outcome> sendOneBatch(std::chrono::milliseconds deadline);
    QByteArray batchBody(qsizetype count) const;
    void settle(Outcome outcome, qint64 lastSequence, qint64 reportedDropped, qsizetype count, int status);

    Configuration m_configuration;
    HttpClient& m_http;
    Clock m_clock;
    bool m_enabled = false;
    bool m_loaded = false;
    std::optional<QString> m_userId;
    QVariantMap m_userProperties;
    std::deque<LoggedEvent> m_pending;
    std::deque<QueuedEvent> m_queue;
    qint64 m_queuedBytes = 0;
    qint64 m_nextSequence = 1;
    qint64 m_dropped = 0;
    // Bumped when collection stops, so a reply to an earlier request changes nothing.
    quint64 m_generation = 0;
    bool m_sending = false;
    qint64 m_retryAtMs = 0;
    RetryBackoff m_backoff;
    bool m_writePending = false;
    QTimer m_sendTimer;
    QTimer m_writeTimer;
    QTimer m_encodeTimer;
    QThreadPool m_fileWorker;
    JoinAtQuit m_joinAtQuit{QStringLiteral("BatchingAnalyticsClient"), m_fileWorker};
};
