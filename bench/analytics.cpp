// Analytics cost benchmark: what delivering events costs the main thread, and what it costs idle.
//
//   bench_analytics [--runs 3] [--events 10000] [--idle-seconds 61]
//
// Burst: 10,000 events are logged through the facade in one main-thread event, then the event
// loop runs until everything is encoded, stored and answered by a loopback collector on a thread
// of its own. Every main-thread event's own CPU time is measured (the thread's CPU clock around
// each outermost event); the longest one is compared with the same burst into the log-line
// client alone, with its "tavro.analytics" debug line on (as the log client was before events
// were delivered) and off (as it is now). Lines go to a handler that formats and drops them.
//
// Idle: the process's CPU over --idle-seconds with collection on and an empty queue, against the
// same span without the delivering client.
#include "LoopbackStub.h"
#include "platform/backend/BatchingAnalyticsClient.h"
#include "platform/backend/LoggingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Measures the main thread's CPU time of every outermost event it delivers.
class MeasuringApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    double longestEvent = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const bool handled = QCoreApplication::notify(receiver, event);
        longestEvent = std::max(longestEvent, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

// Runs the event loop, sleeping while nothing happens.
void runFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Formats every line as the default handler would and drops it.
void dropMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static QByteArray sink;
    sink = qFormatLogMessage(type, context, message).toUtf8();
}

struct Options
{
    int runs = 3;
    int events = 10000;
    int idleSeconds = 61;
};

Options parse(const QStringList& arguments)
{
    Options options;
    for (int index = 1; index + 1 < arguments.size(); index += 2) {
        const QString& name = arguments[index];
        const int value = arguments[index + 1].toInt();
        if (name == "--runs")
            options.runs = value;
        else if (name == "--events")
            options.events = value;
        else if (name == "--idle-seconds")
            options.idleSeconds = value;
    }
    return options;
}

struct BurstResult
{
    double longestEventMs = 0;
    double mainThreadMs = 0;
    int requests = 0;
};

std::unique_ptr<BatchingAnalyticsClient> deliveringClient(HttpClient& http, quint16 port, const QString& queueFile)
{
    BatchingAnalyticsClient::Configuration configuration;
    configuration.collectorURL = QUrl(QStringLiteral("http://127.0.0.1:%1/analytics/collect").arg(port));
    configuration.queueFilePath = queueFile;
    configuration.installId = QStringLiteral("BENCH000-0000-0000-0000-000000000000");
    configuration.followNetwork = false;
    return std::make_unique<BatchingAnalyticsClient>(configuration, http);
}

// One burst into the log-line client, handing on to the delivering client when `delivering`.
BurstResult burst(MeasuringApplication& app, const Options& options, bool delivering, bool debugLine,
                  LoopbackStub& stub, const QString& queueFile)
{
    QLoggingCategory::setFilterRules(debugLine ? QStringLiteral("tavro.analytics.debug=true")
                                               : QStringLiteral("tavro.analytics.debug=false"));
    QFile::remove(queueFile);
    HttpClient http;
    std::unique_ptr<BatchingAnalyticsClient> client = delivering ? deliveringClient(http, stub.port, queueFile) : nullptr;
    LoggingAnalyticsClient logging(client.get());
    logging.setCollectionEnabled(true);
    logging.setUserProperty(QStringLiteral("product"), QStringLiteral("tavro"));
    logging.setUserId(QStringLiteral("bench-user"));
    TavroAnalytics::setClient(&logging);

    const int answeredBefore = stub.answered;
    app.longestEvent = 0;
    const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QTimer::singleShot(0, [&] {
        for (int n = 0; n < options.events; ++n)
            TavroAnalytics::log(QStringLiteral("tavro_loop_heartbeat"),
                                { { QStringLiteral("loop_id"), QStringLiteral("loop-%1").arg(n % 50) },
                                  { QStringLiteral("loop_title"), QStringLiteral("Aurora Drift") },
                                  { QStringLiteral("is_free"), QStringLiteral("true") },
                                  { QStringLiteral("play_seconds"), 60 },
                                  { QStringLiteral("displays"), 2 } });
    });
    // The send tick a moment later, then until the collector has every event and the file its
    // last state.
    if (client)
        QTimer::singleShot(100, client.get(), &BatchingAnalyticsClient::sendDue);
    QElapsedTimer waited;
    waited.start();
    runFor(std::chrono::milliseconds(200));
    while (client && (client->queuedEvents() > 0 || client->isSending()) && waited.elapsed() < 120000)
        runFor(std::chrono::milliseconds(20));
    runFor(std::chrono::milliseconds(1500)); // the debounced file write
    if (client)
        client->waitForFile();

    BurstResult result;
    result.longestEventMs = app.longestEvent * 1000;
    result.mainThreadMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before) * 1000;
    result.requests = stub.answered - answeredBefore;
    TavroAnalytics::setClient(nullptr);
    return result;
}

