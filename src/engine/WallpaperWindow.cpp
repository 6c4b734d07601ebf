#include "engine/WallpaperWindow.h"

#include "platform/media/LoopPlayer.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/StillItem.h"
#include "platform/window/DesktopWindow.h"
#include "theme/ThemeColors.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// The classic ease-in-ease-out timing curve.
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

WallpaperWindow::WallpaperWindow(const QRect& frame, quint32 displayID, QScreen* screen)
    : m_displayID(displayID)
{
    DesktopWindow::configure(this);
    setColor(ThemeColors::tavroSurface());
    m_playerLayer = makePlayerLayer();
    connect(contentItem(), &QQuickItem::widthChanged, this, &WallpaperWindow::fitLayers);
    connect(contentItem(), &QQuickItem::heightChanged, this, &WallpaperWindow::fitLayers);
    reframe(frame, screen);
}

WallpaperWindow::~WallpaperWindow()
{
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
    PlayerLayer* oldLayer = m_playerLayer;
    StillItem* oldStill = m_stillItem;
    m_stillItem = nullptr; // stays on screen under the new layer until the fade ends

    PlayerLayer* newLayer = makePlayerLayer();
    newLayer->setOpacity(0.0);
    newLayer->setPlayer(std::move(player));
    m_playerLayer = newLayer;

    // Whichever comes first, the first frame or the fallback, starts the fade; the other does nothing.
    auto started = std::make_shared<bool>(false);
    auto fadeIn = [this, started, newLayer = QPointer<PlayerLayer>(newLayer), oldLayer = QPointer<PlayerLayer>(oldLayer),
                   oldStill = QPointer<StillItem>(oldStill), onFaded] {
        if (*started)
            return;
        *started = true;
        if (newLayer)
            disconnect(newLayer, &PlayerLayer::readyForDisplayChanged, this, nullptr);
        startFadeIn(newLayer, oldLayer, oldStill, onFaded);
    };
    if (newLayer->isReadyForDisplay()) {
        fadeIn();
        return;
    }
    connect(newLayer, &PlayerLayer::readyForDisplayChanged, this, [newLayer, fadeIn] {
        if (newLayer->isReadyForDisplay())
            QTimer::singleShot(0, newLayer, fadeIn);
    });
    QTimer::singleShot(readinessFallbackMs, this, fadeIn);
}

void WallpaperWindow::startFadeIn(PlayerLayer* newLayer, PlayerLayer* oldLayer, StillItem* oldStill,
                                  std::function<void()> onFaded)
{
    auto finish = [oldLayer = QPointer<PlayerLayer>(oldLayer), oldStill = QPointer<StillItem>(oldStill), onFaded] {
        if (oldLayer) {
            oldLayer->setPlayer(nullptr);
            delete oldLayer.data();
        }
        delete oldStill.data();
        if (onFaded)
            onFaded();
    };
    if (!newLayer) {
        finish();
        return;
    }
    auto* animation = new QPropertyAnimation(newLayer, "opacity", newLayer);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(crossfadeMs);
    animation->setEasingCurve(easeInEaseOut());
    connect(animation, &QAbstractAnimation::finished, this, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WallpaperWindow::swapAtOnce(std::shared_ptr<LoopPlayer> player, std::function<void()> onFaded)
{
    const bool showsPlayer = player != nullptr;
    m_playerLayer->setPlayer(std::move(player));
    if (showsPlayer)
        clearStill();
    if (onFaded)
        onFaded();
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
