#include "engine/WallpaperEngine.h"

#include "engine/DisplayAssignments.h"
#include "engine/WallpaperWindow.h"
#include "platform/core/Log.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/system/SystemEvents.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/OcclusionMonitor.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/MediaInspector.h"
#include "platform/media/PlayerLayer.h"

#include <QGuiApplication>
#include <QTimer>

namespace {

constexpr const char* kType = "WallpaperEngine";
const QString kFrameRateCapKey = QStringLiteral("frameRateCap30");

QString rectText(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

WallpaperEngine::WallpaperEngine(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    Q_ASSERT(m_deps.screens && m_deps.makePlayer && m_deps.defaults && m_deps.assignments);
    refreshConnectedDisplays();
    setupDisplayNotifications();
    setupPowerNotifications();
    setupOcclusionObserver();
    createWindowsForAllDisplays();
    updateOcclusionWindows();
}

WallpaperEngine::~WallpaperEngine()
{
    disconnect(m_displayParamsObserver);
    for (QObject* source : {static_cast<QObject*>(m_deps.systemEvents), static_cast<QObject*>(m_deps.displaySleep),
                            static_cast<QObject*>(m_deps.occlusion)}) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
    if (m_deps.occlusion)
        m_deps.occlusion->setWallpaperWindows({}, {});
    m_playbackActivity = false;
    for (const PooledPlayer& pooled : std::as_const(m_players)) {
        pooled.player->disableLooping();
        pooled.player->pause();
    }
    for (WallpaperWindow* window : std::as_const(m_windows)) {
        window->close();
        delete window;
    }
}

// MARK: Displays and windows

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
        displays.append(DisplayInfo{screen.displayId, screen.name, mainID != 0 && mainID == screen.displayId});
    }
    m_connectedDisplays = displays;
    emit connectedDisplaysChanged();
}

QVariantList WallpaperEngine::connectedDisplaysForViews() const
{
    QVariantList list;
    for (const DisplayInfo& info : m_connectedDisplays)
        list.append(QVariant::fromValue(info));
    return list;
}

void WallpaperEngine::setupDisplayNotifications()
{
    // The handler runs shortly after the news, never inside the toolkit's own screen handling.
    m_displayParamsObserver = connect(m_deps.screens, &ScreenSource::screenParametersChanged, this, [this] {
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
    if (m_windows.contains(screen.displayId))
        return;
    auto* window = new WallpaperWindow(wallpaperFrame(screen), screen.displayId, screen.screen);
    m_windows.insert(screen.displayId, window);
    window->show();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window->lower(); // behind every other window of its level

}

QRect WallpaperEngine::wallpaperFrame(const ScreenDescriptor& screen) const
{
    if (screen.bounds.width() <= 0 || screen.bounds.height() <= 0)
        return screen.frame;
    if (screen.bounds != screen.frame) {
        Log::info(lcEngine, kType,
                  QStringLiteral("display %1: NSScreen.frame %2 != WindowServer bounds %3 — using WindowServer bounds")
                      .arg(screen.displayId)
                      .arg(rectText(screen.frame), rectText(screen.bounds)));
    }
    return screen.bounds;
}

void WallpaperEngine::handleDisplayChange()
{
    QSet<quint32> present;
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId != 0)
            present.insert(screen.displayId);
    }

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

    refreshConnectedDisplays();
    updateOcclusionWindows();
    // A display that went away no longer renders.
    if (removedAny)
        reconcilePlayback();
}

void WallpaperEngine::removeDisplay(quint32 displayID)
{
    if (const auto loopId = m_loopIdsPerDisplay.constFind(displayID); loopId != m_loopIdsPerDisplay.cend())
        emit wallpaperLoopInterruptedByDisconnect(displayID, *loopId);
    teardownPlayback(displayID);
    if (WallpaperWindow* window = m_windows.take(displayID)) {
        window->close();
        window->deleteLater();
    }
    m_occludedDisplays.remove(displayID);
}

void WallpaperEngine::reassertWindowFrames()
{
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        WallpaperWindow* window = m_windows.value(screen.displayId);
        if (screen.displayId == 0 || !window)
            continue;
        const QRect target = wallpaperFrame(screen);
        if (DesktopWindow::actualGeometry(window) != target)
            window->reframe(target, screen.screen);
    }
    updateOcclusionWindows();
}

WallpaperWindow* WallpaperEngine::window(quint32 displayID) const
{
    return m_windows.value(displayID);
}

LoopPlayer* WallpaperEngine::player(quint32 displayID) const
{
    const auto it = m_players.constFind(displayID);
    return it == m_players.cend() ? nullptr : it->player.get();
}

// MARK: Playback

