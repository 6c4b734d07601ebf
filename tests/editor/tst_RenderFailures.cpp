// How both renderers fail, side by side: they share the error pattern and the output handling.
#include "RenderChecks.h"
#include "RenderClips.h"
#include "MediaProbe.h"
#include "editor/ColorGrader.h"
#include "editor/LoopRetimer.h"
#include "editor/RenderThreads.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using Render = std::function<QCoro::Task<void>(QString source, double speed, QString destination)>;
// Lets a Render be a test data column, stored by addColumn and read back by QFETCH.
Q_DECLARE_METATYPE(Render)

namespace {

// One renderer under test, with what its results are checked against, so that the same test body
// runs for both.
struct Renderer
{
    const char* name;
    const char* errorType;
    // The codec expected in the finished file: the grader encodes to hevc, while the retimer's
    // output stays h264.
    const char* codec;
    Render render;
};

// The lambdas bring both renderers to the signature of Render; the grader's additional arguments,
// the look and the 1 after it, are fixed here. A renderer added to this table gets its rows in
// each test that loops over it.
const Renderer renderers[] = {
    {"grader", "ColorGrader.GradeError", "hevc",
     [](QString source, double speed, QString destination) {
         return ColorGrader::grade(std::move(source), *ColorLook::look(QStringLiteral("acid")), 1, speed, std::move(destination));
     }},
    {"retimer", "LoopRetimer.RetimeError", "h264",
     [](QString source, double speed, QString destination) {
         return LoopRetimer::retime(std::move(source), speed, std::move(destination));
     }},
};

} // namespace

class tst_RenderFailures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Names the common RenderError rather than one renderer's own error type, so one helper serves
    // both.
    static QString failureOf(QCoro::Task<void> task, RenderError::Kind* kind = nullptr)
    {
        return RenderChecks::failureOf<RenderError>(std::move(task), kind);
    }

    // The first three columns of a row. Values are streamed by position, so each row has to give
    // render, error type and codec in this order before any columns added later.
    static void addRendererColumns()
    {
        QTest::addColumn<Render>("render");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("codec");
    }

