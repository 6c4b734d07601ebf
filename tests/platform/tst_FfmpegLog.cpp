#include "platform/media/FfmpegLog.h"
#include "platform/media/MpvCore.h"
#include "support/LogCapture.h"

#include <QProcess>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// Whatever reaches file descriptor 2 while it lives (FFmpeg's own printer writes there).
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        if (m_file.open()) {
            m_saved = dup(STDERR_FILENO);
            dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

struct SwsFreer
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Scaler = std::unique_ptr<SwsContext, SwsFreer>;

constexpr int noLine = -1;

constexpr const char* logAfterExitArgument = "--log-after-exit";

// Made before main, so ended after every static that main brings up: FfmpegLog's state included.
struct LogAtExit
{
    bool armed = false;
    ~LogAtExit()
    {
        if (armed)
            av_log(nullptr, AV_LOG_WARNING, "logged after main returned\n");
    }
} logAtExit;

} // namespace

// FFmpeg's messages reach the application's log under the media category, at a level that
// matches FFmpeg's, one line per message however FFmpeg sends it, and never raw on stderr.
class tst_FfmpegLog : public QObject
{
    Q_OBJECT

    // The media lines captured, as "level|text".
    static QStringList mediaLines(const LogCapture& log)
    {
        QStringList lines;
        for (const LogCapture::Entry& entry : log.entries()) {
            if (entry.category == QLatin1String("tavro.media"))
                lines << QStringLiteral("%1|%2").arg(int(entry.type)).arg(entry.message);
        }
        return lines;
    }

    static QString line(QtMsgType type, const QString& text) { return QStringLiteral("%1|%2").arg(int(type)).arg(text); }

private slots:
    void initTestCase()
    {
        FfmpegLog::install();
        QVERIFY(m_scaler);
    }

    void cleanup() { av_log_set_level(AV_LOG_INFO); }

    void levelsMap_data()
    {
        QTest::addColumn<int>("ffmpegLevel");
        QTest::addColumn<int>("shownFrom"); // FFmpeg's own level setting
        QTest::addColumn<int>("expected");  // a QtMsgType, or noLine
        QTest::newRow("panic") << AV_LOG_PANIC << AV_LOG_INFO << int(QtWarningMsg);
        QTest::newRow("fatal") << AV_LOG_FATAL << AV_LOG_INFO << int(QtWarningMsg);
        QTest::newRow("error") << AV_LOG_ERROR << AV_LOG_INFO << int(QtWarningMsg);
        QTest::newRow("warning") << AV_LOG_WARNING << AV_LOG_INFO << int(QtWarningMsg);
        QTest::newRow("info") << AV_LOG_INFO << AV_LOG_INFO << int(QtDebugMsg);
        QTest::newRow("verbose, not asked for") << AV_LOG_VERBOSE << AV_LOG_INFO << noLine;
        QTest::newRow("debug, not asked for") << AV_LOG_DEBUG << AV_LOG_INFO << noLine;
        QTest::newRow("verbose, asked for") << AV_LOG_VERBOSE << AV_LOG_VERBOSE << int(QtDebugMsg);
        QTest::newRow("debug, asked for") << AV_LOG_DEBUG << AV_LOG_TRACE << int(QtDebugMsg);
        QTest::newRow("trace, asked for") << AV_LOG_TRACE << AV_LOG_TRACE << int(QtDebugMsg);
        QTest::newRow("warning, quiet") << AV_LOG_WARNING << AV_LOG_ERROR << noLine;
    }

    void levelsMap()
    {
        QFETCH(int, ffmpegLevel);
        QFETCH(int, shownFrom);
        QFETCH(int, expected);
        av_log_set_level(shownFrom);
        const QString text = QStringLiteral("level %1 message").arg(ffmpegLevel);
        LogCapture log;
        StderrCapture err;
        av_log(m_scaler.get(), ffmpegLevel, "level %d message\n", ffmpegLevel);
        const QByteArray raw = err.text();
        QVERIFY2(raw.isEmpty(), raw.constData());
        const QStringList expectedLines =
            expected == noLine ? QStringList{} : QStringList{line(QtMsgType(expected), "[swscaler] " + text)};
        QCOMPARE(mediaLines(log), expectedLines);
    }

