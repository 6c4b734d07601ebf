/*
 * Checks that a DisplaySleepMonitor turns what it learns about the displays into one asleep or
 * awake state, with a signal for each change. The first test feeds it a scripted probe and steps
 * it with recheck(); the next lets the xset command switch the X screen saver from outside, and
 * the last takes the X server away. The signal spies are attached after construction, so the state
 * a monitor starts in shows only through areScreensAsleep().
 */
#include "platform/display/DisplaySleepMonitor.h"
#include "support/RunningTimers.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>


class tst_DisplaySleepMonitor : public QObject
{
    Q_OBJECT

private:
    // The check macros return from this helper alone: after a failure the calling test is marked
    // failed but still runs on.
    static void xset(const QString& argument)
    {
        QProcess process;
        process.start(QStringLiteral("xset"), {QStringLiteral("s"), argument});
        QVERIFY2(process.waitForFinished(5000), "xset is missing (scripts/setup installs x11-xserver-utils)");
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    // The probe's answers in order: 1 asleep, 0 awake, - cannot tell; the state after each recheck.
    void followsTheProbe_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("states");
        QTest::addColumn<int>("sleeps");
        QTest::addColumn<int>("wakes");
        QTest::newRow("awake stays quiet") << "000" << "000" << 0 << 0;
        // The first 1 is read during construction and the second changes nothing, so only the 0
        // wakes and the last 1 sleeps: one signal each.
        QTest::newRow("asleep at start is seeded, wakes later") << "1101" << "1101" << 1 << 1;
        QTest::newRow("an unknown answer keeps the state") << "01-0" << "0110" << 1 << 1;
        QTest::newRow("unknown at start means awake") << "-1" << "01" << 1 << 0;
    }

    void followsTheProbe()
    {
        QFETCH(QString, answers);
        QFETCH(QString, states);
        QFETCH(int, sleeps);
        QFETCH(int, wakes);
        qsizetype next = 0;
        DisplaySleepMonitor monitor(
            [&]() -> std::optional<bool> {
                // Probe calls past the end repeat the last answer, so a row needs at least one.
                const QChar answer = answers.at(qMin(next++, answers.size() - 1));
                if (answer == QLatin1Char('-'))
                    return std::nullopt;
                return answer == QLatin1Char('1');
            });
        QSignalSpy slept(&monitor, &DisplaySleepMonitor::screensDidSleep);
        QSignalSpy woke(&monitor, &DisplaySleepMonitor::screensDidWake);
        QCOMPARE(monitor.areScreensAsleep(), states.at(0) == QLatin1Char('1'));
        QCOMPARE(runningTimers(monitor), 0);
        // Construction has used up answer 0. Each recheck must ask the probe exactly once, or
        // answers and states drift apart.
        for (qsizetype i = 1; i < answers.size(); ++i) {
            monitor.recheck();
            QCOMPARE(monitor.areScreensAsleep(), states.at(i) == QLatin1Char('1'));
        }
        QCOMPARE(slept.count(), sleeps);
        QCOMPARE(woke.count(), wakes);
    }

    // Xvfb has no DPMS but has the screen saver, which stands in for sleeping displays. Its
    // notifications alone move the state: nothing here rechecks, and no timer runs.
    void followsTheXScreenSaverNotifications()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server: register with tavro_add_test(... XVFB)");
        // Ends a screen saver left active earlier, which would make the monitor start asleep.
        xset(QStringLiteral("reset"));
        DisplaySleepMonitor monitor;
        QVERIFY(!monitor.areScreensAsleep());
        QVERIFY(!monitor.isRereadingOnATimer());
        QCOMPARE(runningTimers(monitor), 0);
        QSignalSpy slept(&monitor, &DisplaySleepMonitor::screensDidSleep);
        QSignalSpy woke(&monitor, &DisplaySleepMonitor::screensDidWake);

        xset(QStringLiteral("activate"));
        QTRY_VERIFY_WITH_TIMEOUT(monitor.areScreensAsleep(), 60000);
        QCOMPARE(slept.count(), 1);

        xset(QStringLiteral("reset"));
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.areScreensAsleep(), 60000);
        QCOMPARE(woke.count(), 1);
        QCOMPARE(slept.count(), 1);
        QCOMPARE(runningTimers(monitor), 0);

        // The saver is on before this monitor exists, so it must read the state itself instead of
        // waiting for a notification.
        xset(QStringLiteral("activate"));
        DisplaySleepMonitor seeded;
        QVERIFY(seeded.areScreensAsleep());
        xset(QStringLiteral("reset"));
        QTRY_VERIFY_WITH_TIMEOUT(!seeded.areScreensAsleep(), 60000);
    }

    void withoutAnXServerTheDisplaysNeverSleep()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":4095");
        // Has to come before the monitor is built; QtTest also fails the test if the message never
        // arrives.
        QTest::ignoreMessage(QtInfoMsg, "[DisplaySleepMonitor] no X server: display sleep is never reported");
        DisplaySleepMonitor monitor;
        monitor.recheck();
        QVERIFY(!monitor.areScreensAsleep());
        QCOMPARE(runningTimers(monitor), 0);
        qputenv("DISPLAY", display);
    }
};

QTEST_GUILESS_MAIN(tst_DisplaySleepMonitor)
#include "tst_DisplaySleepMonitor.moc"
