// Saved-version benchmark helper (driven by edit_save.py):
//   bench_edit_save save <clip> <runs>    save → ready of a graded version against the grader alone,
//                                         alternating; median seconds of each
//   bench_edit_save load <clip> <count>   <count> stored versions without stills loaded at sign-in:
//                                         the longest main-thread stall until every still is made
//   bench_edit_save still <video>         seconds to make the still of one video
// The cloud functions are answered by a loopback responder in this process; the source loop is
// already in a download cache in a temporary folder.
#include "account/CloudFunctions.h"
#include "catalog/CacheManager.h"
#include "editor/ColorGrader.h"
#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace {

// Reads the calling thread's CPU clock, so two readings can only be subtracted when both were
// taken on the same thread. The seconds are widened to 64 bits before the multiplication: 2 s and
// 5 ns give 2000000005.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Measures the main thread's own work per event it dispatches (CPU time of the thread, so a
// busy machine that keeps the thread waiting does not count).
class MeasuredApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    // Times only the outermost event. A handler that sends another event or runs a local event
    // loop re-enters here, and that nested work is already part of the outer event's time.
    bool notify(QObject* receiver, QEvent* event) override
    {
        // The increment stands first in the condition so that it happens whether or not measuring
        // is on. That is why both paths must decrement once before they return.
        if (m_depth++ > 0 || !measuring) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const qint64 before = threadCpuNanoseconds();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestEventCpu = std::max(longestEventCpu, threadCpuNanoseconds() - before);
        --m_depth;
        return handled;
    }

    // Switched on by load() just around its event loop, so setting up the stores does not count.
    bool measuring = false;
    qint64 longestEventCpu = 0;

private:
    int m_depth = 0;
};

// The one key that ties the pieces together: the cached file's name, the manifest entry, the loop
// lookup and the edits' sourceLoopId must all use it.
const QString loopId = QStringLiteral("bench-loop");

// Answers every cloud function: the configured list for "listLoopEdits", {"ok": true} otherwise.
class FunctionsResponder : public QObject
{
public:
    // load() must replace this before it starts the library. The default leaves save() with no
    // stored versions.
    QByteArray listReply = R"({"edits":[]})";

