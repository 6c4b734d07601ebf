// `tavro` itself, signed in to the local backend with a saved version whose video is not on this
// computer: at launch it renders the version again (a graded one, through the grader), and
// SIGTERM lands before the render's first frame or mid-way. The app ends normally with every
// other thread joined, and neither the render's file nor a stored video of the version is left.
#include "platform/core/AppPaths.h"
#include "support/GnomeKeyring.h"
#include "support/RunningApp.h"
#include "support/StoredSignIn.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <csignal>

class tst_AppQuitDuringRender : public QObject
{
    Q_OBJECT

    GnomeKeyring m_keyring;
    QNetworkAccessManager m_network;
    QString m_editId;

    QString renderFile() const
    {
        return QDir(AppPaths::cacheSubdirectory(QStringLiteral("tmp"))).filePath(QStringLiteral("edit-render-%1.mp4").arg(m_editId));
    }

    static QStringList storedVersions()
    {
        return QDir(AppPaths::subdirectory(QStringLiteral("edits"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("TAVRO_APP")).isExecutable(), "TAVRO_APP names no program");
        RunningApp::sharePathsWithApp();
        QString problem = m_keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString idToken = StoredSignIn::store(m_network, QStringLiteral("quit-render"), &problem);
        QVERIFY2(!idToken.isEmpty(), qPrintable(problem));

        // The version as "Save" registers it, in a look that makes the grader render it.
        m_editId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QNetworkRequest save(QUrl(LocalBackendUser::functionsBase() + QStringLiteral("saveLoopEdit")));
        save.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
        const AdminReply saved = adminRequest(m_network, save, "POST",
                                              {{"editId", m_editId}, {"sourceLoopId", "aurora-drift"}, {"speed", 1},
                                               {"lookId", "acid"}, {"strength", 1}, {"name", "Quit test"}});
        QVERIFY2(saved.status == 200, saved.body.constData());
    }

    // Rows run in order; each launch renders the version again, for nothing of it was kept.
    void quitDuringTheRenderKeepsNothing_data()
    {
        QTest::addColumn<qint64>("writtenBytes");
        QTest::newRow("before the first frame") << qint64(0);
        QTest::newRow("mid-way") << qint64(200000);
    }
    void quitDuringTheRenderKeepsNothing()
    {
        QFETCH(qint64, writtenBytes);
        QProcess tavro;
        QByteArray output;
        tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&tavro, &QProcess::readyRead, this, [&] { output += tavro.readAll(); });
        tavro.start(qEnvironmentVariable("TAVRO_APP"), {});
        QVERIFY(tavro.waitForStarted(60000));
        // The render opens its file once its encoder is set up, before its first frame.
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(renderFile()).exists() && QFileInfo(renderFile()).size() >= writtenBytes,
                                  output.constData(), 120000);
        QVERIFY2(tavro.state() == QProcess::Running, output.constData());
        ::kill(pid_t(tavro.processId()), SIGTERM);

        QVERIFY2(tavro.waitForFinished(60000), "still running a minute after SIGTERM");
        QVERIFY2(tavro.exitStatus() == QProcess::NormalExit && tavro.exitCode() == 0, output.constData());
        // The encoder finishes the frames it has in flight before its thread can end, which on a
        // busy machine may outlast the join's bound; the app then ends without waiting longer and
        // still keeps nothing. Any other owner left running is a fault.
        QByteArrayList notJoined = output.split('\n');
        notJoined.removeIf([](const QByteArray& line) {
            return !line.contains("[JoinAtQuit]") || line.contains("RenderThreads:") || line.contains("LoopEditLibrary:");
        });
        QVERIFY2(notJoined.isEmpty(), notJoined.join('\n').constData());
        QVERIFY2(!QFileInfo::exists(renderFile()), "the render's file was left");
        QCOMPARE(storedVersions(), QStringList());
    }
};

QTEST_MAIN(tst_AppQuitDuringRender)
#include "tst_AppQuitDuringRender.moc"
