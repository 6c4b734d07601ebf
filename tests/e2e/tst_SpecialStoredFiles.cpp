// The application itself, `tavro` without arguments, on two Xvfb monitors, with something else
// than a file where each of its stored files goes: a FIFO (which a plain open waits on for good),
// a link to /dev/zero (which a plain read never finishes) or a folder. Each row puts one kind in
// every place at once, a cached loop's video and an imported video among them. It starts, names
// each place it reads at start in one line, lists none of them, and quits on SIGTERM within the
// deadline. A link to a video of the user's, in the cache and in the imports folder, is not
// adopted either: the links go, the video stays as it was.
#include "catalog/CacheManifest.h"
#include "catalog/StoredListing.h"
#include "platform/core/AppPaths.h"
#include "support/SpecialFiles.h"
#include "support/StoredAppState.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

struct StoredPlace
{
    QString path;
    // The one line that names it; empty for a place only written (it must not hold up the start).
    QString line;
};

QString importedVideo()
{
    return QDir(AppPaths::subdirectory(QStringLiteral("user-videos"))).filePath(QStringLiteral("z.mp4"));
}

QList<StoredPlace> storedPlaces()
{
    const QDir support(AppPaths::appSupportDirectory());
    const QString settings = AppPaths::userDefaultsFile();
    const QString pendingCrash = QDir(AppPaths::subdirectory(QStringLiteral("pending-crashes"))).filePath(QStringLiteral("special.json"));
    const QString queue = support.filePath(QStringLiteral("analytics-queue.jsonl"));
    const QString manifest = QDir(AppPaths::cacheSubdirectory(QStringLiteral("cache"))).filePath(QLatin1String(CacheManifest::fileName));
    const QString cachedLoop = QDir(AppPaths::cacheSubdirectory(QStringLiteral("cache"))).filePath(QStringLiteral("aurora-drift.mp4"));
    const QString imported = importedVideo();
    const QString skipped = QStringLiteral("skipped %1: not a regular file");
    return {
        {settings, QStringLiteral("[UserDefaults] ") + skipped.arg(settings)},
        {pendingCrash, QStringLiteral("[CrashReporter] skipped 1 pending report(s) in %1: special.json (not a regular file)")
                           .arg(QFileInfo(pendingCrash).absolutePath())},
        {queue, QStringLiteral("[BatchingAnalyticsClient] ") + skipped.arg(queue)},
        {manifest, QStringLiteral("[CacheManager] cache manifest unreadable (not a regular file)")},
        {StoredListing::defaultPath(), QStringLiteral("[StoredListing] stored catalog listing unreadable (not a regular file)")},
        {cachedLoop, QStringLiteral("[CacheManager] cleared 1 stored video(s) that are not regular files; their loops "
                                    "download again when played: aurora-drift.mp4 (")},
        {imported, QStringLiteral("[UserVideoLibrary] skipped 1 video name(s) that hold no regular file: z.mp4")},
        {support.filePath(QStringLiteral("crash-breadcrumb.json")), {}},
        {support.filePath(QStringLiteral("current-loop-path.txt")), {}},
    };
}

} // namespace

class tst_SpecialStoredFiles : public QObject
{
    Q_OBJECT

private slots:
    void startsSaysSoAndQuits_data()
    {
        SpecialFiles::addRows();
    }
    void startsSaysSoAndQuits()
    {
        QFETCH(SpecialFiles::Kind, kind);
        const QString app = qEnvironmentVariable("TAVRO_APP");
        QVERIFY2(QFileInfo(app).isExecutable(), "TAVRO_APP names no program");
        const QList<StoredPlace> places = storedPlaces();
        for (const StoredPlace& place : places)
            QVERIFY2(SpecialFiles::put(kind, place.path), qPrintable(place.path));

        QProcess tavro;
        QByteArray output;
        launch(app, tavro, output);
        if (QTest::currentTestFailed())
            return;
        for (const StoredPlace& place : places) {
            if (place.line.isEmpty())
                continue;
            QTRY_VERIFY2_WITH_TIMEOUT(output.contains(place.line.toUtf8()), qPrintable(place.line), 60000);
            QVERIFY2(output.count(place.line.toUtf8()) == 1, qPrintable(place.line));
        }

        quitBySigterm(tavro, output);
        if (QTest::currentTestFailed())
            return;

        // The cache lists none of it; the imports folder keeps what is the user's, and no link.
        QVERIFY(!cacheLists(QStringLiteral("aurora-drift")));
        const QFileInfo imported(importedVideo());
        QCOMPARE(imported.exists() || imported.isSymLink(), kind != SpecialFiles::Kind::zeroLink);
    }

    void linksToTheUsersVideoAreNotAdopted()
    {
        const QString app = qEnvironmentVariable("TAVRO_APP");
        QVERIFY2(QFileInfo(app).isExecutable(), "TAVRO_APP names no program");
        const QString precious = QDir::home().filePath(QStringLiteral("precious.mp4"));
        QByteArray video(200000, '\0');
        for (int i = 0; i < video.size(); ++i)
            video[i] = char(i * 7919 % 251);
        QFile file(precious);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(video) == video.size());
        file.close();
        const QString cachedLoop = QDir(AppPaths::cacheSubdirectory(QStringLiteral("cache"))).filePath(QStringLiteral("winter-pines.mp4"));
        for (const QString& link : {cachedLoop, importedVideo()}) {
            QFile::remove(link);
            QDir(link).removeRecursively();
            QVERIFY2(QDir().mkpath(QFileInfo(link).absolutePath()) && QFile::link(precious, link), qPrintable(link));
        }

        QProcess tavro;
        QByteArray output;
        launch(app, tavro, output);
        if (QTest::currentTestFailed())
            return;
        for (const QByteArray line : {QByteArray("[CacheManager] cleared 1 stored video(s) that are not regular files; their loops "
                                                 "download again when played: winter-pines.mp4 (removed)"),
                                      QByteArray("[UserVideoLibrary] skipped 1 video name(s) that hold no regular file: z.mp4 "
                                                 "(link removed)")}) {
            QTRY_VERIFY2_WITH_TIMEOUT(output.contains(line), line.constData(), 60000);
            QCOMPARE(output.count(line), 1);
        }
        quitBySigterm(tavro, output);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!QFileInfo(cachedLoop).isSymLink() && !QFileInfo::exists(cachedLoop));
        QVERIFY(!QFileInfo(importedVideo()).isSymLink() && !QFileInfo::exists(importedVideo()));
        QVERIFY(!cacheLists(QStringLiteral("winter-pines")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == video, "the user's video changed");
    }

private:
    void launch(const QString& app, QProcess& tavro, QByteArray& output)
    {
        tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&tavro, &QProcess::readyRead, this, [&] { output += tavro.readAll(); });
        tavro.start(app, {});
        QVERIFY(tavro.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("[AppDelegate] launched"), output.constData(), 90000);
    }

    static void quitBySigterm(QProcess& tavro, const QByteArray& output)
    {
        ::kill(pid_t(tavro.processId()), SIGTERM);
        QVERIFY2(tavro.waitForFinished(60000), "still running a minute after SIGTERM");
        QVERIFY2(tavro.exitStatus() == QProcess::NormalExit, output.constData());
    }

    static bool cacheLists(const QString& loopId)
    {
        const std::optional<CacheManifest> listed = StoredAppState::cacheManifest();
        return listed && listed->entries.contains(loopId);
    }
};

QTEST_MAIN(tst_SpecialStoredFiles)
#include "tst_SpecialStoredFiles.moc"
