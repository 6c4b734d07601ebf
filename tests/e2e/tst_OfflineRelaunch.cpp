// A signed-in user whose playlist of two downloaded catalog loops was playing starts `tavro`
// without the network, the backend's ports refused and then hanging (as a laptop that logs in
// before its Wi-Fi is up): the catalog lists the loops it listed last, the playlist goes on
// rotating from the download cache, and nothing leaves the cache; once the ports open again the
// live catalog takes over: at once when the system reports the network back (a NetworkManager
// on a private system bus), else within the retry schedule's minute.
//
// The application runs in a network namespace of its own, where a relay (tests/support/
// netns-relay.py) carries the backend's five ports in from the shared peers and refuses them,
// holds them unanswered or forwards them as the test says: no other process loses its network.
#include "catalog/CacheManifest.h"
#include "catalog/StoredListing.h"
#include "platform/core/AppPaths.h"
#include "support/DBusMenuLayout.h"
#include "support/DBusMockBus.h"
#include "support/GnomeKeyring.h"
#include "support/RunningApp.h"
#include "support/ScreenTools.h"
#include "support/StatusNotifierWatcherMock.h"
#include "support/StoredAppState.h"
#include "support/StoredSignIn.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString playlistId = QStringLiteral("offline-playlist");
const QString firstLoop = QStringLiteral("aurora-drift");
const QString secondLoop = QStringLiteral("winter-frost");
const QStringList backendPorts { "8080", "9099", "5001", "9180", "9190" };
// One tick of a one-minute playlist, with room for a busy machine.
constexpr int tickDeadlineMs = 150000;
// A failed listing is polled again at most a minute later; then its reply, on a busy machine.
constexpr int liveAgainDeadlineMs = 90000;
// NetworkManager's global states.
constexpr uint disconnected = 20;
constexpr uint connectedGlobal = 70;

using StoredAppState::lastPlayed;
using StoredAppState::playedSince;

} // namespace

class tst_OfflineRelaunch : public QObject
{
    Q_OBJECT

    GnomeKeyring m_keyring;
    StatusNotifierWatcherMock m_watcher;
    DBusMockBus m_systemBus { DBusMockBus::Kind::System };
    QNetworkAccessManager m_network;
    QTemporaryDir m_relayFolder;
    QProcess m_outsideRelay;
    QProcess m_tavro;
    QByteArray m_output;
    QDateTime m_launchedAt;

    static QString relayScript()
    {
        return qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/tests/support/netns-relay.py");
    }

    // What the system's NetworkManager reports to the application.
    void reportNetwork(uint state)
    {
        const QDBusMessage reply = m_systemBus.call(QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
                                                    QStringLiteral("org.freedesktop.DBus.Mock"),
                                                    QStringLiteral("SetGlobalConnectionState"), {QVariant::fromValue(state)});
        QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
    }

