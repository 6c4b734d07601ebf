// The application with a tray host: `tavro` without arguments under Xvfb and openbox, a
// StatusNotifierWatcher mock on the private session bus and the local backend's peers running. The
// tray icon registers with the host; its right click opens the menu at the pointer, whose last item,
// "Quit TAVRO", shuts the application down with exit status 0.
#include "support/ScreenTools.h"
#include "support/StatusNotifierWatcherMock.h"

#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

class tst_TrayApplication : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    StatusNotifierWatcherMock m_watcher;
    QProcess m_tavro;
    QByteArray m_output;

    QString popupMenu()
    {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_tavro.processId())});
        search.waitForFinished(10000);
        for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
            if (id.isEmpty())
                continue;
            QProcess properties;
            properties.start("xprop", {"-id", QString::fromLatin1(id), "_NET_WM_WINDOW_TYPE"});
            properties.waitForFinished(10000);
            if (properties.readAllStandardOutput().contains("_NET_WM_WINDOW_TYPE_POPUP_MENU"))
                return QString::fromLatin1(id);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_app).isExecutable(), "TAVRO_APP names no program");
        const QString problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
        m_tavro.start(m_app, {});
        QVERIFY(m_tavro.waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 60000);
    }

    void trayIconRegistersWithTheHost()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.registeredItems().isEmpty(), 20000);
    }

    void quitFromTheMenuShutsDown()
    {
        ScreenTools::run("xdotool", {"mousemove", "1700", "40"});
        QDBusMessage call = QDBusMessage::createMethodCall(m_watcher.registeredItems().last(),
                                                           "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                           "ContextMenu");
        call << 1700 << 40;
        m_watcher.connection().asyncCall(call);
        QString menu;
        QTRY_VERIFY_WITH_TIMEOUT(!(menu = popupMenu()).isEmpty(), 30000);
        ScreenTools::monitorShot(0, "tray-menu");
        // Up from no selection reaches the last item.
        ScreenTools::run("xdotool", {"key", "Up", "Return"});
        QVERIFY2(m_tavro.waitForFinished(30000), m_output.constData());
        QCOMPARE(m_tavro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavro.exitCode(), 0);
    }
};

QTEST_MAIN(tst_TrayApplication)
#include "tst_TrayApplication.moc"