    FunctionsResponder()
    {
        // Without a port given, the system picks a free one. baseUrl() reads it back, so listening
        // has to come before any call to it.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    // A request may arrive in pieces, so the bytes are gathered per socket and nothing is written
    // until the headers and the whole body are there.
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Lower-casing makes the header name match however the client spells it. It also lowers
        // the path, so the function name compared below must be in lower case.
        const QByteArray header = buffer.left(headerEnd).toLower();
        const qsizetype lengthAt = header.indexOf("content-length:");
        // 15 is the length of "content-length:". From "content-length: 42" the rest up to the
        // line's end is trimmed to 42; without the header the body counts as empty.
        const qsizetype length = lengthAt < 0 ? 0 : header.mid(lengthAt + 15).split('\r').first().trimmed().toLongLong();
        // The 4 is the blank line that ends the headers. With headerEnd at 100 and a body of 42
        // bytes, the request is complete at 146 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = header.startsWith("post /listloopedits") ? listReply : QByteArray(R"({"ok":true})");
        // Drops just the answered request, so the next one on the same connection starts at the
        // front of the buffer.
        buffer = buffer.mid(headerEnd + 4 + length);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A library over temporary stores and a cache that already holds the clip as the loop's file.
struct Bench
{
    // The order of the members matters, as they are destroyed in reverse: the library goes before
    // the stores and the cache it holds raw pointers to, and the folder goes last.
    QTemporaryDir dir;
    HttpClient http;
    FunctionsResponder functions;
    std::unique_ptr<CacheManager> cache;
    std::unique_ptr<EditStore> store;
    std::unique_ptr<EditStillStore> stills;
    std::unique_ptr<LoopEditLibrary> library;

    explicit Bench(const QString& clip)
    {
        CloudFunctions::Context context;
        context.functionsBaseURL = functions.baseUrl();
        context.documentBaseURL = functions.baseUrl();
        context.projectId = QStringLiteral("bench");
        context.http = &http;
        context.attestation = &UnavailableAttestationClient::shared();
        context.idToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-token"); };
        context.uid = [] { return QStringLiteral("bench-user"); };
        context.email = [] { return QString(); };
        // The context is global and points to this object's HTTP client, so the destructor has to
        // clear it before the members go.
        CloudFunctions::setContext(context);

        const QString cacheDir = dir.filePath(QStringLiteral("cache"));
        QDir().mkpath(cacheDir);
        // The clip and the manifest describing it are written before the CacheManager is created
        // on the folder. The file name and size in the entry must match this copy.
        QFile::copy(clip, QDir(cacheDir).filePath(loopId + QStringLiteral(".mp4")));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        CacheManifest manifest;
        manifest.entries.insert(loopId, {loopId, loopId + QStringLiteral(".mp4"), QFileInfo(clip).size(), now, now, 1, std::nullopt});
        manifest.save(cacheDir);
        CacheManager::Dependencies cacheDependencies;
        cacheDependencies.cacheDir = cacheDir;
        cacheDependencies.tmpDir = dir.filePath(QStringLiteral("tmp"));
        cacheDependencies.http = &http;
        cache = std::make_unique<CacheManager>(cacheDependencies);

        store = std::make_unique<EditStore>(EditStore::Dependencies{dir.filePath(QStringLiteral("edits"))});
        // The lambda below copies this plain pointer. It stays valid because the store is declared
        // before the stills and so outlives them.
        EditStore* videos = store.get();
        stills = std::make_unique<EditStillStore>(EditStillStore::Dependencies{
            dir.filePath(QStringLiteral("stills")), [videos](const QString& id) { return videos->storedFilePath(id); }});

        LoopEditLibrary::Dependencies dependencies;
        dependencies.store = store.get();
        dependencies.stills = stills.get();
        dependencies.cache = cache.get();
        dependencies.loopById = [](const QString& id) -> std::optional<Loop> {
            if (id != loopId)
                return std::nullopt;
            Loop loop;
            loop.id = loopId;
            loop.filename = loopId + QStringLiteral(".mp4");
            loop.free = true;
            return loop;
        };
        dependencies.variantForDisplays = [](const QMap<QString, QString>&) { return std::optional<QString>(); };
        dependencies.tmpDir = cacheDependencies.tmpDir;
        library = std::make_unique<LoopEditLibrary>(dependencies);
    }

    ~Bench() { CloudFunctions::setContext(std::nullopt); }
};

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; for an
// even count the upper middle value is taken, the third smallest of four.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs the task to its end in a local event loop; false when it threw.
template<typename T>
bool finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool ok = true;
    // The coroutine uses this lambda's captures by reference, so the lambda and the locals must
    // stay alive until it ends. The event loop below holds this frame open meanwhile.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            QTextStream(stderr) << error.what() << "\n";
            ok = false;
        }
        loop.quit();
    };
    run();
    loop.exec();
    return ok;
}

int save(const QString& clip, int runs)
{
    Bench bench(clip);
    bench.library->start(QStringLiteral("bench-user"));
    // Dereferenced without a check, so the id has to name an existing look.
    const ColorLook look = *ColorLook::look(QStringLiteral("solaris"));
    QList<double> saved;
    QList<double> graded;
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            // Each run times both sides once and swaps their order: run 0 does the library first,
            // run 1 the grader first. Warm caches or a slowing machine then weigh on both alike.
            const bool library = (run + side) % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            const bool ok = library
                ? finish(bench.library->createEdit(loopId, 1.0, look.id, 0.5, QStringLiteral("Bench")))
                : finish(ColorGrader::grade(clip, look, 0.5, 1.0, bench.dir.filePath(QStringLiteral("graded.mp4"))));
            // A single failure ends the benchmark without a result line, so no median is printed
            // over partial runs.
            if (!ok)
                return 1;
            (library ? saved : graded).append(timer.nsecsElapsed() / 1e9);
        }
    }
    QTextStream(stdout) << "save_s " << median(saved) << " grade_s " << median(graded) << "\n";
    return 0;
}