void WallpaperEngine::playOnAll(const QUrl& fileURL, const std::optional<QString>& loopId)
{
    const QList<quint32> displays = connectedDisplayIDs();
    for (quint32 displayID : displays)
        startPlaybackInternal(fileURL, loopId, displayID, false);
    m_deps.assignments->setForAll(DisplayAssignments::Assignment::forPlayback(fileURL, loopId), displays);
}

void WallpaperEngine::play(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID)
{
    startPlaybackInternal(fileURL, loopId, displayID, false);
    m_deps.assignments->set(DisplayAssignments::Assignment::forPlayback(fileURL, loopId), displayID);
}

void WallpaperEngine::playOnAllTransient(const QUrl& fileURL, const std::optional<QString>& loopId, bool crossfade)
{
    for (quint32 displayID : connectedDisplayIDs()) {
        if (!m_frozenDisplays.contains(displayID))
            startPlaybackInternal(fileURL, loopId, displayID, crossfade);
    }
}

void WallpaperEngine::playTransient(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID,
                                    bool crossfade)
{
    startPlaybackInternal(fileURL, loopId, displayID, crossfade);
}

void WallpaperEngine::stop(quint32 displayID)
{
    teardownPlayback(displayID);
    reconcilePlayback();
}

void WallpaperEngine::stop()
{
    const QList<quint32> displays = m_windows.keys();
    for (quint32 displayID : displays)
        teardownPlayback(displayID);
    m_playbackActivity = false;
    reconcilePlayback();
}

QHash<quint32, std::optional<QString>> WallpaperEngine::liveContentPerDisplay() const
{
    QHash<quint32, std::optional<QString>> live;
    if (!m_systemPauseReasons.isEmpty())
        return live;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        const quint32 displayID = it.key();
        if (m_frozenDisplays.contains(displayID) || m_occludedDisplays.contains(displayID))
            continue;
        const auto loopId = m_loopIdsPerDisplay.constFind(displayID);
        live.insert(displayID, loopId == m_loopIdsPerDisplay.cend() ? std::nullopt : std::optional<QString>(*loopId));
    }
    return live;
}

bool WallpaperEngine::hasContent(quint32 displayID) const
{
    return m_players.contains(displayID) || m_frozenDisplays.contains(displayID);
}

void WallpaperEngine::startPlaybackInternal(const QUrl& url, const std::optional<QString>& loopId, quint32 displayID,
                                            bool crossfade)
{
    WallpaperWindow* window = m_windows.value(displayID);
    if (!window) {
        Log::info(lcEngine, kType, QStringLiteral("startPlaybackInternal: no window for display %1").arg(displayID));
        return;
    }
    clearFreezeForNewPlayback(displayID);

    const bool fading = crossfade && (m_players.contains(displayID) || window->hasStill());
    std::shared_ptr<LoopPlayer> oldPlayer;
    if (fading)
        oldPlayer = m_players.value(displayID).player;
    else
        teardownPlayback(displayID);

    const PooledPlayer pooled = makePooledPlayer(url);
    m_players.insert(displayID, pooled);
    m_urlPerDisplay.insert(displayID, url);

    std::function<void()> onFaded;
    if (oldPlayer) {
        onFaded = [oldPlayer] {
            oldPlayer->disableLooping();
            oldPlayer->pause();
        };
    }
    window->setPlayer(pooled.player, fading, onFaded);

    if (m_deps.defaults->boolForKey(kFrameRateCapKey))
        applyFrameRateCap(pooled, displayID);
    setLoopId(displayID, loopId);
    reconcilePlayback();
}

WallpaperEngine::PooledPlayer WallpaperEngine::makePooledPlayer(const QUrl& url)
{
    return PooledPlayer{m_deps.makePlayer(url)};
}

void WallpaperEngine::releasePlayer(quint32 displayID)
{
    if (WallpaperWindow* window = m_windows.value(displayID))
        window->playerLayer()->setPlayer(nullptr);
    const auto it = m_players.find(displayID);
    if (it == m_players.end())
        return;
    const PooledPlayer pooled = it.value();
    m_players.erase(it);
    pooled.player->disableLooping();
    pooled.player->pause();
}

void WallpaperEngine::teardownPlayback(quint32 displayID)
{
    if (m_frozenDisplays.remove(displayID))
        emit frozenDisplaysChanged();
    if (WallpaperWindow* window = m_windows.value(displayID))
        window->clearStill();
    releasePlayer(displayID);
    m_urlPerDisplay.remove(displayID);
    setLoopId(displayID, std::nullopt);
}

void WallpaperEngine::clearFreezeForNewPlayback(quint32 displayID)
{
    if (m_frozenDisplays.remove(displayID))
        emit frozenDisplaysChanged();
}

