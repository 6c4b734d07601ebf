// One running copy per user: a second lock in the same runtime folder fails while the first is
// held, and a lock left by a process that is gone is taken over.
#include "platform/core/SingleInstanceLock.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class tst_SingleInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void secondLockFailsWhileTheFirstIsHeld()
    {
        auto first = std::make_unique<SingleInstanceLock>(QStringLiteral("tavro-test"));
        QVERIFY(first->tryLock());
        QVERIFY(first->tryLock()); // holding it already
        QVERIFY(first->path().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        SingleInstanceLock second(QStringLiteral("tavro-test"));
        QVERIFY(!second.tryLock());
        first.reset();
        QVERIFY(second.tryLock());
    }

    void lockOfAProcessThatIsGoneIsTakenOver()
    {
        // A finished process's id in a lock file, as a killed copy leaves it.
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted(10000));
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        const QString path = SingleInstanceLock(QStringLiteral("tavro-stale")).path();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid) + "\ntavro\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        file.close();
        SingleInstanceLock lock(QStringLiteral("tavro-stale"));
        QVERIFY(lock.tryLock());
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstanceLock)
#include "tst_SingleInstanceLock.moc"
