/*
 * Moves each event from m_pending, as logged, through m_queue, as JSON, to the queue file and the
 * collector. Three timers drive this on the event loop: one encodes in slices, one writes the file
 * after a delay, one starts a run of sends. m_queue is the single source for both the file and the
 * batches, and an event leaves it when its batch is settled, when the queue outgrows its bound or
 * when collection stops. Code that resumes after a request first checks that the object still
 * exists and that m_generation is unchanged. The file worker gets copies and touches no member.
 */
#include "platform/backend/BatchingAnalyticsClient.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkReturn.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr const char* logType = "BatchingAnalyticsClient";
// Room for the file's first line, {"dropped":N}.
constexpr qint64 headerReserve = 64;
// A collector's reply is a status line; anything longer is not read.
constexpr qint64 maxReplyBytes = 64 * 1024;
constexpr std::chrono::seconds requestDeadline { 30 };
// Events encoded per turn of the event loop: a fraction of a millisecond.
constexpr qsizetype encodeSliceEvents = 200;

bool isRetryable(int status)
{
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

// An e-mail address never leaves the machine as a parameter or property.
bool looksLikeEmailAddress(const QVariant& value)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return value.typeId() == QMetaType::QString && address.match(value.toString()).hasMatch();
}

// An address drops its whole entry, key included; nothing is put in its place.
QJsonObject withoutEmailAddresses(const QVariantMap& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!looksLikeEmailAddress(it.value()))
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return object;
}

} // namespace

// The back-off reads the member, not the parameter, which has been moved from by then. This relies
// on m_configuration being declared before m_backoff.
BatchingAnalyticsClient::BatchingAnalyticsClient(Configuration configuration, HttpClient& http, Clock clock, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_http(http)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
    , m_backoff(m_configuration.firstBackoff, m_configuration.maxBackoff)
{
    // One thread runs the file jobs in the order they were queued. With two, an older write could
    // finish after a newer one, or bring back a file just removed.
    m_fileWorker.setMaxThreadCount(1);
    m_fileWorker.setObjectName(QStringLiteral("tavro.analytics.queue"));
    m_encodeTimer.setSingleShot(true);
    m_encodeTimer.setInterval(0);
    connect(&m_encodeTimer, &QTimer::timeout, this, &BatchingAnalyticsClient::encodeSlice);
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, &BatchingAnalyticsClient::writeNow);
    // Only the interval is set here; the timer starts when collection is switched on.
    m_sendTimer.setInterval(m_configuration.sendInterval);
    connect(&m_sendTimer, &QTimer::timeout, this, &BatchingAnalyticsClient::sendDue);
    if (m_configuration.followNetwork)
        NetworkReturn::observe(this, [this] { networkReturned(); });
}

BatchingAnalyticsClient::~BatchingAnalyticsClient()
{
    // What is unwritten goes to the worker first, then the wait below lets that job finish.
    if (m_writePending || !m_pending.empty())
        persistNow();
    m_fileWorker.waitForDone();
}

void BatchingAnalyticsClient::setCollectionEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // The file is read at the first switching on only. After off and on again it is left
        // alone, since the worker may not have removed it yet and cleared events would return.
        if (!m_loaded)
            loadQueueFile();
        if (m_configuration.sendInterval.count() > 0)
            m_sendTimer.start();
        return;
    }
    // Off: nothing queued stays, on disk or in memory, and no reply still under way counts.
    ++m_generation;
    // m_sending is left as it is: a request under way ends in its own time, and until then
    // startSending() begins no second run.
    m_sendTimer.stop();
    m_writeTimer.stop();
    m_writePending = false;
    m_encodeTimer.stop();
    m_pending.clear();
    m_queue.clear();
    m_queuedBytes = 0;
    m_dropped = 0;
    m_retryAtMs = 0;
    m_backoff.reset();
    m_loaded = true; // what the file held is gone with it
    removeQueueFile();
}

void BatchingAnalyticsClient::setUserId(const std::optional<QString>& userId)
{
    m_userId = userId;
}

void BatchingAnalyticsClient::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (value)
        m_userProperties.insert(name, *value);
    else
        m_userProperties.remove(name);
}

void BatchingAnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    if (!m_enabled)
        return;
    // The event takes the user id and properties as they are now, so a later change of either
    // affects only later events.
    m_pending.push_back({ name, parameters, m_userId, m_userProperties, m_clock() });
    if (!m_encodeTimer.isActive())
        m_encodeTimer.start();
}

