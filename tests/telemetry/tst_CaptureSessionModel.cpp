// Screen-capture sessions from series of probes: when a session opens, continues and closes, and
// what the closed session says.
#include "telemetry/CaptureSessionModel.h"

#include <QTest>

using Closed = CaptureSessionModel::ClosedSession;

// One probe: its moment in seconds, whether a watcher is present, and the ids shown ("$" before
// an id marks content that is not a free catalog loop).
struct Probe
{
    // Seconds after origin. A value smaller than the one before it plays a clock that was set
    // back.
    double at;
    bool watcher;
    // One entry for each display, so the same id may stand here twice.
    QStringList ids;
};

// The data table keeps its cells as QVariant, so the optional needs a metatype for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<Closed>)

namespace {

// A fixed moment instead of the real clock; the tests depend on the distances between probes
// alone.
const CaptureSessionModel::Date origin = CaptureSessionModel::Date() + std::chrono::hours(24 * 365 * 56);

CaptureSessionModel::Date at(double seconds)
{
    // The cast turns fractional seconds into the model's own tick. The half in 12.5 s has to
    // survive it for the rounding row.
    return origin + std::chrono::duration_cast<CaptureSessionModel::Date::duration>(std::chrono::duration<double>(seconds));
}

CaptureSessionModel::Snapshot snapshot(const Probe& probe)
{
    CaptureSessionModel::Snapshot result;
    result.watcherPresent = probe.watcher;
    result.now = at(probe.at);
    // Taken by value, because the mark is cut off before the id is stored: "$import" counts as the
    // id import.
    for (QString id : probe.ids) {
        if (id.startsWith(QLatin1Char('$'))) {
            // One marked id is enough for the whole snapshot; unmarked ids after it do not reset
            // the flag.
            result.paidContentActive = true;
            id.remove(0, 1);
        }
        result.contentIds.append(id);
    }
    return result;
}

} // namespace

class tst_CaptureSessionModel : public QObject
{
    Q_OBJECT

private slots:
    // The values of Closed are, in order, the length in seconds, the number of different ids seen,
    // whether paid content was ever shown, and the largest number of ids in one probe.
    void ticks_data()
    {
        QTest::addColumn<QList<Probe>>("probes");
        QTest::addColumn<int>("closingTick"); // the index of the tick that returns the session; -1: none
        QTest::addColumn<std::optional<Closed>>("closed");
        QTest::addColumn<bool>("openAfter");

        const QStringList one { "ocean" };
        QTest::newRow("watched 0-20 s, gone at 30 s: one session of 30 s")
            << QList<Probe> { { 0, true, one }, { 10, true, one }, { 20, true, one }, { 30, false, one } } << 3
            << std::optional<Closed>(Closed { 30, 1, false, 1 }) << false;
        // From 10 to 50 is 40 s, so the old session ends at 10, and the tick at 50 both returns it
        // and starts the next one.
        QTest::newRow("a silence over 30 s closes at the last tick and opens anew")
            << QList<Probe> { { 0, true, one }, { 10, true, one }, { 50, true, one } } << 2
            << std::optional<Closed>(Closed { 10, 1, false, 1 }) << true;
        QTest::newRow("exactly 30 s later the session goes on")
            << QList<Probe> { { 0, true, one }, { 30, true, one } } << -1 << std::optional<Closed>() << true;
        // Different ids are counted once (ocean and import: 2), displays per entry, so ocean shown
        // twice already makes 2.
        QTest::newRow("two displays of one id, then that id and another")
            << QList<Probe> { { 0, true, { "ocean", "ocean" } }, { 10, true, { "ocean", "$import" } }, { 20, false, {} } }
            << 2 << std::optional<Closed>(Closed { 20, 2, true, 2 }) << false;
        // Here the two counts part: two different ids, one at a time, give 2 and 1.
        QTest::newRow("paid content once keeps the session paid")
            << QList<Probe> { { 0, true, { "$edit:1" } }, { 10, true, one }, { 20, true, {} } } << 2
            << std::optional<Closed>(Closed { 20, 2, true, 1 }) << false;
        QTest::newRow("watcher without content opens nothing")
            << QList<Probe> { { 0, true, {} }, { 10, true, {} } } << -1 << std::optional<Closed>() << false;
        QTest::newRow("content without a watcher opens nothing")
            << QList<Probe> { { 0, false, one }, { 10, false, one } } << -1 << std::optional<Closed>() << false;
        QTest::newRow("content gone closes an open session")
            << QList<Probe> { { 0, true, one }, { 10, true, {} } } << 1 << std::optional<Closed>(Closed { 10, 1, false, 1 })
            << false;
        // 40 - 100 is -60 s, which is reported as 0. The close itself comes from the missing
        // watcher.
        QTest::newRow("clock went back: no gap close, a close before the start is 0 s")
            << QList<Probe> { { 100, true, one }, { 40, false, one } } << 1 << std::optional<Closed>(Closed { 0, 1, false, 1 })
            << false;
        QTest::newRow("lengths round halves away from zero")
            << QList<Probe> { { 0, true, one }, { 12.5, false, one } } << 1 << std::optional<Closed>(Closed { 13, 1, false, 1 })
            << false;
    }
    void ticks()
    {
        QFETCH(QList<Probe>, probes);
        QFETCH(int, closingTick);
        QFETCH(std::optional<Closed>, closed);
        QFETCH(bool, openAfter);

        CaptureSessionModel model;
        for (int index = 0; index < probes.size(); ++index) {
            const std::optional<Closed> result = model.tick(snapshot(probes[index]));
            if (index == closingTick) {
                QVERIFY2(result.has_value(), qPrintable(QString::number(index)));
                QCOMPARE(*result, *closed);
            } else {
                // With closingTick -1 this branch checks each tick, so an early or second close
                // fails at its own index.
                QVERIFY2(!result.has_value(), qPrintable(QString::number(index)));
            }
        }
        QCOMPARE(model.hasOpenSession(), openAfter);
        // The last tick is remembered whether it opened, continued or closed a session or did
        // nothing.
        QCOMPARE(model.lastTickAt(), std::optional(at(probes.last().at)));
    }

