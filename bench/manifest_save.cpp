// The cache manifest's save after one play (driven by manifest_save.py):
//   bench_manifest_save <folder> [entries] [saves]
// Stores a manifest of that many entries in the folder, then, per save, marks one entry played now
// and saves the whole manifest, as a play of a cached loop does. Prints the median, 90th percentile
// and slowest save in milliseconds, the median CPU time of the saving thread, and the file's size. Uses only what CacheManifest and CacheEntry offered before
// the atomic-write helper too, so the same source builds against the earlier tree for a baseline.
#include "catalog/CacheManifest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

CacheManifest manifestOf(int count)
{
    const QDateTime stored = QDateTime::currentDateTimeUtc().addDays(-30);
    CacheManifest manifest;
    for (int n = 0; n < count; ++n) {
        CacheEntry entry;
        entry.loopId = QStringLiteral("loop-%1").arg(n, 4, 10, QLatin1Char('0'));
        entry.originalFilename = entry.loopId + QStringLiteral(".mp4");
        entry.fileSizeBytes = 48'000'000 + n;
        entry.lastPlayedDate = stored.addSecs(n);
        entry.downloadDate = stored;
        entry.version = 2;
        if (n % 3 == 0)
            entry.variant = QStringLiteral("1080");
        manifest.entries.insert(entry.loopId, entry);
    }
    return manifest;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(share * values.size())));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream out(stdout);
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: bench_manifest_save <folder> [entries] [saves]\n";
        return 2;
    }
    const QString folder = arguments.at(1);
    const int count = arguments.size() > 2 ? arguments.at(2).toInt() : 2000;
    const int saves = arguments.size() > 3 ? arguments.at(3).toInt() : 200;
    QDir().mkpath(folder);

    CacheManifest manifest = manifestOf(count);
    manifest.save(folder);
    const QStringList keys = manifest.entries.keys();
    QList<double> times;
    QList<double> cpuTimes;
    for (int save = 0; save < saves; ++save) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        manifest.entries[keys.at(save * 7919 % keys.size())].lastPlayedDate = QDateTime::currentDateTimeUtc();
        manifest.save(folder);
        cpuTimes.append(threadCpuMs() - cpuStart);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    const qint64 bytes = QFileInfo(QDir(folder).filePath(QLatin1String(CacheManifest::fileName))).size();
    out << "median_ms " << percentile(times, 0.5) << " p90_ms " << percentile(times, 0.9) << " max_ms "
        << percentile(times, 1.0) << " cpu_median_ms " << percentile(cpuTimes, 0.5) << " bytes " << bytes << " entries " << manifest.entries.size() << "\n";
    return 0;
}
