// A rotating playlist of two catalog loops survives quitting and relaunching `tavro`: the account
// signed in (its session in the keyring), the displays' own choice a user video (the seeded
// red-then-blue clip), and the playlist stored as "Play playlist" leaves it. Each run ends by the
// tray's "Quit TAVRO" or by SIGTERM, and the next one starts with the local backend answering at
// once or with the catalog's first listing held back: every run plays the playlist's first loop
// on both monitors, moves on to the second at its tick, and keeps the stored active playlist.
// What the rotation plays is read where the app records it: the download cache's manifest stamps a
// loop's last play each time its file is handed to the displays.
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "playlists/PlaylistLibrary.h"
#include "support/DBusMenuLayout.h"
#include "support/GnomeKeyring.h"
#include "support/RunningApp.h"
#include "support/StatusNotifierWatcherMock.h"
#include "support/StoredAppState.h"
#include "support/StoredSignIn.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

const QString playlistId = QStringLiteral("relaunch-playlist");
const QString firstLoop = QStringLiteral("aurora-drift");
const QString secondLoop = QStringLiteral("winter-frost");
// Long enough that the stored sign-in is back and the playlist resumed before the catalog lists.
constexpr int lateCatalogMs = 8000;
// One tick of a one-minute playlist, with room for a busy machine.
constexpr int tickDeadlineMs = 150000;

using StoredAppState::lastPlayed;
using StoredAppState::playedSince;

} // namespace

class tst_PlaylistAcrossRelaunches : public QObject
{
    Q_OBJECT

    GnomeKeyring m_keyring;
    StatusNotifierWatcherMock m_watcher;
    QNetworkAccessManager m_network;
    QProcess m_tavro;
    QByteArray m_output;
    QDateTime m_launchedAt;

    static QString storedActivePlaylist()
    {
        return UserDefaults(AppPaths::userDefaultsFile()).stringValue(QString::fromLatin1(PlaylistLibrary::activePlaylistIdKey));
    }

    // At least eight colours across the half of the monitor away from the dock's edge.
    static bool showsManyColours(const QImage& shot)
    {
        QSet<QRgb> colours;
        for (int y = 40; y < shot.height(); y += 80) {
            for (int x = shot.width() / 2; x < shot.width(); x += 80)
                colours.insert(shot.pixel(x, y) & 0xf0f0f0);
        }
        return colours.size() >= 8;
    }

    // A new account of the local backend, signed in the way the app stores a sign-in.
    void storeSignedInSession()
    {
        QString problem;
        QVERIFY2(!StoredSignIn::store(m_network, QStringLiteral("relaunch"), &problem).isEmpty(), qPrintable(problem));
    }

    void launch(int catalogDelayMs)
    {
        RunningApp::stopIfRunning(m_tavro);
        // The manifest's stamps have whole seconds: this run starts in a second of its own, after
        // the last stamp of the previous one.
        m_launchedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 1, Qt::UTC);
        QTRY_VERIFY(QDateTime::currentDateTimeUtc() >= m_launchedAt);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRO_LOCAL_CATALOG_DELAY_MS"), QString::number(catalogDelayMs));
        m_output.clear();
        m_tavro.setProcessEnvironment(environment);
        m_tavro.start(qEnvironmentVariable("TAVRO_APP"), {});
        QVERIFY(m_tavro.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 60000);
    }

    void quitFromTheTray()
    {
        QStringList items;
        QTRY_VERIFY_WITH_TIMEOUT(!(items = m_watcher.registeredItems()).isEmpty(), 60000);
        const QString item = items.last().section(QLatin1Char('/'), 0, 0);
        QVERIFY(DBusMenuLayout::click(m_watcher.connection(), item, QStringLiteral("Quit TAVRO")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("TAVRO_APP")).isExecutable(), "TAVRO_APP names no program");
        // Where the application keeps its settings, as this test writes and reads them.
        RunningApp::sharePathsWithApp();
        QString problem = m_keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        storeSignedInSession();

        QProcess seed;
        seed.start(qEnvironmentVariable("TAVRO_SEED_TOOL"), {TestMedia::redThenBlue(320, 180)});
        QVERIFY(seed.waitForFinished(60000));
        QVERIFY2(seed.exitCode() == 0, seed.readAllStandardError().constData());
        StoredAppState::storePlayingPlaylist(playlistId, {{PlaylistItemKind::loop, firstLoop, QStringLiteral("Aurora Drift")},
                                                          {PlaylistItemKind::loop, secondLoop, QStringLiteral("Winter Frost")}});

        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
    }

    // Rows run in order, each launching after the previous one's quit.
    void eachLaunchResumesThePlaylist_data()
    {
        QTest::addColumn<int>("catalogDelayMs");
        QTest::addColumn<bool>("quitByTray");
        QTest::newRow("first launch, then the tray's quit") << 0 << true;
        QTest::newRow("backend at once, then SIGTERM") << 0 << false;
        QTest::newRow("catalog late, then the tray's quit") << lateCatalogMs << true;
        QTest::newRow("catalog late again, then SIGTERM") << lateCatalogMs << false;
    }
    void eachLaunchResumesThePlaylist()
    {
        QFETCH(int, catalogDelayMs);
        QFETCH(bool, quitByTray);
        QCOMPARE(storedActivePlaylist(), playlistId);
        launch(catalogDelayMs);
        if (QTest::currentTestFailed())
            return;
        if (catalogDelayMs > 0)
            QVERIFY2(m_output.contains("[AppDelegate] catalog listing held back"), m_output.constData());

        // The first loop on both monitors in place of the displays' own user video, then the second
        // one at the next tick (a minute on).
        QTRY_VERIFY2_WITH_TIMEOUT(playedSince(firstLoop, m_launchedAt), m_output.constData(), tickDeadlineMs);
        const QDateTime firstPlayed = *lastPlayed(firstLoop);
        QVERIFY2(!playedSince(secondLoop, m_launchedAt), "the rotation starts again from its first item");
        // The catalog's loops are a many-coloured test pattern; the user video is red, then blue.
        const QString shotName = QStringLiteral("relaunch-%1").arg(QTest::currentDataTag()).replace(QRegularExpression("[^a-zA-Z]+"), "-");
        for (const int monitorX : {0, 1920}) {
            QTRY_VERIFY_WITH_TIMEOUT(showsManyColours(ScreenTools::monitorShot(monitorX)), 60000);
            ScreenTools::monitorShot(monitorX, shotName + QString::number(monitorX));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(playedSince(secondLoop, firstPlayed.addSecs(30)), m_output.constData(), tickDeadlineMs);
        // In order: the second loop is the one handed to the displays last (a restore at sign-in may
        // hand the first one over once more before it).
        QVERIFY2(*lastPlayed(secondLoop) > *lastPlayed(firstLoop), "in order: the second loop follows the first");
        QCOMPARE(storedActivePlaylist(), playlistId);
        QVERIFY2(!m_output.contains("rotation stopped"), m_output.constData());
        if (quitByTray)
            quitFromTheTray();
        else
            ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(60000));
        QCOMPARE(m_tavro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavro.exitCode(), 0);
        QCOMPARE(storedActivePlaylist(), playlistId);
    }

    void cleanupTestCase() { RunningApp::stopIfRunning(m_tavro); }
};

QTEST_MAIN(tst_PlaylistAcrossRelaunches)
#include "tst_PlaylistAcrossRelaunches.moc"
