// A line that keeps coming back is said once, then at most once per interval with its count.
#include "platform/media/RepeatLimiter.h"

#include <QtTest>

using namespace std::chrono_literals;

class tst_RepeatLimiter : public QObject
{
    Q_OBJECT

    const RepeatLimiter::Clock::time_point m_start = RepeatLimiter::Clock::now();

    // "said" or "held", and with a count "said 3 after 61s".
    QString verdictAt(RepeatLimiter& limiter, const QByteArray& line, std::chrono::seconds at)
    {
        const RepeatLimiter::Verdict verdict = limiter.pass(line, m_start + at);
        if (!verdict.say)
            return QStringLiteral("held");
        if (verdict.heldBack == 0)
            return QStringLiteral("said");
        return QStringLiteral("said %1 after %2s")
            .arg(verdict.heldBack)
            .arg(std::chrono::duration_cast<std::chrono::seconds>(verdict.sinceSaid).count());
    }

private slots:
    // A damaged five-second loop warns at every pass: once at the first, then once a minute.
    void saysOnceAMinuteWithTheCount()
    {
        RepeatLimiter limiter(1min);
        QStringList verdicts;
        for (int pass = 0; pass <= 26; ++pass)
            verdicts << verdictAt(limiter, "[h264] Invalid NAL unit size", std::chrono::seconds(5 * pass));
        QCOMPARE(verdicts.count(QStringLiteral("held")), 24);
        QCOMPARE(verdicts.at(0), QStringLiteral("said"));
        QCOMPARE(verdicts.at(12), QStringLiteral("said 11 after 60s"));
        QCOMPARE(verdicts.at(24), QStringLiteral("said 11 after 60s"));
    }

    void linesAreCountedApart()
    {
        RepeatLimiter limiter(1min);
        QCOMPARE(verdictAt(limiter, "first", 0s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "second", 1s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "first", 2s), QStringLiteral("held"));
        QCOMPARE(verdictAt(limiter, "second", 62s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "first", 70s), QStringLiteral("said 1 after 70s"));
    }

    // Lines that never come back do not pile up: the one said longest ago is forgotten first, and a
    // forgotten line is said again as new.
    void remembersABoundedNumberOfLines()
    {
        RepeatLimiter limiter(1min, 2);
        QCOMPARE(verdictAt(limiter, "a", 0s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "b", 1s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "c", 2s), QStringLiteral("said"));
        QCOMPARE(verdictAt(limiter, "b", 3s), QStringLiteral("held"));
        QCOMPARE(verdictAt(limiter, "a", 4s), QStringLiteral("said"));
    }
};

QTEST_APPLESS_MAIN(tst_RepeatLimiter)
#include "tst_RepeatLimiter.moc"
