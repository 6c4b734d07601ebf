#include "engine/WallpaperWindow.h"

#include "platform/media/LoopPlayer.h"
#include "platform/media/PlayerLayer.h"
#include "platform/core/Log.h"
#include "platform/media/StillItem.h"
#include "platform/window/DesktopWindow.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTimer>

#include <utility>

namespace {

// The classic ease-in-ease-out timing curve.
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

WallpaperWindow::WallpaperWindow(const QRect& frame, quint32 displayID, const QColor& surface, QScreen* screen)
    : m_displayID(displayID)
    , m_swapDeadline(new QTimer(this))
{
    m_swapDeadline->setSingleShot(true);
    m_swapDeadline->setInterval(swapDeadlineMs);
    connect(m_swapDeadline, &QTimer::timeout, this, &WallpaperWindow::completeLateSwap);
    DesktopWindow::configure(this);
    setColor(surface);
    m_playerLayer = makePlayerLayer();
    connect(contentItem(), &QQuickItem::widthChanged, this, &WallpaperWindow::fitLayers);
    connect(contentItem(), &QQuickItem::heightChanged, this, &WallpaperWindow::fitLayers);
    connect(this, &QQuickWindow::beforeSynchronizing, this, &WallpaperWindow::noteFrameSynchronizing,
            Qt::DirectConnection);
    connect(this, &QQuickWindow::frameSwapped, this, &WallpaperWindow::noteFrameSwapped, Qt::DirectConnection);
    reframe(frame, screen);
}

WallpaperWindow::~WallpaperWindow()
{
    finishSwaps();
    // Layers go before the window so their players are released while the scene still exists.
    const auto children = contentItem()->childItems();
    for (QQuickItem* layer : children)
        delete layer;
}

void WallpaperWindow::reframe(const QRect& frame, QScreen* screen)
{
    DesktopWindow::placeOn(this, screen, frame);
    contentItem()->setSize(frame.size());
    fitLayers();
}

QImage WallpaperWindow::still() const
{
    return m_stillItem ? m_stillItem->image() : QImage();
}

void WallpaperWindow::setStill(const QImage& image)
{
    auto* still = new StillItem(image, contentItem());
    fitLayer(still);
    delete m_stillItem.data();
    m_stillItem = still;
}

void WallpaperWindow::clearStill()
{
    delete m_stillItem.data();
    m_stillItem = nullptr;
}

QList<QQuickItem*> WallpaperWindow::layers() const
{
    return contentItem()->childItems();
}

void WallpaperWindow::setPlayer(std::shared_ptr<LoopPlayer> player, bool crossfade, std::function<void()> onFaded)
{
    if (crossfade && canFade())
        crossfadeTo(std::move(player), std::move(onFaded));
    else
        swapAtOnce(std::move(player), std::move(onFaded));
}

bool WallpaperWindow::canFade() const
{
    return (m_playerLayer && m_playerLayer->hasPlayer()) || m_stillItem;
}

void WallpaperWindow::crossfadeTo(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded)
{
    // The fade starts from the picture on screen, not from a video that has shown nothing yet.
    QList<std::function<void()>> completions = abandonHeldSwap();
    if (onFaded)
        completions.append(std::move(onFaded));
    auto fade = std::make_shared<Crossfade>();
    fade->oldLayer = m_playerLayer;
    fade->oldStill = m_stillItem;
    if (!completions.isEmpty()) {
        fade->onFaded = [completions] {
            for (const auto& completion : completions)
                completion();
        };
    }
    m_stillItem = nullptr; // stays on screen under the new layer until the fade ends

    PlayerLayer* newLayer = makePlayerLayer();
    newLayer->setOpacity(0.0);
    newLayer->setPlayer(std::move(player));
    m_playerLayer = newLayer;
    fade->newLayer = newLayer;
    m_crossfades.append(fade);

    // A later fade that ends first removes this fade's new layer along with its own old picture; this
    // fade then ends right after that one.
    connect(newLayer, &QObject::destroyed, this, [this, fade] {
        QTimer::singleShot(0, this, [this, fade] { completeFade(fade); });
    });

    // Whichever comes first, the first frame or the fallback, starts the fade; the other does nothing.
    if (newLayer->isReadyForDisplay()) {
        startFadeIn(fade);
        return;
    }
    connect(newLayer, &PlayerLayer::readyForDisplayChanged, this, [this, fade] {
        if (fade->newLayer && fade->newLayer->isReadyForDisplay())
            QTimer::singleShot(0, this, [this, fade] { startFadeIn(fade); });
    });
    QTimer::singleShot(readinessFallbackMs, this, [this, fade] { startFadeIn(fade); });
}

void WallpaperWindow::startFadeIn(const CrossfadeHandle& fade)
{
    if (fade->started || !m_crossfades.contains(fade))
        return;
    fade->started = true;
    if (!fade->newLayer) {
        completeFade(fade);
        return;
    }
    disconnect(fade->newLayer, &PlayerLayer::readyForDisplayChanged, this, nullptr);
    // Owned by the window, not by the layer it animates, so that losing the layer never loses the completion.
    auto* animation = new QPropertyAnimation(fade->newLayer, "opacity", this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(crossfadeMs);
    animation->setEasingCurve(easeInEaseOut());
    connect(animation, &QAbstractAnimation::finished, this, [this, fade] { completeFade(fade); });
    fade->animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WallpaperWindow::completeFade(CrossfadeHandle fade)
{
    if (!m_crossfades.removeOne(fade))
        return;
    if (fade->animation) {
        fade->animation->disconnect(this);
        fade->animation->stop();
    }
    if (fade->newLayer) {
        disconnect(fade->newLayer, nullptr, this, nullptr);
        fade->newLayer->setOpacity(1.0);
    }
    // Removing the old layer ends the earlier fade whose new layer it was, if any.
    if (PlayerLayer* oldLayer = fade->oldLayer) {
        oldLayer->setPlayer(nullptr);
        delete oldLayer;
    }
    delete fade->oldStill.data();
    // Taken out first: a fallback timer may hold the record a while longer, but not what it refers to.
    const std::function<void()> onFaded = std::exchange(fade->onFaded, nullptr);
    if (onFaded)
        onFaded();
}

void WallpaperWindow::finishCrossfades()
{
    // Newest first, each removing the layer the next older one faded in.
    while (!m_crossfades.isEmpty())
        completeFade(m_crossfades.constLast());
}

void WallpaperWindow::finishSwaps()
{
    completeHeldSwap();
    finishCrossfades();
}

void WallpaperWindow::swapAtOnce(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded)
{
    finishCrossfades();
    QList<std::function<void()>> completions = abandonHeldSwap();
    if (onFaded)
        completions.append(std::move(onFaded));
    if (player && showsPicture()) {
        holdSwap(std::move(player), std::move(completions));
        return;
    }
    const bool showsPlayer = player != nullptr;
    m_playerLayer->setPlayer(std::move(player));
    if (showsPlayer)
        clearStill();
    for (const auto& completion : completions)
        completion();
}

bool WallpaperWindow::showsPicture() const
{
    return m_stillItem || (m_playerLayer && m_playerLayer->hasPicture());
}

void WallpaperWindow::holdSwap(std::shared_ptr<LoopPlayer> player, QList<std::function<void()>> onSwapped)
{
    HeldSwap swap{nullptr, m_playerLayer, m_stillItem, std::move(onSwapped)};
    m_stillItem = nullptr; // stays on screen under the new layer until the swap
    PlayerLayer* newLayer = makePlayerLayer();
    newLayer->setOpacity(0.0);
    newLayer->setPlayer(std::move(player));
    m_playerLayer = newLayer;
    swap.newLayer = newLayer;
    m_heldSwap = std::move(swap);
    connect(newLayer, &PlayerLayer::pictureChanged, this, &WallpaperWindow::completeHeldSwapOnceShown);
    // Queued: the layer is not deleted while it reports its failure.
    connect(newLayer, &PlayerLayer::failed, this, &WallpaperWindow::keepShownPicture, Qt::QueuedConnection);
    m_swapDeadline->start();
    if (newLayer->hasFailed())
        keepShownPicture();
    else
        completeHeldSwapOnceShown();
}

void WallpaperWindow::keepShownPicture()
{
    if (!m_heldSwap || !m_heldSwap->newLayer || !m_heldSwap->newLayer->hasFailed())
        return;
    Log::info(lcEngine(), "WallpaperWindow",
              QStringLiteral("display %1: the new video cannot play; the old picture stays").arg(m_displayID));
    // The old picture never goes, so what waits for it to go never runs.
    abandonHeldSwap();
}

void WallpaperWindow::completeHeldSwapOnceShown()
{
    if (m_heldSwap && m_heldSwap->newLayer && m_heldSwap->newLayer->hasPicture())
        completeHeldSwap();
}

void WallpaperWindow::completeHeldSwap()
{
    if (!m_heldSwap)
        return;
    HeldSwap swap = std::move(*m_heldSwap);
    m_heldSwap.reset();
    m_swapDeadline->stop();
    if (swap.newLayer) {
        disconnect(swap.newLayer, nullptr, this, nullptr);
        swap.newLayer->setOpacity(1.0);
    }
    if (PlayerLayer* oldLayer = swap.oldLayer) {
        oldLayer->setPlayer(nullptr);
        delete oldLayer;
    }
    delete swap.oldStill.data();
    for (const auto& completion : swap.onSwapped)
        completion();
}

void WallpaperWindow::completeLateSwap()
{
    Log::info(lcEngine(), "WallpaperWindow",
              QStringLiteral("display %1: the new video showed no frame within %2 ms; it takes the old one's place anyway")
                  .arg(m_displayID)
                  .arg(swapDeadlineMs));
    completeHeldSwap();
}

QList<std::function<void()>> WallpaperWindow::abandonHeldSwap()
{
    if (!m_heldSwap)
        return {};
    HeldSwap swap = std::move(*m_heldSwap);
    m_heldSwap.reset();
    m_swapDeadline->stop();
    delete swap.newLayer.data();
    m_playerLayer = swap.oldLayer ? swap.oldLayer.data() : makePlayerLayer();
    // A still set meanwhile (a freeze) is newer than the one the swap kept.
    if (m_stillItem)
        delete swap.oldStill.data();
    else
        m_stillItem = swap.oldStill;
    return swap.onSwapped;
}

PlayerLayer* WallpaperWindow::makePlayerLayer()
{
    auto* layer = new PlayerLayer(contentItem());
    fitLayer(layer);
    return layer;
}

void WallpaperWindow::fitLayer(QQuickItem* layer) const
{
    layer->setPosition(QPointF(0, 0));
    layer->setSize(contentItem()->size());
}

void WallpaperWindow::fitLayers()
{
    for (QQuickItem* layer : contentItem()->childItems())
        fitLayer(layer);
}

void WallpaperWindow::noteFrameSynchronizing()
{
    // The GUI thread waits while a frame synchronises, so its items can be read here.
    if (!m_frameShowsWallpaper)
        m_frameShowsWallpaper = m_stillItem || (m_playerLayer && m_playerLayer->isReadyForDisplay());
}

void WallpaperWindow::noteFrameSwapped()
{
    if (m_frameShowsWallpaper && !m_firstFrameLogged.exchange(true))
        Log::info(lcEngine(), "WallpaperWindow", QStringLiteral("first frame presented on display %1").arg(m_displayID));
}

#include "moc_WallpaperWindow.cpp"
