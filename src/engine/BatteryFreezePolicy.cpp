/*
 * Maps each event and the current state to a next state and one action. Battery power found at the
 * start, or when the setting is switched on, engages at once; a later change to battery goes from
 * idle through pending and must outlast the debounce. External power or switching the setting off
 * takes back whatever had been begun.
 */
#include "engine/BatteryFreezePolicy.h"

BatteryFreezePolicy::Action BatteryFreezePolicy::handle(const Event& event)
{
    switch (event.kind) {
    case Event::Kind::initial:
        if (!event.enabled) {
            state = State::disabled;
            return Action::none;
        }
        state = event.onBattery ? State::engaged : State::idle;
        return event.onBattery ? Action::engage : Action::none;
    case Event::Kind::settingChanged:
        return handleSettingChanged(event.enabled, event.onBattery);
    case Event::Kind::powerSourceChanged:
        return handlePowerSourceChanged(event.onBattery);
    case Event::Kind::debounceElapsed:
        // A timer event that arrives after its cancellation finds another state and is dropped, so
        // it cannot freeze displays on external power.
        if (state != State::pending)
            return Action::none;
        state = State::engaged;
        return Action::engage;
    }
    return Action::none;
}

BatteryFreezePolicy::Action BatteryFreezePolicy::handleSettingChanged(bool enabled, bool onBattery)
{
    const State before = state;
    if (!enabled) {
        state = State::disabled;
        // What is undone depends on how far things had gone: pending has only a timer to cancel,
        // engaged has a freeze to lift.
        if (before == State::pending)
            return Action::cancelDebounce;
        return before == State::engaged ? Action::disengage : Action::none;
    }
    // Switching on while already on: the running state stands.
    if (before != State::disabled)
        return Action::none;
    state = onBattery ? State::engaged : State::idle;
    return onBattery ? Action::engage : Action::none;
}

BatteryFreezePolicy::Action BatteryFreezePolicy::handlePowerSourceChanged(bool onBattery)
{
    // Battery, external, battery again within the debounce time gives startDebounce,
    // cancelDebounce, startDebounce: the wait begins anew each time.
    switch (state) {
    case State::disabled:
        return Action::none;
    case State::idle:
        if (!onBattery)
            return Action::none;
        state = State::pending;
        return Action::startDebounce;
    case State::pending:
        // A repeated battery report keeps the first one's debounce running.
        if (onBattery)
            return Action::none;
        state = State::idle;
        return Action::cancelDebounce;
    case State::engaged:
        if (onBattery)
            return Action::none;
        state = State::idle;
        return Action::disengage;
    }
    return Action::none;
}
