/*
 * Derives what a loop card draws from the current loop and three sources it does not own: engine,
 * coordinator and cache. Getters compute their answer at each call, and watch() turns the sources'
 * notify signals into stateChanged so that bindings ask again. Only the loop, the two preview
 * flags and the pending fallback's cancel function are kept as card state. A loop with a new id
 * resets the flags and arms the fallback, after which either previewBecameReady() or
 * fallBackToSd() settles which preview plays.
 */
#include "cards/PreviewCardModel.h"

#include "cards/DecimalText.h"
#include "cards/HeroDisplayButtonsModel.h"
#include "catalog/CacheManager.h"
#include "catalog/CatalogMediaUrl.h"
#include "catalog/CatalogText.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimer>

namespace {

PreviewCardModel::Scheduler timerScheduler(QObject* owner)
{
    // Each call makes its own single-shot timer as a child of the owner, so a timer still pending
    // when the owner is destroyed goes with it and never fires.
    return [owner](std::chrono::milliseconds delay, std::function<void()> fire) -> std::function<void()> {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, owner, [timer, fire = std::move(fire)] {
            // deleteLater() waits for the event loop, so the timer and the captured callback are
            // still alive while fire() runs.
            timer->deleteLater();
            fire();
        });
        timer->start(delay);
        // The guarded pointer turns null once the timer is deleted, which makes a cancel that
        // comes after the firing do nothing.
        const QPointer<QTimer> pending(timer);
        return [pending] {
            if (pending) {
                pending->stop();
                pending->deleteLater();
            }
        };
    };
}

} // namespace

PreviewCardModel::PreviewCardModel(QObject* parent)
    : QObject(parent)
    , m_scheduler(timerScheduler(this))
{
}

PreviewCardModel::~PreviewCardModel()
{
    // A scheduler passed to setScheduler() may outlive the model, so its pending callback is
    // cancelled here; the default timers would go as children anyway.
    cancelFallback();
}

void PreviewCardModel::setScheduler(Scheduler scheduler)
{
    // The stored cancel function belongs to the old scheduler, so it runs before that one is
    // replaced. A fallback cancelled here is not armed again until armFallback() is called.
    cancelFallback();
    m_scheduler = std::move(scheduler);
}

void PreviewCardModel::watch(QObject* source)
{
    if (!source)
        return;
    // Every change any of them announces may change what the card derives.
    const QMetaObject* meta = source->metaObject();
    const QMetaMethod stateChangedSignal = QMetaMethod::fromSignal(&PreviewCardModel::stateChanged);
    // Starting at propertyOffset() covers the properties declared by the source's own class and
    // leaves out inherited ones such as objectName.
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        // Properties may share one notify signal; the unique connection keeps such a signal from
        // raising stateChanged once per property. stateChanged takes no arguments, so a notify
        // signal with parameters connects as well.
        if (property.hasNotifySignal())
            connect(source, property.notifySignal(), this, stateChangedSignal, Qt::UniqueConnection);
    }
}

void PreviewCardModel::setEngine(WallpaperEngine* engine)
{
    if (engine == m_engine)
        return;
    // Drops every connection from the old engine to this model, or its changes would go on
    // refreshing the card. The pointer is already null if that engine was destroyed.
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    watch(engine);
    emit inputsChanged();
    emit stateChanged();
}

void PreviewCardModel::setCoordinator(PlaybackCoordinator* coordinator)
{
    if (coordinator == m_coordinator)
        return;
    if (m_coordinator)
        disconnect(m_coordinator, nullptr, this, nullptr);
    m_coordinator = coordinator;
    watch(coordinator);
    emit inputsChanged();
    emit stateChanged();
}

void PreviewCardModel::setCache(CacheManager* cache)
{
    if (cache == m_cache)
        return;
    if (m_cache)
        disconnect(m_cache, nullptr, this, nullptr);
    m_cache = cache;
    watch(cache);
    emit inputsChanged();
    emit stateChanged();
}

void PreviewCardModel::setLoop(const Loop& loop)
{
    // m_hasLoop makes the first loop count as another one even if its id equals that of the
    // default-constructed m_loop. The same id again only refreshes the data: a preview that is
    // ready stays ready and a running fallback keeps its deadline.
    const bool anotherLoop = !m_hasLoop || loop.id != m_loop.id;
    m_loop = loop;
    m_hasLoop = true;
    if (anotherLoop) {
        m_previewReady = false;
        m_useSdPreview = false;
        // Runs after m_loop is replaced, because armFallback() compares the new loop's two
        // addresses.
        armFallback();
    }
    emit loopChanged();
    emit previewChanged();
    emit stateChanged();
}

void PreviewCardModel::setLoopValue(const QVariant& value)
{
    if (value.canConvert<Loop>())
        setLoop(value.value<Loop>());
}

QUrl PreviewCardModel::heroStillUrl() const
{
    // The image store checks the address before it fetches anything.
    return QUrl(m_loop.heroStillUrl, QUrl::StrictMode);
}

QUrl PreviewCardModel::previewUrl() const
{
    // An address that playable() turns down becomes an empty URL, which hasPreview() reports as no
    // preview.
    return CatalogMediaUrl::playable(m_useSdPreview ? m_loop.previewUrl : m_loop.previewHdUrl).value_or(QUrl());
}

QList<DisplayInfo> PreviewCardModel::connectedDisplays() const
{
    return m_engine ? m_engine->connectedDisplays() : QList<DisplayInfo>();
}

QHash<quint32, QString> PreviewCardModel::loopIdsPerDisplay() const
{
    return m_engine ? m_engine->loopIdsPerDisplay() : QHash<quint32, QString>();
}