void BatchingAnalyticsClient::encodeSlice()
{
    encodePending(encodeSliceEvents);
    // Goes on one slice per turn until nothing is left: 500 events take three turns, of 200, 200
    // and 100.
    if (!m_pending.empty())
        m_encodeTimer.start();
}

void BatchingAnalyticsClient::encodePending(qsizetype count)
{
    // The count can be negative: sendBatches() passes 100 - 250 = -150 when 250 events are already
    // encoded and a batch holds 100.
    if (m_pending.empty() || count <= 0)
        return;
    for (qsizetype i = 0; i < count && !m_pending.empty(); ++i) {
        QByteArray json = encodeEvent(m_pending.front());
        m_pending.pop_front();
        // The extra byte is the line break in the file. m_queuedBytes must stay the sum of size +
        // 1 over m_queue, so each push and pop adjusts it.
        m_queuedBytes += json.size() + 1;
        // Sequences rise from front to back; settle() relies on that order.
        m_queue.push_back({ m_nextSequence++, std::move(json) });
    }
    dropOldestBeyondBound();
    scheduleWrite();
}

QByteArray BatchingAnalyticsClient::encodeEvent(const LoggedEvent& logged) const
{
    QJsonObject event {
        { QStringLiteral("name"), logged.name },
        { QStringLiteral("parameters"), withoutEmailAddresses(logged.parameters) },
        { QStringLiteral("userProperties"), withoutEmailAddresses(logged.userProperties) },
        { QStringLiteral("timestampMs"), logged.timestampMs },
        { QStringLiteral("installId"), m_configuration.installId },
    };
    if (logged.userId)
        event.insert(QStringLiteral("userId"), *logged.userId);
    // Compact JSON escapes line breaks inside strings, so an event fills exactly one line of the
    // queue file.
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

void BatchingAnalyticsClient::dropOldestBeyondBound()
{
    // With the default bound of 1048576 bytes, 1048512 are left for events. A single event larger
    // than that is dropped too, as the loop runs until the queue fits or is empty.
    const qint64 room = m_configuration.maxQueueBytes - headerReserve;
    while (!m_queue.empty() && m_queuedBytes > room) {
        m_queuedBytes -= m_queue.front().json.size() + 1;
        m_queue.pop_front();
        ++m_dropped;
    }
}

// The file: a first line {"dropped":N}, then one event per line, oldest first.
QByteArray BatchingAnalyticsClient::queueFileBytes() const
{
    QByteArray bytes;
    bytes.reserve(m_queuedBytes + headerReserve);
    bytes += QJsonDocument(QJsonObject { { QStringLiteral("dropped"), m_dropped } }).toJson(QJsonDocument::Compact);
    bytes += '\n';
    for (const QueuedEvent& event : m_queue) {
        bytes += event.json;
        bytes += '\n';
    }
    return bytes;
}

void BatchingAnalyticsClient::loadQueueFile()
{
    // Set before reading, so a file that cannot be read is not tried again in this run.
    m_loaded = true;
    // A longer queue than this run keeps is read as far as it would have kept it.
    const RegularFile::Contents stored = RegularFile::read(m_configuration.queueFilePath, m_configuration.maxQueueBytes);
    // A missing file is normal and passes without a log line. A file that is too large goes on to
    // be parsed; a line cut off in the middle does not parse and is counted as dropped.
    if (stored.status != RegularFile::Status::read && stored.status != RegularFile::Status::tooLarge) {
        if (stored.status != RegularFile::Status::missing)
            Log::warning(lcTelemetry(), logType,
                         QStringLiteral("skipped %1: %2").arg(m_configuration.queueFilePath, stored.failure));
        return;
    }
    const QList<QByteArray> lines = stored.bytes.split('\n');
    std::deque<QueuedEvent> restored;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (i == 0 && object.contains(QStringLiteral("dropped"))) {
            m_dropped += object.value(QStringLiteral("dropped")).toInteger();
        } else if (object.value(QStringLiteral("name")).isString()) {
            // The sequence stays 0 until the whole queue is numbered below.
            restored.push_back({ 0, line });
        } else {
            ++m_dropped; // a damaged line was an event that cannot be sent any more
        }
    }
    // Events restored from the last run go before the ones logged since.
    for (auto it = restored.rbegin(); it != restored.rend(); ++it) {
        // Walking backwards while pushing to the front keeps the order: restored A, B before a
        // queued C gives B, C and then A, B, C.
        m_queuedBytes += it->json.size() + 1;
        m_queue.push_front(std::move(*it));
    }
    // Numbering afresh is possible because loading happens at the first switching on, before any
    // request could hold an older sequence.
    qint64 sequence = 1;
    for (QueuedEvent& event : m_queue)
        event.sequence = sequence++;
    m_nextSequence = sequence;
    dropOldestBeyondBound();
}