    void piecesBecomeOneLinePerContext()
    {
        Scaler other(sws_alloc_context());
        LogCapture log;
        StderrCapture err;
        av_log(m_scaler.get(), AV_LOG_WARNING, "first ");
        av_log(nullptr, AV_LOG_INFO, "no context, %s\n", "whole");
        av_log(m_scaler.get(), AV_LOG_WARNING, "second, ");
        av_log(other.get(), AV_LOG_INFO, "the other one\nand its next ");
        av_log(m_scaler.get(), AV_LOG_INFO, "%s\nsecond line\n", "end");
        av_log(other.get(), AV_LOG_INFO, "line\n");
        const QByteArray raw = err.text();
        QVERIFY2(raw.isEmpty(), raw.constData());
        QCOMPARE(mediaLines(log), (QStringList{
                                      line(QtDebugMsg, "[ffmpeg] no context, whole"),
                                      line(QtDebugMsg, "[swscaler] the other one"),
                                      // the gravest piece sets the level of the line
                                      line(QtWarningMsg, "[swscaler] first second, end"),
                                      line(QtDebugMsg, "[swscaler] second line"),
                                      line(QtDebugMsg, "[swscaler] and its next line"),
                                  }));
    }

    void realScalerWarning()
    {
        // A scaler asked to read the old full-range pixel format warns while it is set up.
        LogCapture log;
        StderrCapture err;
        Scaler scaler(sws_getContext(64, 64, AV_PIX_FMT_YUVJ420P, 32, 32, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr));
        QVERIFY(scaler);
        const QByteArray raw = err.text();
        QVERIFY2(raw.isEmpty(), raw.constData());
        const QStringList lines = mediaLines(log);
        QVERIFY2(lines.contains(line(QtWarningMsg, "[swscaler] deprecated pixel format used, make sure you did set range correctly")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // A damaged file's decoder warns the same at every pass of its loop: said once (then once a
    // minute, with the count), while other warnings and the debug lines pass.
    void repeatedWarningsAreSaidOnce()
    {
        LogCapture log;
        for (int pass = 0; pass < 5; ++pass) {
            av_log(m_scaler.get(), AV_LOG_WARNING, "Invalid NAL unit size (686 > 296).\n");
            av_log(m_scaler.get(), AV_LOG_ERROR, "partial file\n");
            av_log(m_scaler.get(), AV_LOG_INFO, "pass %d\n", pass);
        }
        QStringList expected{line(QtWarningMsg, "[swscaler] Invalid NAL unit size (686 > 296)."),
                             line(QtWarningMsg, "[swscaler] partial file")};
        for (int pass = 0; pass < 5; ++pass)
            expected << line(QtDebugMsg, QStringLiteral("[swscaler] pass %1").arg(pass));
        QCOMPARE(mediaLines(log), expected);
    }

    // FFmpeg may log after main returns (a decoder that outlives it): its own printer has the log
    // back by then, and nothing touches the freed state.
    void logAfterExitReachesStderr()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(logAfterExitArgument)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // FFmpeg's own printer, not the application's log ("[ffmpeg] …"), which is gone by then.
        const QByteArray err = child.readAllStandardError();
        QVERIFY2(err.contains("logged after main returned"), err.constData());
        QVERIFY2(!err.contains("] logged after main returned"), err.constData());
    }

    void keptWhileAndAfterMpvRuns()
    {
        // libmpv takes FFmpeg's log while its first instance lives and hands it to stderr after.
        QString error;
        auto core = MpvCore::create({{"vo", QStringLiteral("null")}, {"audio", QStringLiteral("no")}}, &error);
        QVERIFY2(core, qPrintable(error));
        {
            LogCapture log;
            StderrCapture err;
            av_log(m_scaler.get(), AV_LOG_WARNING, "while mpv runs\n");
            const QByteArray raw = err.text();
            QVERIFY2(raw.isEmpty(), raw.constData());
            QCOMPARE(mediaLines(log), QStringList{line(QtWarningMsg, "[swscaler] while mpv runs")});
        }
        core.reset();
        QThreadPool::globalInstance()->waitForDone(); // mpv ends on a pooled thread
        LogCapture log;
        StderrCapture err;
        av_log(m_scaler.get(), AV_LOG_WARNING, "after mpv ended\n");
        const QByteArray raw = err.text();
        QVERIFY2(raw.isEmpty(), raw.constData());
        QCOMPARE(mediaLines(log), QStringList{line(QtWarningMsg, "[swscaler] after mpv ended")});
    }

private:
    Scaler m_scaler{sws_alloc_context()};
};

int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], logAfterExitArgument) == 0) {
        FfmpegLog::install();
        logAtExit.armed = true;
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_FfmpegLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_FfmpegLog.moc"
