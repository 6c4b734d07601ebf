// One running copy per user: a second lock fails while a live process holds the first, and
// whatever a process that is gone left in the lock file (nothing, junk, its pid) never keeps the
// next copy from starting.
#include "platform/core/SingleInstanceLock.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeLockFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

qint64 finishedProcessId()
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForStarted(10000);
    const qint64 pid = gone.processId();
    gone.waitForFinished(10000);
    return pid;
}

} // namespace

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

    void whatAGoneProcessLeftDoesNotBlock_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("junk") << QByteArray("\x00\xff\xfe not a lock\n", 16);
        QTest::newRow("a finished process's pid")
            << QByteArray::number(finishedProcessId()) + "\ntavro\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    }
    void whatAGoneProcessLeftDoesNotBlock()
    {
        QFETCH(QByteArray, content);
        SingleInstanceLock lock(QStringLiteral("tavro-left"));
        writeLockFile(lock.path(), content);
        QVERIFY(lock.tryLock());
        QFile file(lock.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::number(qint64(::getpid())) + '\n');
    }

    // A live copy in another process; when it is killed, the kernel lets go of its lock.
    void aLiveProcessHoldsTheLockUntilItDies()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            SingleInstanceLock lock(QStringLiteral("tavro-live"));
            const char answer = lock.tryLock() ? 'y' : 'n';
            ::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        char answer = 0;
        QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
        QCOMPARE(answer, 'y');

        SingleInstanceLock second(QStringLiteral("tavro-live"));
        QVERIFY(!second.tryLock());
        ::kill(holder, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY(second.tryLock());
        ::close(ready[0]);
        ::close(ready[1]);
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstanceLock)
#include "tst_SingleInstanceLock.moc"