void BatchingAnalyticsClient::scheduleWrite()
{
    m_writePending = true;
    // A running timer is not restarted, otherwise a steady stream of events would keep putting the
    // write off.
    if (!m_writeTimer.isActive())
        m_writeTimer.start(m_configuration.writeDelay);
}

void BatchingAnalyticsClient::writeNow()
{
    m_writeTimer.stop();
    if (!m_writePending || !m_enabled)
        return;
    // Events still being encoded are written with the file's next state.
    if (!m_pending.empty()) {
        // m_writePending stays true for the next try. persistNow() encodes everything first, so it
        // does not end up here.
        m_writeTimer.start(m_configuration.writeDelay);
        return;
    }
    m_writePending = false;
    // The worker gets a copy; a later change schedules its own write, run after this one.
    m_fileWorker.start([path = m_configuration.queueFilePath, bytes = queueFileBytes()] {
        const QString problem = AtomicFile::tryWrite(path, bytes, AtomicFile::privateMode);
        if (!problem.isEmpty())
            Log::warning(lcTelemetry(), logType, QStringLiteral("queue not stored: ") + problem);
    });
}

void BatchingAnalyticsClient::persistNow()
{
    // A write after switching off would bring back the removed file.
    if (!m_enabled)
        return;
    encodePending(qsizetype(m_pending.size()));
    // encodePending() sets this only when it had something to encode, so it is set here for the
    // other case.
    m_writePending = true;
    writeNow();
}

void BatchingAnalyticsClient::removeQueueFile()
{
    m_fileWorker.start([path = m_configuration.queueFilePath] { QFile::remove(path); });
}

void BatchingAnalyticsClient::waitForFile()
{
    if (m_writePending || !m_pending.empty())
        persistNow();
    m_fileWorker.waitForDone();
}

void BatchingAnalyticsClient::sendDue()
{
    // Zero means no wait, so the first send and those after a settled batch pass.
    if (m_clock() < m_retryAtMs)
        return;
    startSending(SteadyTime::max());
}

void BatchingAnalyticsClient::networkReturned()
{
    m_retryAtMs = 0;
    m_backoff.reset();
    startSending(SteadyTime::max());
}

void BatchingAnalyticsClient::startSending(SteadyTime until)
{
    // The run is not awaited, so m_sending is what keeps requests to one at a time. sendBatches()
    // sets it before it first suspends.
    if (!m_enabled || m_sending || queuedEvents() == 0)
        return;
    sendBatches(until);
}

// One request at a time, oldest events first, until the queue is empty, an attempt has to wait,
// collection stops or the time is up.
QCoro::Task<> BatchingAnalyticsClient::sendBatches(SteadyTime until)
{
    m_sending = true;
    // The client may be destroyed during a request; a null pointer then ends the run before it
    // touches a member.
    QPointer<BatchingAnalyticsClient> self(this);
    const quint64 generation = m_generation;
    Outcome outcome = Outcome::Delivered;
    // A refused batch does not end the run; the next one is tried. Comparing generations ends it
    // even if collection was stopped and started again during the request.
    while (outcome != Outcome::Retry && m_enabled && generation == m_generation) {
        // A batch needs no more than its own events encoded; the rest follow in slices.
        encodePending(m_configuration.maxBatchEvents - qsizetype(m_queue.size()));
        if (m_queue.empty())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // An ordinary run has no end time and gets the full 30 seconds. At quit, with 2 seconds
        // allowed and 1.5 used, the next request gets 500 ms.
        const std::chrono::milliseconds deadline = std::min<std::chrono::milliseconds>(left, requestDeadline);
        outcome = co_await sendOneBatch(deadline);
        if (!self)
            co_return;
    }
    m_sending = false;
    emit sendingFinished();
}