void WallpaperEngine::setLoopId(quint32 displayID, const std::optional<QString>& loopId)
{
    if (loopId)
        m_loopIdsPerDisplay.insert(displayID, *loopId);
    else
        m_loopIdsPerDisplay.remove(displayID);
    emit loopIdsPerDisplayChanged();
}

// MARK: Frame-rate cap

void WallpaperEngine::setFrameRateCap(bool on)
{
    m_deps.defaults->setBool(kFrameRateCapKey, on);
    ++m_capGeneration;
    if (!on)
        m_capCache.clear();
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it)
        applyFrameRateCap(it.value(), it.key());
    emit wallpaperFrameRateCapChanged();
}

void WallpaperEngine::applyFrameRateCap(const PooledPlayer& pooled, quint32 displayID)
{
    const bool capOn = m_deps.defaults->boolForKey(kFrameRateCapKey);
    QString filePath = m_urlPerDisplay.value(displayID).toLocalFile();
    if (filePath.isEmpty())
        filePath = pooled.player->filePath();
    if (filePath.isEmpty())
        return;
    // The work runs as a task of its own, after the caller has returned.
    QTimer::singleShot(0, this, [this, capOn, generation = m_capGeneration, filePath, player = pooled.player, displayID] {
        applyFrameRateCapTask(capOn, generation, filePath, player, displayID);
    });
}

QCoro::Task<> WallpaperEngine::applyFrameRateCapTask(bool capOn, quint64 generation, QString filePath,
                                                     std::shared_ptr<LoopPlayer> player, quint32 displayID)
{
    QPointer<WallpaperEngine> self(this);
    if (capOn) {
        const std::optional<bool> needsCap = co_await needsFrameRateCap(filePath, generation);
        if (!self)
            co_return;
        if (!needsCap.value_or(false)) {
            Log::info(lcEngine, kType,
                      QStringLiteral("frame-rate cap: display %1 source is <= 30fps or unreadable, no-op").arg(displayID));
            co_return;
        }
    }
    const auto current = m_players.constFind(displayID);
    if (current == m_players.cend() || current->player != player) {
        Log::info(lcEngine, kType, QStringLiteral("frame-rate cap: display %1 player changed mid-apply, skipped").arg(displayID));
        co_return;
    }
    // A later change of the setting has its own application under way; it decides.
    if (generation != m_capGeneration)
        co_return;
    player->setFrameRateCap(capOn);
    Log::info(lcEngine, kType,
              QStringLiteral("frame-rate cap %1 on display %2 (%3 items)")
                  .arg(capOn ? QStringLiteral("ON (30fps)") : QStringLiteral("OFF"))
                  .arg(displayID)
                  .arg(1));
}

QCoro::Task<std::optional<bool>> WallpaperEngine::needsFrameRateCap(QString filePath, quint64 generation)
{
    QPointer<WallpaperEngine> self(this);
    if (const std::optional<bool> cached = m_capCache.lookup(filePath))
        co_return cached;
    const auto identity = FrameRateCapCache::fileIdentity(filePath);
    const MediaInspector::MediaInfo info = co_await MediaInspector::inspectAsync(filePath);
    if (!self || !info.nominalFrameRate)
        co_return std::nullopt;
    const bool needsCap = FrameRateCapCache::needsCap(info.nominalFrameRate);
    // Switching the cap off empties the cache; a probe that finishes afterwards must not refill it.
    if (identity && generation == m_capGeneration)
        m_capCache.store(filePath, *identity, needsCap);
    co_return needsCap;
}

// MARK: Pauses

void WallpaperEngine::setupPowerNotifications()
{
    if (SystemEvents* events = m_deps.systemEvents) {
        connect(events, &SystemEvents::machineWillSleep, this, [this] {
            QTimer::singleShot(0, this, &WallpaperEngine::handleMachineWillSleep);
        });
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
    }

    // Conditions that already hold at start pause every player made later.
    if (m_deps.systemEvents && m_deps.systemEvents->isLowPowerEnabled())
        setSystemPauseReason(SystemPauseReason::lowPower, true);
    if (m_deps.systemEvents && m_deps.systemEvents->isScreenLocked())
        setSystemPauseReason(SystemPauseReason::screenLocked, true);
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

void WallpaperEngine::handleMachineWillSleep()
{
    setSystemPauseReason(SystemPauseReason::machineAsleep, true);
    // Every player is paused now: the machine may go to sleep.
    m_deps.systemEvents->sleepPreparationDone();
}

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

void WallpaperEngine::reconcilePlayback()
{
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
        m_renderingDisplays = rendering;
        emit renderingDisplaysChanged();
    }
}
