/*
 * Turns power source changes, the stored setting and an elapsed debounce into events for one
 * policy object, and carries out the action it returns. Each input ends in handlePolicyEvent,
 * which starts or cancels the wait, freezes the displays or lifts the battery's own freezes.
 * Signal handlers post their event to the event loop, so the policy never runs inside the emitting
 * object.
 */
#include "engine/WallpaperEngine.h"

#include "platform/core/UserDefaults.h"
#include "platform/system/SystemEvents.h"

#include <QTimer>

#include <limits>

// The battery freeze policy: the engine feeds it, runs its one debounce timer and carries out what it
// decides.

using PolicyEvent = BatteryFreezePolicy::Event;
using PolicyAction = BatteryFreezePolicy::Action;

void WallpaperEngine::setupBatteryPolicy()
{
    if (SystemEvents* events = m_deps.systemEvents) {
        connect(events, &SystemEvents::powerSourceChanged, this, [this] {
            // The source is read when the posted call runs, so the policy gets the state of that
            // moment, which may be newer than the signal.
            QTimer::singleShot(0, this, [this] { handlePolicyEvent(PolicyEvent::powerSourceChanged(isOnBattery())); });
        });
    }
    handlePolicyEvent(PolicyEvent::initial(m_deps.defaults->boolValue(QLatin1String(pauseOnBatteryKey)), isOnBattery()));
}

bool WallpaperEngine::isOnBattery() const
{
    return m_deps.systemEvents && m_deps.systemEvents->isOnBattery();
}

void WallpaperEngine::setPauseOnBattery(bool enabled)
{
    handlePolicyEvent(PolicyEvent::settingChanged(enabled, isOnBattery()));
}

void WallpaperEngine::handlePolicyEvent(const BatteryFreezePolicy::Event& event)
{
    switch (m_batteryPolicy.handle(event)) {
    case PolicyAction::none:
        break;
    case PolicyAction::startDebounce:
        startBatteryDebounce();
        break;
    case PolicyAction::cancelDebounce:
        stopBatteryDebounce();
        break;
    case PolicyAction::engage:
        // A timer that has fired still exists, and isBatteryDebounceRunning() tests only the
        // pointer, so it is dropped here.
        stopBatteryDebounce();
        freezeAll(FreezeSource::battery);
        break;
    case PolicyAction::disengage:
        unfreezeAll(FreezeSource::battery);
        break;
    }
}

void WallpaperEngine::startBatteryDebounce()
{
    stopBatteryDebounce();
    const double configured = m_deps.defaults->doubleValue(QLatin1String(batteryFreezeDebounceSecondsKey));
    const double seconds = configured > 0 ? configured : double(defaultBatteryFreezeDebounce.count());
    // The interval is an int: 3,000,000 seconds would be 3,000,000,000 ms, above the limit of
    // 2,147,483,647, so it is held at that limit.
    const double milliseconds = std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()));

    m_batteryDebounceTimer = std::make_unique<QTimer>();
    m_batteryDebounceTimer->setSingleShot(true);
    m_batteryDebounceTimer->setInterval(int(std::llround(milliseconds)));
    // The timer's own signal only schedules the event, so the timer is never deleted inside it.
    connect(m_batteryDebounceTimer.get(), &QTimer::timeout, this, [this] {
        QTimer::singleShot(0, this, [this] { handlePolicyEvent(PolicyEvent::debounceElapsed()); });
    });
    m_batteryDebounceTimer->start();
}

void WallpaperEngine::stopBatteryDebounce()
{
    m_batteryDebounceTimer.reset();
}
