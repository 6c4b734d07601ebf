// Play time per catalog loop over a fake engine, catalog and clock: render groups, the hourly
// heartbeat, a loop leaving every display, a stopped display, quitting.
#include "telemetry/PlaytimeTracker.h"

#include "support/FakePlaytimeSource.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

// Runs a real PlaytimeTracker over a fake source and a hand-moved clock, then compares the events,
// the second increments and the number of groups left. Changes of the source reach the tracker as
// queued calls, so a test must deliver posted events before their effect can be seen. Time passes
// only through the harness clock, and heartbeats are fired directly through this struct, so
// nothing waits for the real hourly timer.
struct PlaytimeTrackerTestAccess
{
    static void fireAllHeartbeats(PlaytimeTracker& tracker) { tracker.fireAllHeartbeats(); }
    static QTimer* heartbeatTimer(PlaytimeTracker& tracker) { return tracker.m_heartbeatTimer; }
    static qsizetype groupCount(PlaytimeTracker& tracker) { return tracker.m_groups.size(); }
};

namespace {

// Runs the tracker over the fake source and records what it reports.
struct Harness
{
    // The tracker reads this through its clock callback, so time stands still between calls of
    // wait(). The start differs from a default-constructed time point.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + std::chrono::hours(100);
    QList<QVariantMap> events;
    QList<qint64> increments;
    FakePlaytimeSource source;
    // Declared last, so it is destroyed first, while the source and the lists its callbacks write
    // to still exist. The callbacks capture this, so a Harness must stay where it was built.
    PlaytimeTracker tracker { PlaytimeTracker::Dependencies {
        [this] { return now; },
        [this](const QString& name, const QVariantMap& parameters) {
            // On a mismatch this returns from the callback only: the test is marked failed and the
            // event is not recorded.
            QCOMPARE(name, QStringLiteral("tavro_loop_heartbeat"));
            events.append(parameters);
        },
        [this](qint64 seconds) { increments.append(seconds); } } };

    // Sends the queued calls of all receivers without running an event loop, so no timer can fire
    // meanwhile.
    static void deliver() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    void wait(double seconds)
    {
        // Casts to the clock's own tick and not to whole seconds, so that 0.8 or 59.9 reaches the
        // tracker with its fraction.
        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

    // "loop seconds displays" per event, sorted.
    QStringList reports() const
    {
        QStringList lines;
        for (const QVariantMap& event : events)
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(event.value("loop_id").toString())
                             .arg(event.value("play_seconds").toLongLong())
                             .arg(event.value("displays").toLongLong()));
        // Makes the comparison independent of the order in which groups report.
        lines.sort();
        return lines;
    }
};

// "1=a 2=b" → display 1 shows a, display 2 shows b.
QHash<quint32, QString> displays(const QStringList& words)
{
    // No words give an empty map, which is how a bare "show" clears every display. Each word needs
    // its "=", since parts[1] is read unchecked.
    QHash<quint32, QString> map;
    for (const QString& word : words) {
        const QStringList parts = word.split(QLatin1Char('='));
        map.insert(parts[0].toUInt(), parts[1]);
    }
    return map;
}

} // namespace

