// The tray-host watcher against real hosts that come after it: trayer (an XEmbed tray) on Xvfb and a
// StatusNotifierWatcher on the private session bus, each coming late and going and coming back.
// While it waits nothing in the thread runs on a clock.
#include "platform/display/X11Connection.h"
#include "platform/window/StatusNotifierHost.h"
#include "platform/window/TrayHostWatcher.h"
#include "support/RunningTimers.h"
#include "support/StatusNotifierWatcherMock.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

// Counts the timer events the thread delivers, to any object, while it lives.
class TimerEventCount : public QObject
{
public:
    TimerEventCount() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
};

// A client that takes the tray's selection and lets it go at once, before a watcher can look: a
// tray that crashes while it starts.
void flickerTraySelection()
{
    xcb_connection_t* connection = X11Connection::openPrivate();
    QVERIFY(connection);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, X11Connection::rootWindow(connection), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, window,
                            X11Connection::atom(connection, TrayHostWatcher::xembedTraySelection()), XCB_CURRENT_TIME);
    xcb_destroy_window(connection, window);
    // A round trip: the server has handled all of it (and told the watchers) when the reply comes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

} // namespace

class tst_TrayHostWatcher : public QObject
{
    Q_OBJECT

    QProcess m_trayer;
    StatusNotifierWatcherMock m_statusNotifierWatcher;

    void startTrayer()
    {
        m_trayer.setProcessChannelMode(QProcess::ForwardedChannels);
        m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"),
                                                   QStringLiteral("24")});
        QVERIFY2(m_trayer.waitForStarted(30000), "trayer did not start");
    }

    void stopTrayer()
    {
        m_trayer.terminate();
        QVERIFY(m_trayer.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayHostWatcher::xembedTrayPresent(), 60000);
    }

    // A watcher that has looked once, found no host and waits without a clock.
    static void verifyWaitsQuietly(TrayHostWatcher& watcher, const QSignalSpy& appeared)
    {
        TimerEventCount timerEvents;
        // Long enough for a poll that starts after a second; the watcher must not need one.
        QTest::qWait(2500);
        QCOMPARE(appeared.count(), 0);
        QCOMPARE(runningTimers(watcher), 0);
        QCOMPARE(timerEvents.count, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(),
                 "trayer is missing: scripts/setup installs it");
        QVERIFY2(!TrayHostWatcher::anyHostPresent(), "a tray host runs already");
        QCOMPARE(TrayHostWatcher::xembedTraySelection(), QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
    }

    void xembedTrayThatComesLate()
    {
        TrayHostWatcher watcher;
        QSignalSpy appeared(&watcher, &TrayHostWatcher::appeared);
        QVERIFY(watcher.hearsXembedTrays());
        verifyWaitsQuietly(watcher, appeared);
        if (QTest::currentTestFailed())
            return;

        startTrayer();
        QTRY_COMPARE_WITH_TIMEOUT(appeared.count(), 1, 60000);
        QVERIFY(TrayHostWatcher::xembedTrayPresent());
    }

    void xembedTrayThatGoesAndComesBack()
    {
        stopTrayer();
        TrayHostWatcher watcher;
        QSignalSpy appeared(&watcher, &TrayHostWatcher::appeared);
        verifyWaitsQuietly(watcher, appeared);
        if (QTest::currentTestFailed())
            return;

        // A tray that is gone again by the time the watcher looks is no host: it keeps listening.
        flickerTraySelection();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!TrayHostWatcher::xembedTrayPresent());
        verifyWaitsQuietly(watcher, appeared);
        if (QTest::currentTestFailed())
            return;

        startTrayer();
        QTRY_COMPARE_WITH_TIMEOUT(appeared.count(), 1, 60000);
        stopTrayer();
    }

    void statusNotifierHostThatComesLate()
    {
        TrayHostWatcher watcher;
        QSignalSpy appeared(&watcher, &TrayHostWatcher::appeared);
        verifyWaitsQuietly(watcher, appeared);
        if (QTest::currentTestFailed())
            return;

        const QString problem = m_statusNotifierWatcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(appeared.count(), 1, 60000);
        QVERIFY(StatusNotifierHost::isRegistered());
    }

    void statusNotifierHostThatGoesAndComesBack()
    {
        m_statusNotifierWatcher.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!StatusNotifierHost::isRegistered(), 60000);
        TrayHostWatcher watcher;
        QSignalSpy appeared(&watcher, &TrayHostWatcher::appeared);
        verifyWaitsQuietly(watcher, appeared);
        if (QTest::currentTestFailed())
            return;

        const QString problem = m_statusNotifierWatcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE_WITH_TIMEOUT(appeared.count(), 1, 60000);
    }

    void cleanupTestCase()
    {
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            m_trayer.waitForFinished(30000);
        }
        m_statusNotifierWatcher.stop();
    }
};

QTEST_MAIN(tst_TrayHostWatcher)
#include "tst_TrayHostWatcher.moc"
