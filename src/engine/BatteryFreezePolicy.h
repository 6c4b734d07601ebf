#pragma once

// When to freeze the displays on battery power: a small state machine that turns power and
// setting events into actions and knows nothing of timers, players or the system. The engine
// feeds it, runs the one debounce timer and carries out the actions.
class BatteryFreezePolicy
{
public:
    enum class State {
        // The setting is off; power changes are ignored.
        disabled,
        // The setting is on and the machine is on external power.
        idle,
        // On battery, waiting for the debounce time to pass.
        pending,
        // On battery after the debounce (or from the start): displays are frozen by the battery.
        engaged,
    };

    struct Event
    {
        enum class Kind { initial, settingChanged, powerSourceChanged, debounceElapsed };

        Kind kind = Kind::initial;
        bool enabled = false;
        bool onBattery = false;

        // The engine starts.
        static Event initial(bool enabled, bool onBattery) { return {Kind::initial, enabled, onBattery}; }
        // The user switched the setting.
        static Event settingChanged(bool enabled, bool onBattery) { return {Kind::settingChanged, enabled, onBattery}; }
        // The power source changed (or was reported again).
        static Event powerSourceChanged(bool onBattery) { return {Kind::powerSourceChanged, false, onBattery}; }
        // The debounce timer fired.
        static Event debounceElapsed() { return {Kind::debounceElapsed, false, false}; }
    };

    enum class Action { none, startDebounce, cancelDebounce, engage, disengage };

    State state = State::disabled;

    // Moves to the event's next state and says what the engine must do.
    Action handle(const Event& event);

private:
    Action handleSettingChanged(bool enabled, bool onBattery);
    Action handlePowerSourceChanged(bool onBattery);
};