class tst_PlaytimeTracker : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "catalog a b", "show 1=a 2=b", "rendering 1 2", "wait <s>", "heartbeat", "quit",
    // "stop <loop> <display> <expected seconds>". Reports: "loop seconds displays", sorted.
    void accounting_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("groupsAfter");

        QTest::newRow("one loop on two displays for an hour")
            << QStringList { "catalog a", "show 1=a 2=a", "wait 3600", "heartbeat" } << QStringList { "a 3600 2" } << 1;
        QTest::newRow("two loops: two groups, two heartbeats")
            << QStringList { "catalog a b", "show 1=a 2=b", "wait 3600", "heartbeat" }
            << QStringList { "a 3600 1", "b 3600 1" } << 2;
        // The first heartbeat finds no whole second but still moves the start, so the second sees
        // 1.5 s and reports 1. A clock left running would give 2.3 s and report 2.
        QTest::newRow("a heartbeat at 0.8 s reports nothing and restarts the clock")
            << QStringList { "catalog a", "show 1=a", "wait 0.8", "heartbeat", "wait 1.5", "heartbeat" }
            << QStringList { "a 1 1" } << 1;
        // One report is capped at an hour: 10800 s elapsed, 3600 counted, the rest dropped.
        QTest::newRow("three hours since the last report count 3600")
            << QStringList { "catalog a", "show 1=a", "wait 10800", "heartbeat" } << QStringList { "a 3600 1" } << 1;
        // 59.9 s report 59 and the 0.9 s is lost. Carried over, it would make 1.4 s with the next
        // 0.5 s and cause a second report of 1.
        QTest::newRow("a whole second and no more: fractions are dropped")
            << QStringList { "catalog a", "show 1=a", "wait 59.9", "heartbeat", "wait 0.5", "heartbeat" }
            << QStringList { "a 59 1" } << 1;
        QTest::newRow("A → B: A flushed at the change, B's clock starts there")
            << QStringList { "catalog a b", "show 1=a", "wait 100", "show 1=b", "wait 50", "heartbeat" }
            << QStringList { "a 100 1", "b 50 1" } << 1;
        // Display 1 leaves and display 2 joins in one step, so the group of a is never seen empty:
        // 100 + 50 s come as one report.
        QTest::newRow("a loop moving from display 1 to 2 keeps its clock")
            << QStringList { "catalog a", "show 1=a", "wait 100", "show 2=a", "wait 50", "heartbeat" }
            << QStringList { "a 150 1" } << 1;
        QTest::newRow("a loop the catalog learns later is counted from then")
            << QStringList { "catalog b", "show 1=x", "wait 600", "catalog b x", "wait 30", "heartbeat" }
            << QStringList { "x 30 1" } << 1;
        // A bare "rendering" sets an empty set: the group ends with its 100 s, and the 50 s after
        // it count for nobody.
        QTest::newRow("a paused display leaves its group")
            << QStringList { "catalog a", "show 1=a", "wait 100", "rendering", "wait 50", "heartbeat" }
            << QStringList { "a 100 1" } << 0;
        // Both refused stops must leave the clock alone, or the heartbeat would report less than
        // the full 100 s.
        QTest::newRow("a display that is not a member, an unknown loop: 0 and nothing changes")
            << QStringList { "catalog a", "show 1=a", "wait 100", "stop a 2 0", "stop b 1 0", "heartbeat" }
            << QStringList { "a 100 1" } << 1;
        QTest::newRow("quit with two groups: two reports, no groups")
            << QStringList { "catalog a b", "show 1=a 2=b", "wait 5", "quit", "wait 100", "heartbeat" }
            << QStringList { "a 5 1", "b 5 1" } << 0;
        // The stop hands its caller the 100 s and restarts the clock for the whole loop, although
        // display 2 plays on. Only the 20 s after it become an event, so no span is counted twice.
        QTest::newRow("one of two displays stopped, then a heartbeat: the span once")
            << QStringList { "catalog a", "show 1=a 2=a", "wait 100", "stop a 1 100", "show 2=a", "wait 20", "heartbeat" }
            << QStringList { "a 20 1" } << 1;
        // The stop has already taken the 100 s, so the flush at "show" finds no whole second to
        // report.
        QTest::newRow("the last display stopped before the engine's change: reported by the stop only")
            << QStringList { "catalog a", "show 1=a", "wait 100", "stop a 1 100", "show", "wait 20", "heartbeat" }
            << QStringList {} << 0;
        QTest::newRow("the engine's change first: reported by the flush, the stop gets 0")
            << QStringList { "catalog a", "show 1=a", "wait 100", "show", "stop a 1 0" } << QStringList { "a 100 1" } << 0;
    }
    void accounting()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reports);
        QFETCH(int, groupsAfter);

        Harness harness;
        harness.tracker.start(harness.source);
        for (const QString& step : std::as_const(steps)) {
            QStringList words = step.split(QLatin1Char(' '));
            // Taking the verb off leaves only the arguments in words, possibly none.
            const QString verb = words.takeFirst();
            if (verb == "catalog") {
                QList<Loop> loops;
                for (const QString& id : std::as_const(words))
                    loops.append(FakePlaytimeSource::loop(id));
                harness.source.setCatalog(loops);
            } else if (verb == "show") {
                harness.source.show(displays(words));
            } else if (verb == "rendering") {
                QSet<quint32> rendering;
                for (const QString& word : std::as_const(words))
                    rendering.insert(word.toUInt());
                harness.source.setRendering(rendering);
            } else if (verb == "wait") {
                harness.wait(words[0].toDouble());
            } else if (verb == "heartbeat") {
                PlaytimeTrackerTestAccess::fireAllHeartbeats(harness.tracker);
            } else if (verb == "quit") {
                harness.tracker.flushOnQuit();
            } else if (verb == "stop") {
                // Checked in mid-script, because the returned seconds appear in neither the events
                // nor the increments.
                QCOMPARE(harness.tracker.secondsSinceLastAccounted(words[0], words[1].toUInt()), words[2].toLongLong());
            }
            // Each step takes effect before the next; otherwise two "show" steps would merge into
            // one change.
            Harness::deliver();
        }
        QCOMPARE(harness.reports(), reports);
        QList<qint64> reportedSeconds;
        for (const QVariantMap& event : std::as_const(harness.events))
            reportedSeconds.append(event.value("play_seconds").toLongLong());
        // Compared unsorted: each event must have its increment, with the same seconds and in the
        // same order.
        QCOMPARE(harness.increments, reportedSeconds);
        QCOMPARE(PlaytimeTrackerTestAccess::groupCount(harness.tracker), groupsAfter);
    }

    void heartbeatCarriesTheCatalogEntry_data()
    {
        QTest::addColumn<bool>("free");
        // Text and not a bool, because the event carries the flag as the word "true" or "false".
        QTest::addColumn<QString>("isFree");
        QTest::newRow("free") << true << "true";
        QTest::newRow("paid") << false << "false";
    }
    void heartbeatCarriesTheCatalogEntry()
    {
        QFETCH(bool, free);
        QFETCH(QString, isFree);
        Harness harness;
        harness.source.setCatalog({ FakePlaytimeSource::loop("ocean", free) });
        // Shown before start(), so the tracker has to pick up what is already on screen and not
        // only later changes.
        harness.source.show({ { 7, "ocean" } });
        harness.tracker.start(harness.source);
        Harness::deliver();
        harness.wait(42);
        // The title and flag are those of the group's start.
        harness.source.setCatalog({ FakePlaytimeSource::loop("other"), FakePlaytimeSource::loop("ocean", !free) });
        Harness::deliver();
        harness.tracker.flushOnQuit();
        QCOMPARE(harness.events.size(), 1);
        // The whole map is compared, so an extra or missing parameter fails too.
        const QVariantMap expected { { "loop_id", "ocean" },    { "loop_title", "Title of ocean" }, { "is_free", isFree },
                                     { "play_seconds", qint64(42) }, { "displays", qint64(1) } };
        QCOMPARE(harness.events[0], expected);
    }

    void changesArriveOnALaterTurn()
    {
        Harness harness;
        harness.source.setCatalog({ FakePlaytimeSource::loop("a") });
        harness.tracker.start(harness.source);
        harness.source.show({ { 1, "a" } });
        // Nothing is reconciled inside the change itself.
        QCOMPARE(PlaytimeTrackerTestAccess::groupCount(harness.tracker), 0);
        Harness::deliver();
        QCOMPARE(PlaytimeTrackerTestAccess::groupCount(harness.tracker), 1);
        harness.wait(10);
        // Changes of one turn are reconciled once, with the values they left: a state that never
        // reached the screen ends no group.
        harness.source.show({ { 1, "b" } });
        harness.source.show({ { 1, "a" } });
        Harness::deliver();
        QVERIFY(harness.events.isEmpty());
        // The catalog does not know b, so this only ends the group of a. Its 10 s show that the
        // delivery before did not restart the clock.
        harness.source.show({ { 1, "b" } });
        Harness::deliver();
        QCOMPARE(harness.reports(), QStringList { "a 10 1" });
    }

    void startArmsOnlyTheHourlyTimer()
    {
        Harness harness;
        harness.tracker.start(harness.source);
        QTimer* timer = PlaytimeTrackerTestAccess::heartbeatTimer(harness.tracker);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3600 * 1000);
        // The search includes nested children, so a timer added per group or per display would be
        // counted here.
        QCOMPARE(harness.tracker.findChildren<QTimer*>().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_PlaytimeTracker)
#include "tst_PlaytimeTracker.moc"
