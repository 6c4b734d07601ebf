// The application with a Secret Service that takes 30 s over every answer, as a stale keyring
// daemon does: the stored wallpaper plays while the keyring still has not answered, and once the
// restore gives up the run is signed out and the sign-in card comes up.
#include "support/DBusMockBus.h"
#include "support/RunningApp.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");
const QString secretPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

} // namespace

class tst_SlowKeyring : public QObject
{
    Q_OBJECT

    DBusMockBus m_bus { DBusMockBus::Kind::Session };
    QProcess m_tavro;
    QByteArray m_output;

    // Every call libsecret makes to find an item waits 30 s before it is answered.
    bool startSlowKeyring()
    {
        if (!m_bus.startObject(secretService, secretPath, serviceInterface))
            return false;
        const QString slow = QStringLiteral("import time; time.sleep(30); ");
        const QList<QStringList> methods {
            { "OpenSession", "sv", "vo", "ret = (dbus.String('', variant_level=1), dbus.ObjectPath('/'))" },
            { "SearchItems", "a{ss}", "aoao", "ret = (dbus.Array([], signature='o'), dbus.Array([], signature='o'))" },
            { "Unlock", "ao", "aoo", "ret = (dbus.Array([], signature='o'), dbus.ObjectPath('/'))" },
            { "GetSecrets", "aoo", "a{o(oayays)}", "ret = dbus.Dictionary({}, signature='o(oayays)')" },
        };
        for (const QStringList& method : methods) {
            const QDBusMessage reply = m_bus.call(secretService, secretPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                  QStringLiteral("AddMethod"),
                                                  { serviceInterface, method[0], method[1], method[2], slow + method[3] });
            if (reply.type() != QDBusMessage::ReplyMessage)
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.error().isEmpty(), qPrintable(m_bus.error()));
        QVERIFY2(startSlowKeyring(), "the Secret Service mock did not start (python3-dbusmock)");
        const QString problem = RunningApp::seedAndStart(m_tavro, m_output);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void wallpaperPlaysBeforeTheKeyringAnswers()
    {
        // The wallpaper window presents its first frame before the restore gives up on the keyring:
        // nothing on the way to it waits for the account. (How long it takes is bench/app_cpu.py's.)
        const QByteArray firstFrame = "[WallpaperWindow] first frame presented on display";
        const QByteArray gaveUp = "[AuthManager] stored sign-in not restored";
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains(firstFrame), m_output.constData(), 60000);
        const qsizetype gaveUpAt = m_output.indexOf(gaveUp);
        QVERIFY2(gaveUpAt < 0 || m_output.indexOf(firstFrame) < gaveUpAt, m_output.constData());
        // Corners: the sign-in card may cover the middle by now.
        QString seen;
        QVERIFY2(RunningApp::keepsRendering(0, { { 8, 8 }, { 1911, 1071 } }, &seen), qPrintable(seen));
    }

    void restoreGivesUpSignedOutWithTheSignInCard()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AuthManager] stored sign-in not restored, starting signed out: "
                                                    "the keyring did not answer"),
                                  m_output.constData(), 60000);
        QCOMPARE(m_output.count("[AuthManager] stored sign-in not restored"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!ScreenTools::windowOfType(m_tavro.processId(), "UTILITY").isEmpty(), 60000);
        // The card covers the middle of the monitor (it says why: the keyring could not be reached).
        QTRY_COMPARE_WITH_TIMEOUT(RunningApp::classify(ScreenTools::monitorShot(0).pixelColor(960, 540)),
                                  RunningApp::Seen::other, 60000);
        ScreenTools::monitorShot(0, "slow-keyring-sign-in");
        QVERIFY(!m_output.contains("restored session for"));
        QString seen;
        QVERIFY2(RunningApp::keepsRendering(0, { { 8, 8 } }, &seen), qPrintable(seen));
    }

    void cleanupTestCase()
    {
        if (m_tavro.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(60000));
        QCOMPARE(m_tavro.exitCode(), 0);
    }
};

QTEST_MAIN(tst_SlowKeyring)
#include "tst_SlowKeyring.moc"
