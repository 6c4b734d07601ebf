// The list of thread owners main() stops at quit: the latest listed first, each once, an owner
// gone is not called, and the ones still running are named.
#include "platform/core/JoinAtQuit.h"

#include <QThreadPool>
#include <QtTest>

#include <memory>

class tst_JoinAtQuit : public QObject
{
    Q_OBJECT

private slots:
    void stopsTheListedOwnersLatestFirst()
    {
        QStringList called;
        const auto owner = [&called](const QString& name, bool ends) {
            return std::make_unique<JoinAtQuit>(name, [&called, name, ends](QDeadlineTimer deadline) {
                called.append(name);
                return ends && !deadline.hasExpired();
            });
        };
        const auto first = owner(QStringLiteral("first"), true);
        auto gone = owner(QStringLiteral("gone"), false);
        const auto stuck = owner(QStringLiteral("stuck"), false);
        const auto last = owner(QStringLiteral("last"), true);
        gone.reset();
        QThreadPool pool;
        const JoinAtQuit pooled(QStringLiteral("pool"), pool);
        pool.start([] { QThread::msleep(20); });

        const QStringList running = JoinAtQuit::stopAndJoinAll(std::chrono::minutes(1));

        QCOMPARE(called, (QStringList{"last", "stuck", "first"}));
        QCOMPARE(running, QStringList{"stuck"});
        QCOMPARE(pool.activeThreadCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_JoinAtQuit)
#include "tst_JoinAtQuit.moc"
