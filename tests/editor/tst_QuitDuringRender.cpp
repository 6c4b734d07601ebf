// A quit by SIGTERM while a version renders, at several moments: before its first frame, mid-way,
// and while the render is copied into the store. The child is this program, set up as the
// application's main() is (FFmpeg's log taken over, SIGTERM turned into a quit, the worker
// threads joined after the event loop): it ends normally, every thread joined, with no render
// file and no stored version left. Under AddressSanitizer (scripts/test-asan) a thread that ran on
// past main() would be reported.
#include "editor/ColorGrader.h"
#include "editor/EditStore.h"
#include "platform/core/JoinAtQuit.h"
#include "platform/core/QuitOnSignals.h"
#include "platform/media/FfmpegLog.h"
#include "RenderClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char childFlag[] = "--quit-child";
const QString versionId = QStringLiteral("V-1");

void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// Paced so that a quit can land mid-way: the clip would be rendered before the signal arrives.
void slowFrames(double)
{
    static std::atomic_bool told{false};
    if (!told.exchange(true))
        say("frame");
    QThread::msleep(20);
}

QCoro::Task<void> renderAndStore(QString source, QString render, EditStore& store)
{
    try {
        QCoro::Task<void> grading = ColorGrader::grade(source, *ColorLook::look(QStringLiteral("acid")), 1, 1, render, &slowFrames);
        co_await std::move(grading);
        QCoro::Task<void> storing = store.store(versionId, render);
        co_await std::move(storing);
        say("stored");
    } catch (const std::exception& error) {
        say(error.what());
    }
}

// The child: renders <source> into <render>, stores it in <edits>, and quits on SIGTERM.
int quitChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FfmpegLog::install();
    QuitOnSignals::install();
    const QStringList arguments = QCoreApplication::arguments();
    EditStore store({arguments.at(4), [](const QString& from, const QString& to) {
                         say("copying");
                         QThread::msleep(1000);
                         EditStore::copyFile(from, to);
                     }});
    renderAndStore(arguments.at(2), arguments.at(3), store);
    say("started");
    const int status = QCoreApplication::exec();
    return JoinAtQuit::stopAndJoinAll(std::chrono::seconds(30)).isEmpty() ? status : 3;
}

} // namespace

class tst_QuitDuringRender : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void quitLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("moment");
        QTest::newRow("before the first frame") << QByteArray("started");
        QTest::newRow("mid-way") << QByteArray("frame");
        QTest::newRow("while stored") << QByteArray("copying");
    }

    void quitLeavesNothing()
    {
        QFETCH(QByteArray, moment);
        const QString render = m_dir.filePath(QStringLiteral("render-%1.mp4").arg(QTest::currentDataTag()));
        const QString edits = m_dir.filePath(QStringLiteral("edits-%1").arg(QTest::currentDataTag()));
        QProcess child;
        QByteArray output;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] { output += child.readAllStandardOutput(); });
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(childFlag), RenderClips::taggedPatches(8), render, edits});
        QVERIFY(child.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains(moment + '\n'), output.constData(), 60000);
        ::kill(pid_t(child.processId()), SIGTERM);

        QVERIFY2(child.waitForFinished(60000), "still running a minute after SIGTERM");
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("threads still running"), errors.constData());
        QVERIFY2(!output.contains("stored"), output.constData());
        QCOMPARE(QDir(edits).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // Once rendered, the file is the caller's to remove (the library does at quit).
        if (moment != "copying")
            QVERIFY2(!QFileInfo::exists(render), "the stopped render left its file");
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], childFlag) == 0)
        return quitChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_QuitDuringRender test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QuitDuringRender.moc"
