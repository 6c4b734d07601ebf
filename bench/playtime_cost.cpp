// Play-time cost benchmark: the tracker and the store through one simulated day of heavy use.
//
//   bench_playtime_cost [--runs 3] [--displays 16] [--loops 5000] [--change-every 10]
//
// A fake engine of 16 displays changes one display's loop every 10 simulated seconds over a
// catalog of 5,000 loops, for 86,400 simulated seconds; the tracker's clock follows the simulated
// time and its hourly heartbeat is fired at every simulated hour. The same day runs once without
// and once with the tracker and the store (the store sending to a loopback stub on a thread of its
// own, whose CPU time is subtracted). The tracker's and the store's own CPU is the difference.
#include "LoopbackStub.h"
#include "platform/core/UserDefaults.h"
#include "support/FakePlaytimeSource.h"
#include "telemetry/PlaytimeStore.h"
#include "telemetry/PlaytimeTracker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <pthread.h>

// Lets the simulation fire the hourly heartbeats itself, since a real timer would not follow
// simulated time. It stands outside the unnamed namespace, where it would be a different type from
// one that a friend declaration can name.
struct PlaytimeTrackerTestAccess
{
    static void fireAllHeartbeats(PlaytimeTracker& tracker) { tracker.fireAllHeartbeats(); }
};

namespace {

constexpr double simulatedDay = 86400.0;

double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// With the defaults a day has 86,400 / 10 = 8,640 changes, and each of the 16 displays gets a new
// loop every 160 simulated seconds.
struct Options
{
    int runs = 3;
    int displays = 16;
    int loops = 5000;
    int changeEvery = 10;
};

// The stub's thread belongs to this process, so processCpu includes stubCpu. The counts stay 0 in
// a day without the tracker.
struct DayResult
{
    double processCpu = 0;
    double stubCpu = 0;
    int increments = 0;
    int heartbeats = 0;
    int trackerTimers = 0;
};

// One simulated day; with `tracked`, the tracker follows the fake engine and reports to the store.
DayResult simulateDay(const Options& options, bool tracked, LoopbackStub& stub, const QString& defaultsPath)
{
    FakePlaytimeSource source;
    QList<Loop> catalog;
    for (int n = 0; n < options.loops; ++n)
        catalog.append(FakePlaytimeSource::loop(QStringLiteral("loop-%1").arg(n), n % 7 == 0));
    source.setCatalog(catalog);

    // The tracker's clock and the store's both read this variable by reference, so advancing it
    // moves the two together.
    double simulatedNow = 0;
    const auto origin = std::chrono::steady_clock::now();
    const QDateTime wallOrigin(QDate(2026, 12, 15), QTime(0, 0));
    DayResult result;

    UserDefaults defaults(defaultsPath);
    // The days share one defaults file; the marker is removed so that each tracked day starts
    // without it, as the one prune read in the expected count below assumes.
    defaults.remove(PlaytimeStore::pruneMarkerKeyPrefix + QStringLiteral("bench-user"));
    HttpClient http;
    PlaytimeStore::Context context;
    context.documentBaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(stub.port.load());
    context.projectId = QStringLiteral("bench");
    context.http = &http;
    context.uid = [] { return QStringLiteral("bench-user"); };
    context.idToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-token"); };
    context.defaults = &defaults;
    context.now = [&] { return wallOrigin.addMSecs(qint64(simulatedNow * 1000)); };
    // The context holds lambdas and pointers that refer to locals of this function, so it has to
    // be cleared before returning.
    PlaytimeStore::setContext(context);

    std::unique_ptr<PlaytimeTracker> tracker;
    if (tracked) {
        tracker = std::make_unique<PlaytimeTracker>(PlaytimeTracker::Dependencies {
            [&] { return origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(simulatedNow)); },
            [&](const QString&, const QVariantMap&) { ++result.heartbeats; },
            [&](qint64 seconds) {
                ++result.increments;
                PlaytimeStore::incrementPlaySeconds(seconds);
            } });
        tracker->start(source);
    }

