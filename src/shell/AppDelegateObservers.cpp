// The delegate's side of the engine's notifications: play sessions and analytics for what the
// engine did by itself, the replay after an unfreeze and the variant refresh after display changes.
#include "shell/AppDelegate.h"

#include "catalog/LoopCatalog.h"
#include "engine/WallpaperEngine.h"
#include "platform/display/ScreenSource.h"
#include "platform/backend/TavroAnalytics.h"

#include <QPointer>
#include <QTimer>

void AppDelegate::observeWallpaperNotifications()
{
    // Queued: every handler runs on a later turn of the event loop, in the order the engine spoke.
    const Qt::ConnectionType later = Qt::QueuedConnection;
    WallpaperEngine* engine = m_engine.get();
    m_notificationObservers << connect(engine, &WallpaperEngine::wallpaperLoopInterruptedByDisconnect, this,
                                       [this](quint32 displayID) { recordPlayStop(displayID, QStringLiteral("display_disconnected")); },
                                       later);
    m_notificationObservers << connect(engine, &WallpaperEngine::wallpaperPlaybackAutoRestored, this,
                                       &AppDelegate::handleAutoRestoredPlayback, later);
    m_notificationObservers << connect(engine, &WallpaperEngine::wallpaperDisplayFrozen, this,
                                       &AppDelegate::handleDisplayFrozen, later);
    m_notificationObservers << connect(engine, &WallpaperEngine::wallpaperDisplayUnfrozen, this,
                                       [this](quint32 displayID, const QString& source, qint64 frozenDurationMs, bool needsReplay) {
                                           handleDisplayUnfrozen(displayID, source, frozenDurationMs, needsReplay);
                                       },
                                       later);
    m_notificationObservers << connect(engine, &WallpaperEngine::cachedLoopUnplayable, this,
                                       [this](quint32 displayID, const QString& loopId) {
                                           m_playPaths->downloadUnplayableStoredLoop(displayID, loopId);
                                       },
                                       later);
    // A listing of the catalog (the live one arriving after the stored one, say) may make a stored
    // loop's download possible again.
    if (m_catalog)
        m_notificationObservers << connect(m_catalog, &LoopCatalog::loopsChanged, this,
                                           [this] { m_playPaths->retryStoredLoopDownloads(); }, later);
    m_notificationObservers << connect(engine, &WallpaperEngine::wallpaperFrameRateCapChanged, this,
                                       &AppDelegate::refetchVariantsIfNeeded, later);
    if (m_deps.screens)
        m_notificationObservers << connect(m_deps.screens, &ScreenSource::screenParametersChanged, this,
                                           &AppDelegate::handleScreenParametersChanged, later);
}

void AppDelegate::handleScreenParametersChanged()
{
    // A burst of display changes gives one refresh, after the last change.
    if (!m_variantRefetchWork) {
        m_variantRefetchWork = std::make_unique<QTimer>();
        m_variantRefetchWork->setSingleShot(true);
        m_variantRefetchWork->setTimerType(Qt::PreciseTimer); // never before the delay is up
        connect(m_variantRefetchWork.get(), &QTimer::timeout, this, &AppDelegate::refetchVariantsIfNeeded, Qt::QueuedConnection);
    }
    m_variantRefetchWork->start(m_deps.variantRefetchDelay);
}

void AppDelegate::handleDisplayFrozen(quint32 displayID, const QString& source, const QVariant& loopId)
{
    QVariantMap parameters{
        {QStringLiteral("source"), source},
        {QStringLiteral("display_name"), displayName(displayID)},
    };
    if (loopId.typeId() == QMetaType::QString) {
        if (const std::optional<Loop> loop = catalogLoop(loopId.toString())) {
            parameters.insert(QStringLiteral("loop_id"), loop->id);
            parameters.insert(QStringLiteral("loop_title"), loop->title);
        }
    }
    TavroAnalytics::log(QStringLiteral("tavro_display_frozen"), parameters);
}

QCoro::Task<> AppDelegate::handleDisplayUnfrozen(quint32 displayID, QString source, qint64 frozenDurationMs, bool needsReplay)
{
    TavroAnalytics::log(QStringLiteral("tavro_display_unfrozen"),
                        {
                            {QStringLiteral("source"), source},
                            {QStringLiteral("frozen_duration_ms"), frozenDurationMs},
                            {QStringLiteral("display_name"), displayName(displayID)},
                        });
    // Without a replay the engine resumed the paused player itself.
    if (needsReplay)
        co_await replayAfterUnfreeze(displayID);
}

void AppDelegate::handleAutoRestoredPlayback(quint32 displayID, const QString& loopId)
{
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop)
        return;
    const QString name = displayName(displayID);
    TavroAnalytics::log(QStringLiteral("tavro_loop_played"),
                        {
                            {QStringLiteral("loop_id"), loop->id},
                            {QStringLiteral("loop_title"), loop->title},
                            {QStringLiteral("is_free"), loop->free ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("scope"), QStringLiteral("auto_restore")},
                            {QStringLiteral("source"), QStringLiteral("auto_restore")},
                            {QStringLiteral("display_count"), 1},
                            {QStringLiteral("display_name"), name},
                        });
    if (m_deps.recordLoopPlay)
        m_deps.recordLoopPlay(loop->id);
    // Replaces an older session of the display without a stop record.
    m_playPaths->openSession(displayID, LoopPlaySession{loop->id, loop->title, loop->free, name, m_deps.now(),
                                                        m_deps.monotonicNow()});
}
