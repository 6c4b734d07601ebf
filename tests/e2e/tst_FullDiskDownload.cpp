// The application itself, `tavro` without arguments, on two Xvfb monitors with the local
// backend's catalog: monitor B shows "aurora-drift", cached in a 30 fps file, so that re-plugging
// B makes Tavro download the loop's own file. The first launch runs in a private mount namespace
// whose cache folder is a small tmpfs with room for that download and not one page more, so the
// manifest save after it fails (or, should anything else take a page first, the download itself).
// The failed download stores nothing: the cache's files and its manifest agree after a relaunch
// with space back, both monitors play their stored loops, and the download then succeeds.
#include "catalog/CacheManifest.h"
#include "engine/DisplayAssignments.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <csignal>

namespace {

const QString swappedLoop = QStringLiteral("aurora-drift");
const QString otherLoop = QStringLiteral("winter-pines");
const QString swappedLoopFile = QStringLiteral("http://127.0.0.1:9180/loops/aurora-drift/default.mp4");

// Runs `tavro` with the cache folder on a tmpfs that has room for the download and no more; on
// SIGTERM it stops Tavro and copies the cache out. Arguments: the cache root, the files to start
// from, the folder to copy out to, the program, the downloaded file's address.
const char* fullDiskRun = R"(set -e
root=$1 seed=$2 out=$3 app=$4 url=$5
mount -t tmpfs -o size=64m tmpfs "$root"
cp -a "$seed"/. "$root"/
for folder in http heroStills edit-stills; do mkdir -p "$out/$folder"; ln -s "$out/$folder" "$root/$folder"; done
size=$(curl -s -o /dev/null -w '%{size_download}' "$url")
free=$(( $(stat -f -c %a "$root") * $(stat -f -c %S "$root") ))
fallocate -l $(( free - (size + 4095) / 4096 * 4096 )) "$root/filler"
echo "full disk ready: $size bytes to download"
"$app" & pid=$!
trap 'kill -TERM $pid' TERM
wait $pid || true
wait $pid || true
mkdir -p "$out/run"
cp -a "$root/cache" "$root/tmp" "$out/run"/
)";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files a process holds open: a playing loop's file is open in its player.
QStringList openFiles(qint64 pid)
{
    QStringList files;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        files << QFile::symLinkTarget(fds.filePath(fd));
    return files;
}