    // "forward", "refuse" or "hang": what the relay inside the app's namespace does from now on.
    void setNetwork(const QString& mode)
    {
        QFile file(m_relayFolder.filePath(QStringLiteral("mode")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mode.toUtf8());
    }

    // Both loops in the manifest and their files in the cache folder.
    static bool cacheHoldsBoth()
    {
        const std::optional<CacheManifest> stored = StoredAppState::cacheManifest();
        const QDir folder(AppPaths::cacheSubdirectory(QStringLiteral("cache")));
        return stored && stored->entries.contains(firstLoop) && stored->entries.contains(secondLoop)
            && folder.exists(firstLoop + QStringLiteral(".mp4")) && folder.exists(secondLoop + QStringLiteral(".mp4"));
    }

    // `tavro` in a network namespace of its own, the backend's ports carried in by the relay.
    void launch()
    {
        RunningApp::stopIfRunning(m_tavro);
        // The manifest's stamps have whole seconds: this run starts in a second of its own.
        m_launchedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 1, Qt::UTC);
        QTRY_VERIFY(QDateTime::currentDateTimeUtc() >= m_launchedAt);
        m_output.clear();
        QStringList arguments { "-n", "--", "python3", relayScript(), "inside", m_relayFolder.path() };
        arguments << backendPorts << "--" << qEnvironmentVariable("TAVRO_APP");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus.address());
        m_tavro.setProcessEnvironment(environment);
        m_tavro.start(QStringLiteral("unshare"), arguments);
        QVERIFY(m_tavro.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 60000);
    }

    void quit()
    {
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(60000));
        QCOMPARE(m_tavro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavro.exitCode(), 0);
    }

    // Opens the dock through the tray's menu and keeps a picture of the first monitor for a look.
    void showDockAndKeep(const QString& name)
    {
        QStringList items;
        QTRY_VERIFY_WITH_TIMEOUT(!(items = m_watcher.registeredItems()).isEmpty(), 60000);
        const QString item = items.last().section(QLatin1Char('/'), 0, 0);
        QVERIFY(DBusMenuLayout::click(m_watcher.connection(), item, QStringLiteral("Show Dock")));
        QTest::qWait(1500); // only for the picture: the dock slides in
        ScreenTools::monitorShot(0, name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("TAVRO_APP")).isExecutable(), "TAVRO_APP names no program");
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {"-n", "--", "ip", "link", "set", "lo", "up"});
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
            QSKIP("no private network namespace here (unshare -n needs root or user namespaces)");
        RunningApp::sharePathsWithApp();
        QString problem = m_keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(!StoredSignIn::store(m_network, QStringLiteral("offline"), &problem).isEmpty(), qPrintable(problem));
        StoredAppState::storePlayingPlaylist(playlistId, {{PlaylistItemKind::loop, firstLoop, QStringLiteral("Aurora Drift")},
                                                          {PlaylistItemKind::loop, secondLoop, QStringLiteral("Winter Frost")}});
        QVERIFY2(m_systemBus.error().isEmpty(), qPrintable(m_systemBus.error()));
        QVERIFY(m_systemBus.startTemplate(QStringLiteral("networkmanager"), QStringLiteral("org.freedesktop.NetworkManager")));

        m_outsideRelay.setProcessChannelMode(QProcess::ForwardedChannels);
        m_outsideRelay.start(QStringLiteral("python3"), QStringList { relayScript(), "outside", m_relayFolder.path() } + backendPorts);
        QVERIFY(m_outsideRelay.waitForStarted(60000));
        for (const QString& port : backendPorts)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_relayFolder.filePath(port + QStringLiteral(".sock"))), 60000);
        setNetwork(QStringLiteral("forward"));

        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
    }

    // With the network: the playlist plays both loops, which leaves both in the cache and the
    // catalog's listing stored.
    void anOnlineRunDownloadsBothLoops()
    {
        reportNetwork(connectedGlobal);
        launch();
        QTRY_VERIFY2_WITH_TIMEOUT(playedSince(firstLoop, m_launchedAt), m_output.constData(), tickDeadlineMs);
        QTRY_VERIFY2_WITH_TIMEOUT(playedSince(secondLoop, *lastPlayed(firstLoop)), m_output.constData(), tickDeadlineMs);
        QVERIFY(cacheHoldsBoth());
        QVERIFY(QFile::exists(StoredListing::defaultPath()));
        QVERIFY2(!m_output.contains("stored catalog entries"), "nothing was stored before the first run");
        quit();
    }

    // Rows run in order, each a launch without the network that ends with the network back.
    void offlineRunsPlayFromTheCache_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("waitForTick");
        QTest::addColumn<bool>("reported"); // the system reports the network's return
        QTest::newRow("ports refused, their return reported") << "refuse" << true << true;
        QTest::newRow("ports hanging, their return not reported") << "hang" << false << false;
    }
    void offlineRunsPlayFromTheCache()
    {
        QFETCH(QString, network);
        QFETCH(bool, waitForTick);
        QFETCH(bool, reported);
        setNetwork(network);
        reportNetwork(disconnected);
        launch();
        QTRY_VERIFY2_WITH_TIMEOUT(QRegularExpression("\\[LoopCatalog\\] listing the \\d+ stored catalog entries")
                                      .match(QString::fromUtf8(m_output))
                                      .hasMatch(),
                                  m_output.constData(), 60000);
        // The playlist resumes from the cache, and goes on to the second loop at its tick.
        QTRY_VERIFY2_WITH_TIMEOUT(playedSince(firstLoop, m_launchedAt), m_output.constData(), tickDeadlineMs);
        if (waitForTick)
            QTRY_VERIFY2_WITH_TIMEOUT(playedSince(secondLoop, *lastPlayed(firstLoop)), m_output.constData(), tickDeadlineMs);
        QVERIFY2(!m_output.contains("rotation stopped"), m_output.constData());
        QVERIFY(cacheHoldsBoth());
        showDockAndKeep(QStringLiteral("offline-%1-dock").arg(network));

        setNetwork(QStringLiteral("forward"));
        const qsizetype before = m_output.size();
        if (reported)
            reportNetwork(connectedGlobal);
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[LoopCatalog] the live catalog is back"), m_output.constData(),
                                  liveAgainDeadlineMs);
        // Reported: the catalog asked at once, not at its next retry.
        if (reported)
            QVERIFY2(m_output.indexOf("[DocumentStore] the network is back", before) >= 0
                         && m_output.indexOf("[DocumentStore] the network is back", before)
                             < m_output.indexOf("[LoopCatalog] the live catalog is back", before),
                     m_output.constData());
        QTest::qWait(1500); // only for the picture: the line goes with the next frame
        ScreenTools::monitorShot(0, QStringLiteral("online-again-%1-dock").arg(network));
        QVERIFY(cacheHoldsBoth());
        quit();
    }

    void cleanupTestCase()
    {
        RunningApp::stopIfRunning(m_tavro);
        if (m_outsideRelay.state() != QProcess::NotRunning) {
            m_outsideRelay.kill();
            m_outsideRelay.waitForFinished(60000);
        }
    }
};

QTEST_MAIN(tst_OfflineRelaunch)
#include "tst_OfflineRelaunch.moc"
