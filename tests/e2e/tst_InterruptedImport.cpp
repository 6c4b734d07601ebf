// The application itself, `tavro` without arguments, on two Xvfb monitors after an import that was
// killed with SIGKILL in the middle of its copy (a child of this test importing into the same
// user-videos folder), beside the empty file older versions left under a video's name: the
// stored wallpaper plays on both monitors, the start removes the partial copy and the empty file
// with one log line, and only whole videos stay in the folder.
#include "platform/core/AppPaths.h"
#include "support/KilledImport.h"
#include "support/RunningApp.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <csignal>

class tst_InterruptedImport : public QObject
{
    Q_OBJECT

    QProcess m_tavro;
    QByteArray m_output;

    static QStringList folderEntries(const QString& path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void killedImportLeavesNothingAtTheNextStart()
    {
        const QString videos = AppPaths::subdirectory(QStringLiteral("user-videos"));
        QVERIFY(QFile::copy(TestMedia::testPattern(320, 180, 30, 2.0), videos + "/kept.mp4"));
        QTemporaryDir source;
        QFile big(source.filePath("big.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.write(QByteArray(4 * KilledImport::killedAfterBytes, 'v')) > 0);
        big.close();

        QCOMPARE(KilledImport::run(big.fileName()), SIGKILL);
        const QStringList partial = QDir(videos).entryList({ "big.mp4.??????" }, QDir::Files);
        QCOMPARE(partial.size(), 1);
        QVERIFY(!QFile::exists(videos + "/big.mp4"));
        QVERIFY(!TestFiles::write(QDir(videos), "BIG.mp4", "").isEmpty());

        const QString failure = RunningApp::seedAndStart(m_tavro, m_output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 90000);
        QString seen;
        // Monitor A's middle is under the sign-in card.
        QVERIFY2(RunningApp::keepsRendering(0, { { 8, 8 } }, &seen), qPrintable("monitor A: " + seen));
        QVERIFY2(RunningApp::keepsRendering(1920, { { 960, 540 } }, &seen), qPrintable("monitor B: " + seen));

        const QByteArray removed = "[UserVideoLibrary] removed what interrupted imports left: BIG.mp4, " + partial.first().toUtf8();
        QCOMPARE(m_output.count(removed), 1);
        QCOMPARE(folderEntries(videos), QStringList({ "kept.mp4", "thumbnails" }));

        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(30000));
    }
};

int main(int argc, char* argv[])
{
    if (const std::optional<int> childExit = KilledImport::runIfAsked(argc, argv, false))
        return *childExit;
    QGuiApplication app(argc, argv);
    tst_InterruptedImport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_InterruptedImport.moc"