private slots:
    void refusals_data()
    {
        addRendererColumns();
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // %1: the error type
        const int failed = int(RenderError::Kind::failed);
        for (const Renderer& r : renderers) {
            // Starts a row with the shared columns and returns it, so that the caller appends
            // source, speed, kind and message. The tag joins both names, as in "grader, missing
            // file".
            auto row = [&](const char* what) -> QTestData& {
                return QTest::addRow("%s, %s", r.name, what) << r.render << QString::fromLatin1(r.errorType) << QString::fromLatin1(r.codec);
            };
            // The only refusal here with a kind of its own; the others are told apart by their
            // message.
            row("audio only") << RenderClips::audioOnly() << 1.0 << int(RenderError::Kind::noVideoTrack)
                              << "The file has no video to work with.";
            row("missing file") << m_dir.filePath("missing.mp4") << 1.0 << failed << "No such file or directory";
            row("speed not a number") << RenderClips::taggedPatches() << double(NAN) << failed << "speed";
            // Finite but far too large. The negative twin below makes sure that the limit holds on
            // both sides of zero.
            row("speed overflows") << RenderClips::taggedPatches() << 1e12 << failed << "speed";
            row("negative speed overflows") << RenderClips::taggedPatches() << -1e12 << failed << "speed";
        }
    }

    void refusals()
    {
        QFETCH(Render, render);
        QFETCH(QString, errorType);
        QFETCH(QString, source);
        QFETCH(double, speed);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QString destination = m_dir.filePath(QStringLiteral("refused-%1.mp4").arg(QTest::currentDataTag()));
        RenderError::Kind actualKind{};
        QCOMPARE(failureOf(render(source, speed, destination), &actualKind), message.arg(errorType));
        QCOMPARE(int(actualKind), kind);
        // A refused render must not leave even an empty file behind.
        QVERIFY(!QFile::exists(destination));
    }

    void unwritableDestinationFailsWithoutHanging_data()
    {
        addRendererColumns();
        for (const Renderer& r : renderers)
            QTest::newRow(r.name) << r.render << QString::fromLatin1(r.errorType) << QString::fromLatin1(r.codec);
    }

    // On Linux, /dev/full can be opened but each write to it fails for lack of space, so the error
    // comes up while output is written, not when the destination is opened.
    void unwritableDestinationFailsWithoutHanging()
    {
        QFETCH(Render, render);
        RenderError::Kind kind{};
        QCOMPARE(failureOf(render(RenderClips::taggedPatches(), 1, QStringLiteral("/dev/full")), &kind),
                 QStringLiteral("No space left on device"));
        QCOMPARE(kind, RenderError::Kind::failed);
        QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists()); // a device at the destination is never removed
    }

    // Shares the rows of the test above: a change to them affects both tests.
    void existingDestinationIsReplaced_data() { unwritableDestinationFailsWithoutHanging_data(); }

    void existingDestinationIsReplaced()
    {
        QFETCH(Render, render);
        QFETCH(QString, codec);
        const QString destination = m_dir.filePath(QStringLiteral("replaced-%1.mp4").arg(QTest::currentDataTag()));
        QFile stale(destination);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Not a video at all, so the codec read below can only come from the new render.
        stale.write(QByteArray(100000, 'x'));
        // Closing flushes the buffer, so no stale bytes can reach the file after the render has
        // written it.
        stale.close();
        QCOMPARE(failureOf(render(RenderClips::taggedPatches(), 1, destination)), QString());
        QCOMPARE(MediaProbe::videoStream(destination).codecName, codec);
    }

    void stoppedAtQuitLeavesNothing_data()
    {
        QTest::addColumn<bool>("grader");
        QTest::addColumn<bool>("midWay");
        // The grader spends a while setting up its encoder before its first frame.
        QTest::newRow("grader, before the first frame") << true << false;
        QTest::newRow("grader, mid-way") << true << true;
        QTest::newRow("retimer, mid-way") << false << true;
    }

    // A quit stops a render between frames: its thread is joined, its file removed, and its
    // caller learns that it stopped.
    void stoppedAtQuitLeavesNothing()
    {
        QFETCH(bool, grader);
        QFETCH(bool, midWay);
        const QString source = RenderClips::taggedPatches(4);
        const QString destination = m_dir.filePath(QStringLiteral("stopped-%1.mp4").arg(QTest::currentDataTag()));
        // Mid-way, the render waits after its first frame until the stop has been asked.
        QSemaphore firstFrame;
        QSemaphore stopAsked;
        // The flag sits behind a shared pointer because std::function copies its callable: all
        // copies then share one flag, and exchange() lets only the first report block.
        const auto progress = [&, reported = std::make_shared<std::atomic_bool>(false)](double) {
            if (!midWay || reported->exchange(true))
                return;
            // Tells the test that a frame is done, then holds the render thread inside the
            // callback until the stop has been requested.
            firstFrame.release();
            stopAsked.acquire();
        };
        // The render starts with this call, not when the task is awaited: the test waits for its
        // first frame before it touches the task again.
        QCoro::Task<void> render = grader
            ? ColorGrader::grade(source, *ColorLook::look(QStringLiteral("acid")), 1, 1, destination, progress)
            : LoopRetimer::retime(source, 1, destination, progress);
        if (midWay) {
            QVERIFY(firstFrame.tryAcquire(1, 60000));
            // With a deadline of zero this requests the stop but cannot join, as the render is
            // held in its callback. Releasing it before the request would let it run on and
            // perhaps finish.
            QVERIFY2(!RenderThreads::shared().stopAndJoin(QDeadlineTimer(0)), "joined a render that still runs");
            stopAsked.release();
        }
        // After this the render thread is gone, so the semaphores it refers to can go out of scope
        // and the file check cannot race with it.
        QVERIFY(RenderThreads::shared().stopAndJoin(QDeadlineTimer::Forever));
        QCOMPARE(RenderThreads::shared().running(), 0);
        QVERIFY2(!QFileInfo::exists(destination), "the stopped render left its file");

        RenderError::Kind kind{};
        // The task keeps its outcome, so the failure can still be read after the thread was
        // joined.
        QCOMPARE(failureOf(std::move(render), &kind), QStringLiteral("Saving stopped before the video was complete."));
        QCOMPARE(kind, RenderError::Kind::stopped);
    }
};

QTEST_GUILESS_MAIN(tst_RenderFailures)
#include "tst_RenderFailures.moc"
