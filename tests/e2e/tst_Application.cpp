// The application itself, `tavro` without arguments, on an Xvfb screen split into monitors A
// (1920x1080 at 0,0, the main one) and B (1920x1080 at 1920,0) under openbox with a compositor,
// the local backend's peers running and HOME seeded as scripts/run seeds it: stored wallpapers
// play on both monitors before anyone signs in, the sign-in card comes up over monitor A while
// both keep rendering, closing the only window keeps it running, a second launch brings the card
// forward and exits, and SIGTERM shuts it down cleanly.
#include "support/RunningApp.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

using RunningApp::classify;
using RunningApp::isViewable;
using RunningApp::Seen;
using RunningApp::keepsRendering;

class tst_Application : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    QString m_seed = qEnvironmentVariable("TAVRO_SEED_TOOL");
    QProcess m_tavro;
    QByteArray m_output;

    QString windowOfType(const char* type) { return ScreenTools::windowOfType(m_tavro.processId(), type); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_app).isExecutable(), "TAVRO_APP names no program");
        // HOME seeded as scripts/run seeds it: one clip stored for every display.
        QProcess seed;
        seed.start(m_seed, {TestMedia::redThenBlue(320, 180)});
        QVERIFY(seed.waitForFinished(30000));
        QVERIFY2(seed.exitCode() == 0, seed.readAllStandardError().constData());

        // Analytics events are written to the log at debug level.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavro.analytics.debug=true"));
        m_tavro.setProcessEnvironment(environment);
        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
        m_tavro.start(m_app, {});
        QVERIFY(m_tavro.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 60000);
    }

    void storedWallpaperPlaysOnBothMonitorsUnderTheSignInCard()
    {
        // The sign-in card's panel is up over the main monitor.
        QTRY_VERIFY_WITH_TIMEOUT(!windowOfType("UTILITY").isEmpty(), 60000);
        QString seen;
        QVERIFY2(keepsRendering(1920, {{960, 540}, {8, 8}, {1911, 1071}}, &seen), qPrintable("monitor B: " + seen));
        // Around the card, monitor A's wallpaper keeps playing behind the backdrop.
        QVERIFY2(keepsRendering(0, {{40, 40}, {1880, 1040}}, &seen), qPrintable("monitor A: " + seen));
        // The card itself covers the middle of monitor A.
        const QImage shotA = ScreenTools::monitorShot(0, "application-monitor-A-sign-in");
        ScreenTools::monitorShot(1920, "application-monitor-B");
        QCOMPARE(classify(shotA.pixelColor(960, 540)), Seen::other);
        QVERIFY(m_output.contains("tavro_display_profile"));
    }

    void closingTheOnlyWindowKeepsItRunning()
    {
        const QString panel = windowOfType("UTILITY");
        QVERIFY(!panel.isEmpty());
        ScreenTools::run("wmctrl", {"-i", "-c", panel});
        QTRY_VERIFY_WITH_TIMEOUT(!isViewable(panel), 60000);
        QTest::qWait(1000);
        QCOMPARE(m_tavro.state(), QProcess::Running);
        QString seen;
        QVERIFY2(keepsRendering(1920, {{960, 540}}, &seen), qPrintable("monitor B: " + seen));
        ScreenTools::monitorShot(0, "application-monitor-A-after-close");
    }

    void secondLaunchBringsTheSignInCardForward()
    {
        // The card was closed above; a second launch, as from a menu, shows it again and ends.
        const auto cardShown = [this] {
            const QString panel = windowOfType("UTILITY");
            return !panel.isEmpty() && isViewable(panel);
        };
        QVERIFY(!cardShown());
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(m_app, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.readAll();
        QVERIFY2(said.contains("already running"), said.constData());
        QVERIFY2(!said.contains("did not answer"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_output.contains("[ActivationService] asked to come forward"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(cardShown(), 60000);
        QCOMPARE(m_tavro.state(), QProcess::Running);
        ScreenTools::monitorShot(0, "application-monitor-A-brought-forward");
    }

    void sigtermShutsDownCleanly()
    {
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(30000));
        QCOMPARE(m_tavro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavro.exitCode(), 0);
        // Nothing of it is left: its windows are gone and the next copy starts as the only one.
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray nextOutput;
        connect(&next, &QProcess::readyRead, this, [&] { nextOutput += next.readAll(); });
        next.start(m_app, {});
        QTRY_VERIFY2_WITH_TIMEOUT(nextOutput.contains("[AppDelegate] launched"), nextOutput.constData(), 60000);
        ::kill(pid_t(next.processId()), SIGTERM);
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitCode(), 0);
    }
};

QTEST_MAIN(tst_Application)
#include "tst_Application.moc"
