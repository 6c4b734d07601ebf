/*
 * Gathers the reasons for a wallpaper not to play and applies them to every player in one place.
 * Power, lock and display-sleep signals add or remove entries in a shared set of system reasons,
 * while occlusion news replaces a set of covered displays. Signal handlers put their work off to a
 * later turn of the event loop. Each change then ends in reconcilePlayback, which works out every
 * player's state afresh from these sets and the frozen displays, so the order in which reasons
 * come and go does not matter.
 */
#include "engine/WallpaperEngine.h"

#include "engine/WallpaperWindow.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/display/ScreenSource.h"
#include "platform/media/LoopPlayer.h"
#include "platform/system/SystemEvents.h"
#include "platform/window/OcclusionMonitor.h"

#include <QTimer>

// The system pauses, occlusion, and the one decision that plays or pauses every player.

void WallpaperEngine::setupPowerNotifications()
{
    if (SystemEvents* events = m_deps.systemEvents) {
        connect(events, &SystemEvents::machineWillSleep, this, [this] {
            QTimer::singleShot(0, this, &WallpaperEngine::handleMachineWillSleep);
        });
        // Waking takes away only this reason: if the screen is still locked, that entry stays in
        // the set and the players stay paused.
        connect(events, &SystemEvents::machineDidWake, this,
                [this] { deferSystemPauseReason(SystemPauseReason::machineAsleep, false); });
        connect(events, &SystemEvents::lowPowerChanged, this,
                [this](bool on) { deferSystemPauseReason(SystemPauseReason::lowPower, on); });
    }
    if (DisplaySleepMonitor* displays = m_deps.displaySleep) {
        connect(displays, &DisplaySleepMonitor::screensDidSleep, this,
                [this] { deferSystemPauseReason(SystemPauseReason::screensAsleep, true); });
        connect(displays, &DisplaySleepMonitor::screensDidWake, this,
                [this] { deferSystemPauseReason(SystemPauseReason::screensAsleep, false); });
        // Display sleep is not polled: after a machine wake or a change of screens its state is
        // read again, since either may come with a new power level and no notification of it.
        if (SystemEvents* events = m_deps.systemEvents)
            connect(events, &SystemEvents::machineDidWake, displays, &DisplaySleepMonitor::recheck);
        if (m_deps.screens)
            connect(m_deps.screens, &ScreenSource::screenParametersChanged, displays, &DisplaySleepMonitor::recheck);
    }

    // Conditions that already hold at start pause every player made later.
    if (m_deps.systemEvents && m_deps.systemEvents->isLowPowerEnabled())
        setSystemPauseReason(SystemPauseReason::lowPower, true);
    if (m_deps.systemEvents && m_deps.systemEvents->isScreenLocked())
        setSystemPauseReason(SystemPauseReason::screenLocked, true);
    // With no display connected, a sleeping state read at start is not taken as a reason to pause.
    if (m_deps.displaySleep && m_deps.displaySleep->areScreensAsleep() && !connectedDisplayIDs().isEmpty())
        setSystemPauseReason(SystemPauseReason::screensAsleep, true);

    if (SystemEvents* events = m_deps.systemEvents) {
        connect(events, &SystemEvents::screenLockedChanged, this,
                [this](bool locked) { deferSystemPauseReason(SystemPauseReason::screenLocked, locked); });
    }
}

void WallpaperEngine::deferSystemPauseReason(SystemPauseReason reason, bool present)
{
    // Handlers only schedule the work, so a reason changes shortly after its news, never inside it.
    QTimer::singleShot(0, this, [this, reason, present] { setSystemPauseReason(reason, present); });
}

// Needs systemEvents to be set; the connection that leads here is made only when it is.
void WallpaperEngine::handleMachineWillSleep()
{
    // Set directly, not deferred: the pause has to be carried out before the reply below is given.
    setSystemPauseReason(SystemPauseReason::machineAsleep, true);
    // Every player is paused now: the machine may go to sleep.
    m_deps.systemEvents->sleepPreparationDone();
}

// Reasons form a set, not a count, so one reported twice is gone after a single removal. With
// lowPower and screenLocked both present, unlocking leaves lowPower and nothing resumes.
void WallpaperEngine::setSystemPauseReason(SystemPauseReason reason, bool present)
{
    if (present)
        insertSystemPauseReason(reason);
    else
        removeSystemPauseReason(reason);
}

void WallpaperEngine::setupOcclusionObserver()
{
    OcclusionMonitor* occlusion = m_deps.occlusion;
    if (!occlusion)
        return;
    connect(occlusion, &OcclusionMonitor::occlusionChanged, this, [this](const QSet<quint32>& occluded) {
        // The set is captured by value, since the signal's reference may be gone when the timer
        // fires.
        QTimer::singleShot(0, this, [this, occluded] { setOccludedDisplays(occluded); });
    });
    connect(occlusion, &OcclusionMonitor::activeDesktopChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            reassertWindowFrames();
            m_deps.occlusion->recompute();
            setOccludedDisplays(m_deps.occlusion->occludedDisplays());
        });
    });
}

// Hands over a full snapshot of windows and their current geometry, so it must run again after a
// window is added, removed or moved.
void WallpaperEngine::updateOcclusionWindows()
{
    if (!m_deps.occlusion)
        return;
    QHash<quint32, QWindow*> windows;
    QHash<quint32, QRect> rects;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        windows.insert(it.key(), it.value());
        rects.insert(it.key(), it.value()->geometry());
    }
    m_deps.occlusion->setWallpaperWindows(windows, rects);
}

void WallpaperEngine::insertSystemPauseReason(SystemPauseReason reason)
{
    m_systemPauseReasons.insert(reason);
    reconcilePlayback();
}

void WallpaperEngine::removeSystemPauseReason(SystemPauseReason reason)
{
    m_systemPauseReasons.remove(reason);
    reconcilePlayback();
}

// Replaces the previous set and drops displays without a window: with windows on 1 and 2, news of
// {2, 3} stores {2}.
void WallpaperEngine::setOccludedDisplays(const QSet<quint32>& displays)
{
    QSet<quint32> occluded;
    for (quint32 displayID : displays) {
        if (m_windows.contains(displayID))
            occluded.insert(displayID);
    }
    m_occludedDisplays = occluded;
    reconcilePlayback();
}

// Any system reason pauses all players; occlusion and freezing pause only their own display. With
// players on 1 and 2 and only 2 occluded, 1 plays; once lowPower arrives, both pause and the
// rendering set becomes empty. Players get play or pause on every pass, even when nothing changed
// for them.
void WallpaperEngine::reconcilePlayback()
{
    // Built from nothing each time, so a display whose player was removed drops out by itself.
    QSet<quint32> rendering;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        const quint32 displayID = it.key();
        const bool paused = m_occludedDisplays.contains(displayID) || m_frozenDisplays.contains(displayID)
                            || !m_systemPauseReasons.isEmpty();
        if (paused) {
            it->player->pause();
        } else {
            it->player->play();
            rendering.insert(displayID);
        }
    }
    m_playbackActivity = !rendering.isEmpty();
    if (rendering != m_renderingDisplays) {
        // Stored before the signal, so a slot that calls back into this method compares against
        // the new set and does not emit again for the same change.
        m_renderingDisplays = rendering;
        emit renderingDisplaysChanged();
    }
}