QByteArray BatchingAnalyticsClient::batchBody(qsizetype count) const
{
    QByteArray body = "{\"dropped\":" + QByteArray::number(m_dropped) + ",\"events\":[";
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        body += m_queue[size_t(i)].json;
    }
    body += "]}";
    return body;
}

QCoro::Task<BatchingAnalyticsClient::Outcome> BatchingAnalyticsClient::sendOneBatch(std::chrono::milliseconds deadline)
{
    QPointer<BatchingAnalyticsClient> self(this);
    const quint64 generation = m_generation;
    // The queue must not be empty, or the index below would be -1; sendBatches() checks this
    // first.
    const qsizetype count = std::min<qsizetype>(qsizetype(m_queue.size()), m_configuration.maxBatchEvents);
    const qint64 lastSequence = m_queue[size_t(count - 1)].sequence;
    // The sequence and drop count are noted before the wait, because events may be added or
    // dropped while the request runs.
    const qint64 reportedDropped = m_dropped;
    const QUrl url = m_configuration.collectorURL;
    const QByteArray body = batchBody(count);
    HttpClient::Headers headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    HttpRequestOptions options;
    options.maxReplyBytes = maxReplyBytes;
    options.deadline = deadline;

    Outcome outcome = Outcome::Retry;
    int status = 0;
    try {
        const HttpResponse response = co_await m_http.post(url, headers, body, options);
        // A reply without a status counts as 0 and stays a retry; a 404 is refused.
        status = response.statusCode.value_or(0);
        if (status >= 200 && status <= 299)
            outcome = Outcome::Delivered;
        else if (response.statusCode && !isRetryable(status))
            outcome = Outcome::Refused;
    } catch (const NetworkError&) {
        outcome = Outcome::Retry;
    }
    // The pointer is tested first, since m_generation cannot be read once the client is gone.
    // Returning here skips settle(), so an old reply cannot change the new queue.
    if (!self || generation != m_generation)
        co_return Outcome::Refused; // collection stopped meanwhile: the batch is gone already
    settle(outcome, lastSequence, reportedDropped, count, status);
    co_return outcome;
}

void BatchingAnalyticsClient::settle(Outcome outcome, qint64 lastSequence, qint64 reportedDropped, qsizetype count, int status)
{
    if (outcome == Outcome::Retry) {
        // At clock 1000000 with a wait of 60000 ms, sendDue() sends nothing before 1060000. The
        // batch stays at the front of the queue.
        m_retryAtMs = m_clock() + m_backoff.refused().count();
        return;
    }
    if (outcome == Outcome::Refused)
        Log::warning(lcTelemetry(), logType,
                     QStringLiteral("collector refused %1 events with HTTP %2; they are dropped").arg(count).arg(status));
    m_backoff.reset();
    m_retryAtMs = 0;
    // Only what this batch reported is subtracted: 5 reported and 3 more dropped meanwhile leave 8
    // - 5 = 3 for the next batch.
    m_dropped = std::max<qint64>(0, m_dropped - reportedDropped);
    // Removal goes by sequence, not by count. If events 1 to 10 of a batch of 1 to 100 were
    // dropped during the request, 11 to 100 go now and 101 stays.
    while (!m_queue.empty() && m_queue.front().sequence <= lastSequence) {
        m_queuedBytes -= m_queue.front().json.size() + 1;
        m_queue.pop_front();
    }
    scheduleWrite();
}

void BatchingAnalyticsClient::flushOnQuit()
{
    m_sendTimer.stop();
    if (m_enabled) {
        const auto until = std::chrono::steady_clock::now() + m_configuration.quitBound;
        if (m_clock() >= m_retryAtMs)
            startSending(until);
        // The run may have ended already or not started; waiting then would miss sendingFinished()
        // and last the full bound. The separate timer is needed because a run begun earlier has no
        // end time of its own.
        if (m_sending) {
            QEventLoop loop;
            QTimer bound;
            bound.setSingleShot(true);
            connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
            connect(this, &BatchingAnalyticsClient::sendingFinished, &loop, &QEventLoop::quit);
            bound.start(m_configuration.quitBound);
            loop.exec();
        }
        // Whatever is left waits in the file for the next launch.
        persistNow();
    }
    // Also reached with collection off, so that a queued removal of the file is finished before
    // the application ends.
    m_fileWorker.waitForDone();
}