void replugMonitorB()
{
    ScreenTools::run(QStringLiteral("xrandr"), { QStringLiteral("--delmonitor"), QStringLiteral("B") });
    ScreenTools::run(QStringLiteral("xrandr"), { QStringLiteral("--setmonitor"), QStringLiteral("B"),
                                                 QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none") });
}

// Every stored video is listed and every entry has its file; nothing waits in tmp.
QString disagreement(const QString& cacheDir, const QString& tmpDir)
{
    const auto manifest = CacheManifest::fromJson(readAll(QDir(cacheDir).filePath(QLatin1String(CacheManifest::fileName))));
    if (!manifest)
        return QStringLiteral("no readable manifest");
    QStringList stored = QDir(cacheDir).entryList({ QStringLiteral("*.mp4") }, QDir::Files, QDir::Name);
    QStringList listed;
    for (const QString& loopId : manifest->entries.keys())
        listed << loopId + QStringLiteral(".mp4");
    listed.sort();
    if (stored != listed)
        return QStringLiteral("stored %1, listed %2").arg(stored.join(','), listed.join(','));
    for (const CacheEntry& entry : manifest->entries)
        if (entry.fileSizeBytes != QFileInfo(QDir(cacheDir).filePath(entry.loopId + QStringLiteral(".mp4"))).size())
            return QStringLiteral("%1 listed with another size").arg(entry.loopId);
    const QStringList waiting = QDir(tmpDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return waiting.isEmpty() ? QString() : QStringLiteral("left in tmp: ") + waiting.join(',');
}

} // namespace

class tst_FullDiskDownload : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    QTemporaryDir m_seed;
    QTemporaryDir m_out;
    QByteArray m_clip;

    struct Run
    {
        QProcess process;
        QByteArray output;
    };

    void start(Run& run, const QString& program, const QStringList& arguments)
    {
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        connect(&run.process, &QProcess::readyRead, this, [&run] { run.output += run.process.readAll(); });
        run.process.start(program, arguments);
        QVERIFY(run.process.waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("[AppDelegate] launched"), run.output.constData(), 90000);
    }

    static void quit(Run& run)
    {
        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(run.process.waitForFinished(60000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_app).isExecutable(), "TAVRO_APP names no program");
        const QString clip = TestMedia::redThenBlue(320, 180);
        QVERIFY(!clip.isEmpty());
        m_clip = readAll(clip);
        const QString cacheDir = m_seed.filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(cacheDir));
        CacheManifest manifest;
        const QDateTime stored(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
        for (const QString& loopId : { swappedLoop, otherLoop }) {
            QVERIFY(QFile::copy(clip, QDir(cacheDir).filePath(loopId + QStringLiteral(".mp4"))));
            const std::optional<QString> variant = loopId == swappedLoop ? std::optional<QString>(QStringLiteral("1080-30")) : std::nullopt;
            manifest.entries.insert(loopId, { loopId, loopId + QStringLiteral(".mp4"), m_clip.size(), stored, stored,
                                              loopId == swappedLoop ? 2 : 1, variant });
        }
        manifest.save(cacheDir);

        QList<quint32> displays;
        for (const ScreenDescriptor& screen : X11ScreenSource::shared().screens())
            displays.append(screen.displayId);
        QCOMPARE(displays.size(), 2);
        DisplayAssignments::shared().set(DisplayAssignments::Assignment::loop(otherLoop), displays.at(0));
        DisplayAssignments::shared().set(DisplayAssignments::Assignment::loop(swappedLoop), displays.at(1));
        UserDefaults::standard().sync();
    }

    void aFailedDownloadLeavesListAndFilesInStep()
    {
        const QString root = AppPaths::cacheDirectory();
        {
            Run full;
            start(full, QStringLiteral("unshare"),
                  { QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(fullDiskRun), QStringLiteral("sh"),
                    root, m_seed.path(), m_out.path(), m_app, swappedLoopFile });
            QVERIFY2(full.output.contains("full disk ready"), full.output.constData());
            replugMonitorB();
            QTRY_VERIFY2_WITH_TIMEOUT(full.output.contains("refetch failed for aurora-drift: no space left on device"),
                                      full.output.constData(), 90000);
            quit(full);
        }
        const QString cacheDir = m_out.filePath(QStringLiteral("run/cache"));
        const QString tmpDir = m_out.filePath(QStringLiteral("run/tmp"));
        const QString problem = disagreement(cacheDir, tmpDir);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(readAll(QDir(cacheDir).filePath(swappedLoop + QStringLiteral(".mp4"))), m_clip);
        QCOMPARE(CacheManifest::fromJson(readAll(QDir(cacheDir).filePath(QLatin1String(CacheManifest::fileName))))
                     ->entries.value(swappedLoop).variant,
                 std::optional<QString>(QStringLiteral("1080-30")));

        // Space back, on the ordinary disk: the stored loops play from the same files, nothing is
        // adopted or dropped, and the download now stores file and entry together.
        const QString realCache = AppPaths::cacheSubdirectory(QStringLiteral("cache"));
        for (const QString& name : QDir(cacheDir).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(cacheDir).filePath(name), QDir(realCache).filePath(name)));
        Run again;
        start(again, m_app, {});
        QTRY_VERIFY2_WITH_TIMEOUT(openFiles(again.process.processId()).contains(QDir(realCache).filePath(otherLoop + ".mp4"))
                                      && openFiles(again.process.processId()).contains(QDir(realCache).filePath(swappedLoop + ".mp4")),
                                  again.output.constData(), 60000);
        replugMonitorB();
        QTRY_VERIFY2_WITH_TIMEOUT(again.output.contains("cap change: swapped aurora-drift"), again.output.constData(), 90000);
        quit(again);
        QVERIFY2(!again.output.contains("[CacheManager] adopted") && !again.output.contains("[CacheManager] dropped"),
                 again.output.constData());
        const QString after = disagreement(realCache, AppPaths::cacheSubdirectory(QStringLiteral("tmp")));
        QVERIFY2(after.isEmpty(), qPrintable(after));
        QVERIFY(readAll(QDir(realCache).filePath(swappedLoop + QStringLiteral(".mp4"))) != m_clip);
    }
};

QTEST_MAIN(tst_FullDiskDownload)
#include "tst_FullDiskDownload.moc"
