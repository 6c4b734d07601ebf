// The application itself, `tavro` without arguments, on two Xvfb monitors with the local
// backend's catalog: two catalog loops are cached and chosen, one per monitor. The first launch
// runs on a disk that fills up a few hundred bytes into any file (a file size limit on the
// process), so every save of the cache manifest fails; after it quits and space is back, the next
// launch plays the same loops from the same files, and the stored choices are unchanged.
#include "catalog/CacheManifest.h"
#include "engine/DisplayAssignments.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Catalog loops of the seeded local backend, at their catalog versions.
const QList<QPair<QString, qint64>> chosenLoops = { { QStringLiteral("aurora-drift"), 2 }, { QStringLiteral("winter-pines"), 1 } };

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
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

} // namespace

class tst_FullCacheDisk : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    QString m_cacheDir;
    QByteArray m_storedChoices;

    struct Run
    {
        QProcess process;
        QByteArray output;
    };

    // Starts the application; with a limit, every file it writes stops growing at that size.
    void launch(Run& run, qint64 fileSizeLimit)
    {
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        connect(&run.process, &QProcess::readyRead, this, [&run] { run.output += run.process.readAll(); });
        if (fileSizeLimit >= 0) {
            run.process.setChildProcessModifier([fileSizeLimit] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { rlim_t(fileSizeLimit), rlim_t(fileSizeLimit) };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        run.process.start(m_app, {});
        QVERIFY(run.process.waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("[AppDelegate] launched"), run.output.constData(), 90000);
    }

    static void quit(Run& run)
    {
        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(run.process.waitForFinished(30000));
    }

    QStringList cachedFiles() const
    {
        QStringList paths;
        for (const auto& [loopId, version] : chosenLoops)
            paths << QDir(m_cacheDir).filePath(loopId + QStringLiteral(".mp4"));
        return paths;
    }

    bool playsEveryChosenFile(const Run& run) const
    {
        const QStringList open = openFiles(run.process.processId());
        for (const QString& path : cachedFiles())
            if (!open.contains(path))
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_app).isExecutable(), "TAVRO_APP names no program");
        const QString clip = TestMedia::redThenBlue(320, 180);
        QVERIFY(!clip.isEmpty());
        m_cacheDir = AppPaths::cacheSubdirectory(QStringLiteral("cache"));
        CacheManifest manifest;
        const QDateTime stored(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
        for (const auto& [loopId, version] : chosenLoops) {
            const QString file = QDir(m_cacheDir).filePath(loopId + QStringLiteral(".mp4"));
            QVERIFY(QFile::copy(clip, file));
            manifest.entries.insert(loopId, { loopId, loopId + QStringLiteral(".mp4"), QFileInfo(file).size(), stored, stored, version, std::nullopt });
        }
        manifest.save(m_cacheDir);

        QList<quint32> displays;
        for (const ScreenDescriptor& screen : X11ScreenSource::shared().screens())
            displays.append(screen.displayId);
        QCOMPARE(displays.size(), 2);
        for (int index = 0; index < 2; ++index)
            DisplayAssignments::shared().set(DisplayAssignments::Assignment::loop(chosenLoops.at(index).first), displays.at(index));
        UserDefaults::standard().sync();
        m_storedChoices = UserDefaults::standard().value(QString::fromLatin1(DisplayAssignments::storageKey)).toByteArray();
        QVERIFY(!m_storedChoices.isEmpty());
    }

    void aFullDiskAtLaunchCostsNoWallpaper()
    {
        const QString manifestPath = QDir(m_cacheDir).filePath(QLatin1String(CacheManifest::fileName));
        const QByteArray manifestBefore = readAll(manifestPath);
        QList<ino_t> inodes;
        for (const QString& path : cachedFiles())
            inodes << inodeOf(path);

        {
            Run full;
            launch(full, manifestBefore.size() / 2);
            // Playing a loop stamps it in the manifest, whose save now fails with the cause.
            QTRY_VERIFY2_WITH_TIMEOUT(full.output.contains("[CacheManager] cache manifest not saved: File too large"),
                                      full.output.constData(), 60000);
            quit(full);
        }
        QCOMPARE(readAll(manifestPath), manifestBefore);

        Run again;
        launch(again, -1);
        QTRY_VERIFY2_WITH_TIMEOUT(playsEveryChosenFile(again), again.output.constData(), 60000);
        for (qsizetype index = 0; index < cachedFiles().size(); ++index)
            QCOMPARE(inodeOf(cachedFiles().at(index)), inodes.at(index));
        const auto manifest = CacheManifest::fromJson(readAll(manifestPath));
        QVERIFY(manifest);
        QCOMPARE(manifest->entries.keys(), QStringList({ "aurora-drift", "winter-pines" }));
        quit(again);

        UserDefaults stored(AppPaths::userDefaultsFile());
        QCOMPARE(stored.value(QString::fromLatin1(DisplayAssignments::storageKey)).toByteArray(), m_storedChoices);
    }
};

QTEST_MAIN(tst_FullCacheDisk)
#include "tst_FullCacheDisk.moc"