QList<DisplayInfo> PreviewCardModel::assignedDisplays() const
{
    return assignedDisplays(connectedDisplays(), loopIdsPerDisplay(), m_loop.id);
}

bool PreviewCardModel::allActive() const
{
    QList<std::pair<quint32, QString>> displays;
    for (const DisplayInfo& display : connectedDisplays())
        displays.append({display.id, display.name});
    return HeroDisplayButtonsModel::allOn(HeroDisplayButtonsModel::make(displays, m_loop.id, loopIdsPerDisplay()));
}

bool PreviewCardModel::perDisplayLayout() const
{
    return connectedDisplays().size() >= 2;
}

QString PreviewCardModel::primaryKind() const
{
    return allActive() ? QStringLiteral("destructive") : QStringLiteral("primary");
}

bool PreviewCardModel::working() const
{
    return m_coordinator && m_coordinator->workingLoopIds().contains(m_loop.id);
}

bool PreviewCardModel::hasProgress() const
{
    return m_cache && m_cache->downloadProgress().contains(m_loop.id);
}

double PreviewCardModel::progress() const
{
    // 0.0 stands both for a download at its start and for none at all; hasProgress() tells the two
    // apart.
    return m_cache ? m_cache->downloadProgress().value(m_loop.id, 0.0) : 0.0;
}

QString PreviewCardModel::errorMessage() const
{
    return m_coordinator ? m_coordinator->errorMessage(m_loop.id).value_or(QString()) : QString();
}

void PreviewCardModel::previewBecameReady(const QUrl& url)
{
    // After the switch to standard definition previewUrl() is a different address, so a late
    // report from the high-definition player is dropped here. The fallback is left running;
    // fallBackToSd() checks m_previewReady itself.
    if (m_previewReady || url.isEmpty() || url != previewUrl())
        return;
    m_previewReady = true;
    emit previewChanged();
}

void PreviewCardModel::pressPrimary(bool allActiveAsDrawn)
{
    if (!m_coordinator || !m_hasLoop || working())
        return;
    // Acts on the value the button was drawn with, so a press does what its label said even if the
    // displays changed in between. Without an engine a removal does nothing, rather than turning
    // into a set.
    if (allActiveAsDrawn) {
        if (m_engine)
            m_coordinator->removeFromAll(m_loop.id, *m_engine);
        return;
    }
    m_coordinator->setOnAll(m_loop, PlaybackCoordinator::PlaySource::hero);
}

void PreviewCardModel::armFallback()
{
    cancelFallback();
    // With equal addresses a switch would only load the same video again.
    if (m_loop.previewUrl == m_loop.previewHdUrl)
        return;
    const QPointer<PreviewCardModel> alive(this);
    m_cancelFallback = m_scheduler(fallbackDelay, [alive] {
        if (alive)
            alive->fallBackToSd();
    });
}

void PreviewCardModel::cancelFallback()
{
    // The member is emptied before the call, so isFallbackPending() is already false while the
    // cancel function runs and a nested cancelFallback() finds nothing to do.
    if (const std::function<void()> cancel = std::exchange(m_cancelFallback, nullptr))
        cancel();
}

void PreviewCardModel::fallBackToSd()
{
    // The scheduler has already fired, so the handle is dropped without being called.
    m_cancelFallback = nullptr;
    if (m_previewReady || m_useSdPreview)
        return;
    m_useSdPreview = true;
    emit previewChanged();
}

QList<DisplayInfo> PreviewCardModel::assignedDisplays(const QList<DisplayInfo>& displays,
                                                      const QHash<quint32, QString>& loopIdsPerDisplay,
                                                      const QString& loopId)
{
    QList<DisplayInfo> assigned;
    for (const DisplayInfo& display : displays) {
        const auto entry = loopIdsPerDisplay.constFind(display.id);
        // An iterator rather than value(), which would give a display without an entry an empty
        // string and match it to an empty loopId. The result keeps the order of displays, and that
        // decides which name the pill shows.
        if (entry != loopIdsPerDisplay.cend() && *entry == loopId)
            assigned.append(display);
    }
    return assigned;
}

QString PreviewCardModel::eyebrowText(const Loop& loop)
{
    // Each catalog string isolated: a direction control in one cannot reorder the others.
    const QString prefix = loop.season.isEmpty() ? QStringLiteral("TAVRO") : CatalogText::isolated(loop.season);
    const QStringList tags = loop.tags.mid(0, 3);
    // True without tags and also when the first three are all empty strings, so no bare separator
    // follows the prefix. Season "Autumn" with tags a, b, c, d reads "Autumn · a / b / c".
    if (tags.join(QString()).isEmpty())
        return prefix;
    QStringList shown;
    for (const QString& tag : tags)
        shown.append(CatalogText::isolated(tag));
    return prefix + QStringLiteral(" · ") + shown.join(QStringLiteral(" / "));
}

QString PreviewCardModel::onDesktopPill(const QList<DisplayInfo>& assigned)
{
    if (assigned.isEmpty())
        return {};
    QString text = QStringLiteral("On ") + assigned.first().name;
    if (assigned.size() > 1)
        text += QStringLiteral(" +") + decimalText(assigned.size() - 1);
    return text;
}

QString PreviewCardModel::primaryLabel(qsizetype connectedDisplays, bool allActive)
{
    // No display at all gets the same wording as a single one.
    if (connectedDisplays < 2)
        return allActive ? QStringLiteral("Remove wallpaper") : QStringLiteral("Set as wallpaper");
    return allActive ? QStringLiteral("Remove from all displays") : QStringLiteral("Set on all displays");
}