// The process's CPU over the span, in percent of one core.
double idle(const Options& options, bool delivering, LoopbackStub& stub, const QString& queueFile)
{
    QFile::remove(queueFile);
    HttpClient http;
    std::unique_ptr<BatchingAnalyticsClient> client = delivering ? deliveringClient(http, stub.port, queueFile) : nullptr;
    LoggingAnalyticsClient logging(client.get());
    logging.setCollectionEnabled(true);
    const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer span;
    span.start();
    runFor(std::chrono::seconds(options.idleSeconds));
    return (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before) / (double(span.elapsed()) / 1000) * 100;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString ms(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

int main(int argc, char** argv)
{
    MeasuringApplication app(argc, argv);
    const Options options = parse(app.arguments());
    qInstallMessageHandler(dropMessage);
    QTemporaryDir dir;
    const QString queueFile = dir.filePath(QStringLiteral("analytics-queue.jsonl"));

    QThread stubThread;
    auto* stubObject = new LoopbackStub;
    LoopbackStub& stub = *stubObject;
    stubObject->moveToThread(&stubThread);
    stubThread.start();
    QMetaObject::invokeMethod(stubObject, [stubObject] { stubObject->run(); }, Qt::BlockingQueuedConnection);

    QTextStream out(stdout);
    out << "burst of " << options.events << " events on the main thread; longest main-thread event (ms CPU)\n";
    out << "run | log line alone | log line + delivery | ratio | no line | no line + delivery | requests | main thread with delivery (ms CPU)\n";
    QList<double> ratios;
    for (int run = 0; run < options.runs; ++run) {
        const BurstResult line = burst(app, options, false, true, stub, queueFile);
        const BurstResult lineDelivered = burst(app, options, true, true, stub, queueFile);
        const BurstResult quiet = burst(app, options, false, false, stub, queueFile);
        const BurstResult quietDelivered = burst(app, options, true, false, stub, queueFile);
        const double ratio = lineDelivered.longestEventMs / line.longestEventMs;
        ratios.append(ratio);
        out << run + 1 << " | " << ms(line.longestEventMs) << " | " << ms(lineDelivered.longestEventMs) << " | "
            << QString::number(ratio, 'f', 2) << " | " << ms(quiet.longestEventMs) << " | "
            << ms(quietDelivered.longestEventMs) << " | " << lineDelivered.requests << " | "
            << ms(lineDelivered.mainThreadMs) << "\n";
        out.flush();
    }
    const double ratio = median(ratios);
    out << "median ratio: " << QString::number(ratio, 'f', 2) << " (target <= 1.20): " << (ratio <= 1.2 ? "met" : "NOT met") << "\n";
    out.flush();

    const double without = idle(options, false, stub, queueFile);
    const double with = idle(options, true, stub, queueFile);
    const double above = with - without;
    out << "idle over " << options.idleSeconds << " s: without " << QString::number(without, 'f', 3) << " %, with "
        << QString::number(with, 'f', 3) << " % of a core; above: " << QString::number(above, 'f', 3)
        << " % (target <= 0.05): " << (above <= 0.05 ? "met" : "NOT met") << "\n";

    QMetaObject::invokeMethod(stubObject, [stubObject] { delete stubObject; }, Qt::BlockingQueuedConnection);
    stubThread.quit();
    stubThread.wait();
    return ratio <= 1.2 && above <= 0.05 ? 0 : 1;
}
