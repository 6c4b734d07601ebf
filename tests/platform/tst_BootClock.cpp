// The clock that play sessions are measured on counts the time the machine slept, as the
// kernel's uptime does; the monotonic clock does not.
#include "platform/core/BootClock.h"

#include <QFile>
#include <QTest>

class tst_BootClock : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheUptimeThatCountsSleep()
    {
        QFile uptime(QStringLiteral("/proc/uptime"));
        QVERIFY(uptime.open(QIODevice::ReadOnly));
        const double before = std::chrono::duration<double>(BootClock::now().time_since_epoch()).count();
        const double kernel = uptime.readAll().split(' ').value(0).toDouble();
        const double after = std::chrono::duration<double>(BootClock::now().time_since_epoch()).count();
        // /proc/uptime has hundredths of a second.
        QVERIFY2(kernel >= before - 0.011 && kernel <= after + 0.011,
                 qPrintable(QStringLiteral("%1 not within %2..%3").arg(kernel).arg(before).arg(after)));
    }

    void neverGoesBack()
    {
        BootClock::time_point previous = BootClock::now();
        for (int i = 0; i < 1000; ++i) {
            const BootClock::time_point now = BootClock::now();
            QVERIFY(now >= previous);
            previous = now;
        }
    }
};

QTEST_GUILESS_MAIN(tst_BootClock)
#include "tst_BootClock.moc"
