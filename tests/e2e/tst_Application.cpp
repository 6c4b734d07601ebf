// The application itself, `tavro` without arguments, on an Xvfb screen split into monitors A
// (1920x1080 at 0,0, the main one) and B (1920x1080 at 1920,0) under openbox with a compositor,
// the local backend's peers running and HOME seeded as scripts/run seeds it: stored wallpapers
// play on both monitors before anyone signs in, the sign-in card comes up over monitor A while
// both keep rendering, a second copy exits at once, closing the only window keeps it running, and
// SIGTERM shuts it down cleanly.
#include "support/RunningApp.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

using RunningApp::Seen;
using RunningApp::classify;
using RunningApp::isViewable;
using RunningApp::keepsRendering;

class tst_Application : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    QProcess m_tavro;
    QByteArray m_output;

    QString windowOfType(const char* type) { return ScreenTools::windowOfType(m_tavro.processId(), type); }

private slots:
    void initTestCase()
    {
        const QString problem = RunningApp::seedAndStart(m_tavro, m_output);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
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

    void secondCopyExitsAtOnce()
    {
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(m_app, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.readAll().contains("already running"), "the second copy says why it ends");
        QCOMPARE(m_tavro.state(), QProcess::Running);
    }

    void closingTheOnlyWindowKeepsItRunning()
    {
        const QString panel = windowOfType("UTILITY");
        QVERIFY(!panel.isEmpty());
        ScreenTools::run("wmctrl", {"-i", "-c", panel});
        QTRY_VERIFY_WITH_TIMEOUT(!isViewable(panel), 60000);
        // Still running: the wallpaper goes on rendering after the window closed.
        QString seen;
        QVERIFY2(keepsRendering(1920, {{960, 540}}, &seen), qPrintable("monitor B: " + seen));
        QCOMPARE(m_tavro.state(), QProcess::Running);
        ScreenTools::monitorShot(0, "application-monitor-A-after-close");
    }

    void sigtermShutsDownCleanly()
    {
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(60000));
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
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
    }
};

QTEST_MAIN(tst_Application)
#include "tst_Application.moc"
