/*
 * Ties each connected display to one wallpaper window and keeps the two in step. The constructor
 * sets up the observers, then creates the windows; createWindow also starts the display's restore.
 * When the screen source reports a change, handleDisplayChange runs from the event loop: it
 * removes windows of displays that are gone, reframes or creates the others, then refreshes the
 * list shown to views. m_windows, keyed by display id, is the shared record of what exists, and a
 * display id of 0 means a screen that gets no window.
 */
#include "engine/WallpaperEngine.h"

#include "engine/FrozenDisplayStore.h"
#include "engine/HeroStills.h"
#include "engine/WallpaperWindow.h"
#include "platform/core/Log.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/media/LoopPlayer.h"
#include "platform/system/SystemEvents.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/OcclusionMonitor.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

// Construction, end of life, and the displays with their windows. Playback, the pauses, the
// frame-rate cap, freezes, the battery policy and restores live in the files named after them.

namespace {

// The set has no fixed order; sorting gives views the same list for the same ids.
QVariantList sortedIds(const QSet<quint32>& ids)
{
    QList<quint32> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    for (quint32 id : sorted)
        list.append(id);
    return list;
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

WallpaperEngine::WallpaperEngine(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Checked in debug builds only. The system events, display sleep and occlusion objects may be
    // null, as the destructor allows for.
    Q_ASSERT(m_deps.screens && m_deps.makePlayer && m_deps.defaults && m_deps.assignments);
    setupFreezing();
    // Runs before the windows are made, so connectedDisplayIDs() already has its answer when
    // createWindow starts a restore.
    refreshConnectedDisplays();
    setupDisplayNotifications();
    setupPowerNotifications();
    setupOcclusionObserver();
    setupBatteryPolicy();
    createWindowsForAllDisplays();
    updateOcclusionWindows();
}

WallpaperEngine::~WallpaperEngine()
{
    // The incoming signals are cut first, so that none of these sources calls into the engine
    // while its players and windows are being taken down.
    disconnect(m_displayParamsObserver);
    stopBatteryDebounce();
    for (QObject* source : {static_cast<QObject*>(m_deps.systemEvents), static_cast<QObject*>(m_deps.displaySleep),
                            static_cast<QObject*>(m_deps.occlusion)}) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
    // The monitor gets empty lists while the windows still exist; they are deleted further down.
    if (m_deps.occlusion)
        m_deps.occlusion->setWallpaperWindows({}, {});
    m_playbackActivity = false;
    for (const PooledPlayer& pooled : std::as_const(m_players)) {
        pooled.player->disableLooping();
        pooled.player->pause();
    }
    for (WallpaperWindow* window : std::as_const(m_windows)) {
        window->close();
        // Deleted at once, unlike in removeDisplay, which leaves the deletion to the event loop.
        delete window;
    }
}


QList<quint32> WallpaperEngine::connectedDisplayIDs() const
{
    QList<quint32> ids;
    ids.reserve(m_connectedDisplays.size());
    for (const DisplayInfo& info : m_connectedDisplays)
        ids.append(info.id);
    return ids;
}

void WallpaperEngine::refreshConnectedDisplays()
{
    const quint32 mainID = m_deps.screens->mainDisplayId();
    QList<DisplayInfo> displays;
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId == 0)
            continue;
        // A main id of 0 marks no display as primary.
        displays.append(DisplayInfo{screen.displayId, screen.name, mainID != 0 && mainID == screen.displayId});
    }
    m_connectedDisplays = displays;
    // Emitted on every refresh, even if the new list equals the old one.
    emit connectedDisplaysChanged();
}

QVariantList WallpaperEngine::connectedDisplaysForViews() const
{
    QVariantList list;
    for (const DisplayInfo& info : m_connectedDisplays)
        list.append(QVariant::fromValue(info));
    return list;
}

QVariantList WallpaperEngine::frozenDisplaysForViews() const
{
    return sortedIds(m_frozenDisplays);
}

QVariantList WallpaperEngine::renderingDisplaysForViews() const
{
    return sortedIds(m_renderingDisplays);
}

QVariantMap WallpaperEngine::loopIdsPerDisplayForViews() const
{
    QVariantMap map;
    // A QVariantMap has string keys, so display 7 is found under "7".
    for (auto it = m_loopIdsPerDisplay.cbegin(); it != m_loopIdsPerDisplay.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

void WallpaperEngine::setupDisplayNotifications()
{
    // The handler runs shortly after the news, never inside the toolkit's own screen handling.
    m_displayParamsObserver = connect(m_deps.screens, &ScreenSource::screenParametersChanged, this, [this] {
        // With `this` as context, a queued call is dropped if the engine is destroyed first. Each
        // signal queues its own call; a second run finds the windows in place and only reframes
        // them.
        QTimer::singleShot(0, this, &WallpaperEngine::handleDisplayChange);
    });
}

void WallpaperEngine::createWindowsForAllDisplays()
{
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId != 0)
            createWindow(screen);
    }
}

