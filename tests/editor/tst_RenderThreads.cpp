// The owner of the render threads: a stop reaches each render between its frames, the threads
// are joined (within a deadline, or not), and finished renders leave no thread behind.
#include "editor/RenderError.h"
#include "editor/RenderThreads.h"
#include "support/AwaitTask.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {

// Writes "frames" until its owner stops it, counting them.
std::function<void()> framesUntilStopped(std::atomic_int& frames, QSemaphore& started)
{
    return [&frames, &started] {
        started.release();
        for (;;) {
            RenderThreads::throwIfStopRequested();
            ++frames;
            QThread::usleep(100);
        }
    };
}

RenderError::Kind failureKind(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const RenderFailure& failure) {
        return failure.kind;
    }
    return RenderError::Kind::failed;
}

} // namespace

class tst_RenderThreads : public QObject
{
    Q_OBJECT

private slots:
    void stopReachesEveryRenderAndJoinsItsThread()
    {
        RenderThreads threads;
        std::atomic_int firstFrames{0};
        std::atomic_int secondFrames{0};
        QSemaphore started;
        QCoro::Task<void> first = threads.run(QStringLiteral("first"), framesUntilStopped(firstFrames, started));
        QCoro::Task<void> second = threads.run(QStringLiteral("second"), framesUntilStopped(secondFrames, started));
        QVERIFY(started.tryAcquire(2, 60000));
        QCOMPARE(threads.running(), 2);
        QVERIFY(!RenderThreads::stopRequested()); // never on a thread that is no render

        QVERIFY(threads.stopAndJoin(QDeadlineTimer::Forever));
        QCOMPARE(threads.running(), 0);
        // Joined: nothing runs on after the stop.
        const int firstAtStop = firstFrames;
        const int secondAtStop = secondFrames;
        QCOMPARE(failureKind(std::move(first)), RenderError::Kind::stopped);
        QCOMPARE(failureKind(std::move(second)), RenderError::Kind::stopped);
        QCOMPARE(firstFrames.load(), firstAtStop);
        QCOMPARE(secondFrames.load(), secondAtStop);
    }

    // A render stuck inside one frame is not waited for past the deadline; it is joined once it
    // reaches its next check.
    void theJoinEndsAtTheDeadline()
    {
        RenderThreads threads;
        QSemaphore inFrame;
        QSemaphore frameEnds;
        QCoro::Task<void> stuck = threads.run(QStringLiteral("stuck"), [&] {
            inFrame.release();
            frameEnds.acquire();
            RenderThreads::throwIfStopRequested();
        });
        QVERIFY(inFrame.tryAcquire(1, 60000));
        QVERIFY(!threads.stopAndJoin(QDeadlineTimer(0)));
        QCOMPARE(threads.running(), 1);
        frameEnds.release();
        QVERIFY(threads.stopAndJoin(QDeadlineTimer::Forever));
        QCOMPARE(failureKind(std::move(stuck)), RenderError::Kind::stopped);
    }

    // A render that ends by itself gives its result and its thread is let go; a later render
    // is not stopped by an earlier stop.
    void finishedRendersLeaveNoThread()
    {
        RenderThreads threads;
        QVERIFY(threads.stopAndJoin(QDeadlineTimer(0)));
        std::atomic_bool ran{false};
        awaitTask(threads.run(QStringLiteral("short"), [&] {
            RenderThreads::throwIfStopRequested();
            ran = true;
        }));
        QVERIFY(ran);
        QTRY_COMPARE_WITH_TIMEOUT(threads.running(), 0, 60000);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(threads.run(QStringLiteral("failing"), [] {
                                     throw std::runtime_error("failed");
                                 })));
    }
};

QTEST_GUILESS_MAIN(tst_RenderThreads)
#include "tst_RenderThreads.moc"
