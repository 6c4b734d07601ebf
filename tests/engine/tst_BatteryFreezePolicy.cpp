/*
 * Checks the battery freeze state machine on its own: an event goes into handle(), which returns
 * the action the transition calls for and updates the public state field. transitions() runs each
 * row of transitions_data() on a fresh policy whose state is set directly, so rows cannot affect
 * one another. tripsToBattery() instead keeps one policy through a sequence, where each result
 * depends on the state the previous call left. No real timer is needed, because the end of the
 * debounce is itself an event.
 */
#include "engine/BatteryFreezePolicy.h"

#include <QtTest>

using Policy = BatteryFreezePolicy;
using State = Policy::State;
using Action = Policy::Action;
using Event = Policy::Event;

// Test data columns are carried in QVariant, so the meta-type system has to know these types for
// addColumn() and QFETCH.
Q_DECLARE_METATYPE(Policy::State)
Q_DECLARE_METATYPE(Policy::Action)
Q_DECLARE_METATYPE(Policy::Event)

// Every event from every state: the complete transition table of the battery freeze policy.
class TestBatteryFreezePolicy : public QObject
{
    Q_OBJECT

    static const char* name(State state)
    {
        switch (state) {
        case State::disabled: return "disabled";
        case State::idle: return "idle";
        case State::pending: return "pending";
        case State::engaged: return "engaged";
        }
        return "?";
    }

    // Puts the starting state into the row tag, since one event label is reused for several
    // states; a failure in "battery from pending" then points at a single row.
    static void row(const char* event, Event e, State before, State after, Action action)
    {
        QTest::addRow("%s from %s", event, name(before)) << e << before << after << action;
    }

    static constexpr State all[] = {State::disabled, State::idle, State::pending, State::engaged};

private slots:
    void transitions_data()
    {
        QTest::addColumn<Event>("event");
        QTest::addColumn<State>("before");
        QTest::addColumn<State>("after");
        QTest::addColumn<Action>("action");

        // The initial event decides from setting and power source alone, whatever the state was
        // before. On battery it goes straight to engaged, without a debounce.
        for (State s : all) {
            row("initial off", Event::initial(false, false), s, State::disabled, Action::none);
            row("initial off on battery", Event::initial(false, true), s, State::disabled, Action::none);
            row("initial on battery", Event::initial(true, true), s, State::engaged, Action::engage);
            row("initial on mains", Event::initial(true, false), s, State::idle, Action::none);
        }

        for (bool battery : {false, true}) {
            const Event off = Event::settingChanged(false, battery);
            const char* label = battery ? "switched off on battery" : "switched off on mains";
            // The action undoes only what the state had set going: the timer for pending, the
            // freeze for engaged.
            row(label, off, State::disabled, State::disabled, Action::none);
            row(label, off, State::idle, State::disabled, Action::none);
            row(label, off, State::pending, State::disabled, Action::cancelDebounce);
            row(label, off, State::engaged, State::disabled, Action::disengage);
        }
        row("switched on on battery", Event::settingChanged(true, true), State::disabled, State::engaged, Action::engage);
        row("switched on on mains", Event::settingChanged(true, false), State::disabled, State::idle, Action::none);
        // Switching on when already on must leave the state alone, even if the power source seems
        // to disagree: pending stays pending on mains until a power event arrives.
        for (State s : {State::idle, State::pending, State::engaged}) {
            row("switched on on battery", Event::settingChanged(true, true), s, s, Action::none);
            row("switched on on mains", Event::settingChanged(true, false), s, s, Action::none);
        }

        const Event toBattery = Event::powerSourceChanged(true);
        const Event toMains = Event::powerSourceChanged(false);
        row("battery", toBattery, State::disabled, State::disabled, Action::none);
        row("mains", toMains, State::disabled, State::disabled, Action::none);
        row("battery", toBattery, State::idle, State::pending, Action::startDebounce);
        row("mains", toMains, State::idle, State::idle, Action::none);
        // A repeated battery event asks for no second startDebounce, so the wait is not restarted.
        row("battery", toBattery, State::pending, State::pending, Action::none);
        row("mains", toMains, State::pending, State::idle, Action::cancelDebounce);
        row("battery", toBattery, State::engaged, State::engaged, Action::none);
        row("mains", toMains, State::engaged, State::idle, Action::disengage);

        for (State s : all) {
            // Only pending turns the timer event into a freeze; the other three states ignore it.
            const bool fires = s == State::pending;
            row("debounce elapsed", Event::debounceElapsed(), s, fires ? State::engaged : s, fires ? Action::engage : Action::none);
        }
    }

    void transitions()
    {
        QFETCH(Event, event);
        QFETCH(State, before);
        QFETCH(State, after);
        QFETCH(Action, action);
        Policy policy;
        policy.state = before;
        QCOMPARE(policy.handle(event), action);
        QCOMPARE(policy.state, after);
    }

    void startsDisabled()
    {
        QCOMPARE(Policy().state, State::disabled);
    }

    // A trip to battery and back before the debounce ends leaves nothing to undo; after it, the
    // displays are thawed and a new trip has to wait again.
    void tripsToBattery()
    {
        Policy policy;
        QCOMPARE(policy.handle(Event::initial(true, false)), Action::none);
        QCOMPARE(policy.handle(Event::powerSourceChanged(true)), Action::startDebounce);
        QCOMPARE(policy.handle(Event::powerSourceChanged(false)), Action::cancelDebounce);
        QCOMPARE(policy.handle(Event::debounceElapsed()), Action::none); // a late timer

        QCOMPARE(policy.handle(Event::powerSourceChanged(true)), Action::startDebounce);
        QCOMPARE(policy.handle(Event::debounceElapsed()), Action::engage);
        QCOMPARE(policy.handle(Event::powerSourceChanged(false)), Action::disengage);
        QCOMPARE(policy.handle(Event::powerSourceChanged(true)), Action::startDebounce);
        // Left in pending, not engaged: having been frozen earlier earns no shortcut past the
        // debounce.
        QCOMPARE(policy.state, State::pending);
    }
};

QTEST_APPLESS_MAIN(TestBatteryFreezePolicy)
#include "tst_BatteryFreezePolicy.moc"