    const int answeredBefore = stub.answered;
    const double stubBefore = cpuSeconds(stub.threadClock);
    // Read after the catalog is built and the tracker started, so neither counts towards the day.
    const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);

    QHash<quint32, QString> shown;
    for (quint32 display = 1; display <= quint32(options.displays); ++display)
        shown.insert(display, QStringLiteral("loop-%1").arg(display));
    source.show(shown);
    QCoreApplication::processEvents();
    int change = 0;
    double nextHeartbeat = 3600;
    while (simulatedNow < simulatedDay) {
        simulatedNow += options.changeEvery;
        // With the defaults this holds at 3,600, 7,200 and so on up to 86,400, the step that ends
        // the loop, so 24 times.
        if (tracker && simulatedNow >= nextHeartbeat) {
            PlaytimeTrackerTestAccess::fireAllHeartbeats(*tracker);
            nextHeartbeat += 3600;
        }
        ++change;
        const quint32 display = quint32(change % options.displays) + 1;
        // Stepping by 7919, which shares no factor with 5,000, visits every loop of the default
        // catalog before one repeats: change 1 shows loop-2919, change 2 loop-838.
        shown.insert(display, QStringLiteral("loop-%1").arg((change * 7919) % options.loops));
        source.show(shown);
        QCoreApplication::processEvents();
    }
    // Has to come before the expected count is worked out, since increments reported here raise
    // it.
    if (tracker)
        tracker->flushOnQuit();

    // Wait for every request the store started: a prune read once, then one commit each.
    const int expected = tracked ? result.increments + 1 : 0;
    QElapsedTimer waited;
    waited.start();
    // The stub's answer count runs on across days, hence the difference: 500 increments wait for
    // 501 answers. After two real minutes the wait gives up and the day is measured as it stands.
    while (stub.answered - answeredBefore < expected && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Let the last replies be read.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    result.processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    result.stubCpu = cpuSeconds(stub.threadClock) - stubBefore;
    if (tracker)
        result.trackerTimers = int(tracker->findChildren<QTimer*>().size());
    PlaytimeStore::setContext(std::nullopt);
    return result;
}

// Reads names and values in pairs from index 1, past the program name. A last name without a value
// is dropped, an unknown pair is skipped, and text that is no number becomes 0.
Options parse(const QStringList& arguments)
{
    Options options;
    for (int index = 1; index + 1 < arguments.size(); index += 2) {
        const QString& name = arguments[index];
        const int value = arguments[index + 1].toInt();
        if (name == "--runs")
            options.runs = value;
        else if (name == "--displays")
            options.displays = value;
        else if (name == "--loops")
            options.loops = value;
        else if (name == "--change-every")
            options.changeEvery = value;
    }
    return options;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    QTemporaryDir dir;

    QThread stubThread;
    auto* stubObject = new LoopbackStub;
    LoopbackStub& stub = *stubObject;
    // Qt moves only objects without a parent to another thread, so the stub is made without one
    // and deleted by hand at the end.
    stubObject->moveToThread(&stubThread);
    stubThread.start();
    // Blocks until run() has returned on the stub's thread, so what it sets up is in place before
    // a day reads the port and thread clock.
    QMetaObject::invokeMethod(stubObject, [stubObject] { stubObject->run(); }, Qt::BlockingQueuedConnection);

    QTextStream out(stdout);
    out << "simulated day: " << simulatedDay << " s, " << options.displays << " displays, a change every "
        << options.changeEvery << " s, " << options.loops << " loops\n";
    out << "run | without (s CPU) | with (s CPU) | stub (s CPU) | own (s CPU) | share of the day | increments | heartbeats\n";
    QList<double> shares;
    bool timersOk = true;
    for (int run = 0; run < options.runs; ++run) {
        const DayResult without = simulateDay(options, false, stub, dir.filePath("defaults.ini"));
        const DayResult with = simulateDay(options, true, stub, dir.filePath("defaults.ini"));
        // Each day loses its stub's share before the two are compared: 0.9 - 0.3 with the tracker
        // against 0.2 - 0 without leaves 0.4 s.
        const double own = with.processCpu - with.stubCpu - (without.processCpu - without.stubCpu);
        // The target of 1e-4 of a day is 8.64 s of CPU.
        const double share = own / simulatedDay;
        shares.append(share);
        timersOk = timersOk && with.trackerTimers == 1;
        out << run + 1 << " | " << QString::number(without.processCpu, 'f', 3) << " | "
            << QString::number(with.processCpu, 'f', 3) << " | " << QString::number(with.stubCpu, 'f', 3) << " | "
            << QString::number(own, 'f', 3) << " | " << QString::number(share, 'e', 2) << " | " << with.increments
            << " | " << with.heartbeats << "\n";
        out.flush();
    }
    const double share = median(shares);
    out << "median share: " << QString::number(share, 'e', 2) << " (target <= 1.00e-04): "
        << (share <= 1e-4 ? "met" : "NOT met") << "\n";
    out << "timers of the tracker: " << (timersOk ? "the hourly one only" : "MORE than the hourly one") << "\n";

    // The stub is deleted on the thread it lives in, which needs that thread's event loop still
    // running, so this comes before quit(). The wait() then keeps the QThread from being destroyed
    // while it runs.
    QMetaObject::invokeMethod(stubObject, [stubObject] { delete stubObject; }, Qt::BlockingQueuedConnection);
    stubThread.quit();
    stubThread.wait();
    return share <= 1e-4 && timersOk ? 0 : 1;
}