    void flush_data()
    {
        QTest::addColumn<double>("flushAfterLastTick");
        QTest::addColumn<qint64>("duration");
        // The session started 20 s before its last tick.
        QTest::newRow("5 s after the last tick: closed at the flush") << 5.0 << qint64(25);
        // 40 s is over the limit of 30 s, so the time after the last tick is not counted: 20 and
        // not 60.
        QTest::newRow("40 s after: closed at the last tick") << 40.0 << qint64(20);
        // The limit itself still belongs to the session: 20 + 30 = 50.
        QTest::newRow("exactly 30 s after: closed at the flush") << 30.0 << qint64(50);
    }
    void flush()
    {
        QFETCH(double, flushAfterLastTick);
        QFETCH(qint64, duration);
        CaptureSessionModel model;
        QVERIFY(!model.tick(snapshot({ 0, true, { "ocean" } })));
        QVERIFY(!model.tick(snapshot({ 10, true, { "ocean", "$import" } })));
        QVERIFY(!model.tick(snapshot({ 20, true, { "ocean" } })));

        const std::optional<Closed> closed = model.flush(at(20 + flushAfterLastTick));
        QVERIFY(closed);
        QCOMPARE(*closed, (Closed { duration, 2, true, 2 }));
        QVERIFY(!model.hasOpenSession());
        // A flush is not a tick: the remembered moment stays at 20, however late the flush came.
        QCOMPARE(model.lastTickAt(), std::optional(at(20)));
    }

    void flushWithoutSessionChangesNothing()
    {
        CaptureSessionModel model;
        QVERIFY(!model.flush(at(5)));
        QVERIFY(!model.lastTickAt());
        QVERIFY(!model.tick(snapshot({ 0, false, {} })));
        QVERIFY(!model.flush(at(100)));
        // The tick at 0 opened nothing but was remembered; the flush at 100 left that moment
        // alone.
        QCOMPARE(model.lastTickAt(), std::optional(at(0)));
        // The next active tick opens a fresh session after the silence.
        QVERIFY(!model.tick(snapshot({ 110, true, { "ocean" } })));
        QVERIFY(model.hasOpenSession());
    }
};

// The model gets each moment as an argument, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(tst_CaptureSessionModel)
#include "tst_CaptureSessionModel.moc"
