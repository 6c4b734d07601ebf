// SIGTERM ends the application in every state: at once when its event loop runs, and also when
// the main thread, or a worker that the exit waits for, is stuck in a call that never returns
// (here: opening a FIFO that no one writes to). The stuck process is this test program itself,
// started again as a child in the state a row names.
#include "platform/core/QuitOnSignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const stateVariable = "TAVRO_QUIT_PROBE_STATE";
const char* const fifoVariable = "TAVRO_QUIT_PROBE_FIFO";

void blockOnFifo(const QByteArray& fifo)
{
    std::puts("ready");
    std::fflush(stdout);
    ::open(fifo.constData(), O_RDONLY); // waits for a writer that never comes
}

// The child: quits on signals as the application does, in the named state.
int runProbe(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QuitOnSignals::install();
    const QByteArray state = qgetenv(stateVariable);
    const QByteArray fifo = qgetenv(fifoVariable);
    QTimer::singleShot(0, [state, fifo] {
        if (state == "main thread blocked") {
            blockOnFifo(fifo);
        } else if (state == "worker blocked") {
            (void)QtConcurrent::run([fifo] { blockOnFifo(fifo); });
        } else {
            std::puts("ready");
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}

} // namespace

class tst_QuitOnSignals : public QObject
{
    Q_OBJECT

private slots:
    void sigtermQuits_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("idle") << 0;
        QTest::newRow("main thread blocked") << 128 + SIGTERM;
        QTest::newRow("worker blocked") << 128 + SIGTERM;
    }
    void sigtermQuits()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(stateVariable), QString::fromUtf8(QTest::currentDataTag()));
        environment.insert(QString::fromLatin1(fifoVariable), QFile::decodeName(fifo));
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(probe.waitForStarted(60000));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += probe.readAllStandardOutput()).contains("ready"), 60000);

        ::kill(pid_t(probe.processId()), SIGTERM);
        QVERIFY2(probe.waitForFinished(60000), "still running a minute after SIGTERM");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QTEST(probe.exitCode(), "exitCode");
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(stateVariable))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    tst_QuitOnSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuitOnSignals.moc"