void WallpaperEngine::createWindow(const ScreenDescriptor& screen)
{
    // Keeps one window per display id; a second one would replace the first in m_windows and leave
    // it without an owner.
    if (m_windows.contains(screen.displayId))
        return;
    auto* window = new WallpaperWindow(wallpaperFrame(screen), screen.displayId, m_deps.surface, screen.screen);
    // Entered before the restore starts, so window() already finds it during startRestore.
    m_windows.insert(screen.displayId, window);
    window->show();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window->lower(); // behind every other window of its level
    startRestore(screen.displayId);
}

QRect WallpaperEngine::wallpaperFrame(const ScreenDescriptor& screen) const
{
    // Bounds without an area cannot be used, so the screen's frame stands in for them. Where both
    // are usable but differ, the bounds win and each call logs it.
    if (screen.bounds.width() <= 0 || screen.bounds.height() <= 0)
        return screen.frame;
    if (screen.bounds != screen.frame) {
        Log::info(lcEngine, logType,
                  QStringLiteral("display %1: QScreen.frame %2 != RandR bounds %3 — using RandR bounds")
                      .arg(screen.displayId)
                      .arg(rectText(screen.frame), rectText(screen.bounds)));
    }
    return screen.bounds;
}

void WallpaperEngine::handleDisplayChange()
{
    // With windows for displays 1 and 2 and screens 2 and 3 present, 1 is removed, 2 is reframed
    // and 3 gets a new window.
    QSet<quint32> present;
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId != 0)
            present.insert(screen.displayId);
    }

    // keys() returns a copy, which is needed because removeDisplay takes entries out of m_windows
    // during the loop.
    const QList<quint32> known = m_windows.keys();
    bool removedAny = false;
    for (quint32 displayID : known) {
        if (!present.contains(displayID)) {
            removeDisplay(displayID);
            removedAny = true;
        }
    }

    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId == 0)
            continue;
        if (WallpaperWindow* window = m_windows.value(screen.displayId))
            window->reframe(wallpaperFrame(screen), screen.screen);
        else
            createWindow(screen);
    }

    // Follows the window changes, so receivers of connectedDisplaysChanged find the new windows.
    // While removeDisplay runs, the list still names the display that went away.
    refreshConnectedDisplays();
    updateOcclusionWindows();
    // A display that went away no longer renders.
    if (removedAny)
        reconcilePlayback();
}

void WallpaperEngine::removeDisplay(quint32 displayID)
{
    // Sent before the teardown, while the loop id is still at hand. A display without a recorded
    // loop id sends nothing.
    if (const auto loopId = m_loopIdsPerDisplay.constFind(displayID); loopId != m_loopIdsPerDisplay.cend())
        emit wallpaperLoopInterruptedByDisconnect(displayID, *loopId);
    teardownPlayback(displayID);
    // take() removes the entry first, so window() no longer returns this window, although it lives
    // on until the event loop deletes it.
    if (WallpaperWindow* window = m_windows.take(displayID)) {
        window->close();
        window->deleteLater();
    }
    // Otherwise a display that returns with the same id would still count as occluded.
    m_occludedDisplays.remove(displayID);
}

void WallpaperEngine::reassertWindowFrames()
{
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        WallpaperWindow* window = m_windows.value(screen.displayId);
        if (screen.displayId == 0 || !window)
            continue;
        const QRect target = wallpaperFrame(screen);
        // Compares with the window's actual geometry, not the one last asked for, so only windows
        // that were moved or resized are reframed.
        if (DesktopWindow::actualGeometry(window) != target)
            window->reframe(target, screen.screen);
    }
    updateOcclusionWindows();
}

WallpaperWindow* WallpaperEngine::window(quint32 displayID) const
{
    // Gives null for a display without a window.
    return m_windows.value(displayID);
}

LoopPlayer* WallpaperEngine::player(quint32 displayID) const
{
    const auto it = m_players.constFind(displayID);
    // The entry in m_players holds the player; the bare pointer must not be kept beyond that
    // entry.
    return it == m_players.cend() ? nullptr : it->player.get();
}

#include "moc_WallpaperEngine.cpp"