int load(const QString& clip, int count)
{
    Bench bench(clip);
    QJsonArray edits;
    // QFile::copy does not create folders, so the target must exist before the copies.
    QDir().mkpath(bench.store->editsDir());
    for (int n = 0; n < count; ++n) {
        // Padded to three digits, so 7 becomes BENCH-007. The file copied below carries the same
        // id as its entry in the list reply, which is how the two belong together.
        const QString id = QStringLiteral("BENCH-%1").arg(n, 3, 10, QLatin1Char('0'));
        QFile::copy(clip, QDir(bench.store->editsDir()).filePath(id + QStringLiteral(".mp4")));
        // Adding n gives every version its own creation time.
        edits.append(QJsonObject{{"id", id}, {"sourceLoopId", loopId}, {"kind", "color"}, {"lookId", "solaris"},
                                 {"strength", 0.5}, {"name", id}, {"createdAt", 1.7e12 + n}});
    }
    bench.functions.listReply = QJsonDocument(QJsonObject{{"edits", edits}}).toJson(QJsonDocument::Compact);

    // The longest gap between ticks of a 1 ms timer is the longest the main thread was busy.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    QEventLoop loop;
    // The signal may come before all stills are there, so the loop ends only once their number
    // reaches the count.
    QObject::connect(bench.stills.get(), &EditStillStore::availableChanged, &loop, [&] {
        if (bench.stills->available().size() == count)
            loop.quit();
    });
    // Gives up after ten minutes. The check after the loop then finds stills or versions lacking
    // and returns 1.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    // The cast is unchecked and relies on main() having created a MeasuredApplication.
    auto* application = static_cast<MeasuredApplication*>(QCoreApplication::instance());
    ticker.start();
    // Reset right before the start so that the setup above is not taken for a stall. Work done
    // directly inside start() falls into the first gap, but not into the event CPU time, as no
    // event dispatches it.
    lastTick = clock.nsecsElapsed();
    application->measuring = true;
    bench.library->start(QStringLiteral("bench-user"));
    loop.exec();
    application->measuring = false;
    const double total = clock.nsecsElapsed() / 1e9;
    // A still alone is not enough: every version must also have reached the ready state, or the
    // run counts as failed.
    int ready = 0;
    for (const EditState& state : bench.library->state())
        ready += state == EditState::makeReady();
    if (bench.stills->available().size() != count || ready != count)
        return 1;
    // The timer's own 1 ms interval is taken off, so a longest gap of 12.5 ms is reported as a
    // stall of 11.5 ms.
    QTextStream(stdout) << "stall_ms " << (longestGap / 1e6 - 1.0) << " total_s " << total << " event_cpu_ms "
                        << application->longestEventCpu / 1e6 << "\n";
    return 0;
}

// The still of one video, as a fresh render's still is made: seconds.
int still(const QString& video)
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    // Calls the extraction directly, without a library or responder, so the time covers only this
    // work. The picture goes away with the temporary folder.
    if (!EditStillStore::extract(video, dir.filePath(QStringLiteral("still.jpg"))))
        return 1;
    QTextStream(stdout) << "still_s " << timer.nsecsElapsed() / 1e9 << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    MeasuredApplication app(argc, argv);
    // The first argument is the program's name, so four entries mean a mode and two values. Wrong
    // usage exits with 2, a failed run with 1.
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("save"))
        return save(arguments[2], arguments[3].toInt());
    if (arguments.size() == 3 && arguments[1] == QLatin1String("still"))
        return still(arguments[2]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("load"))
        return load(arguments[2], arguments[3].toInt());
    QTextStream(stderr) << "usage: bench_edit_save save <clip> <runs> | load <clip> <count> | still <video>\n";
    return 2;
}
