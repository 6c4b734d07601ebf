/*
 * Fetches a picture through RemoteImageStore and draws it as a scene graph image node. A new URL,
 * completion and coming on screen go through restartLoad(), while a change of size, scale or pixel
 * ratio goes through askForDrawnSize(). Both look in the store's memory before starting load(),
 * and results arrive in setLoaded(), which schedules updatePaintNode(). Loads are not aborted:
 * each carries the m_generation it started with and drops its result once that number has moved
 * on.
 */
#include "catalog/CachedImage.h"

#include "catalog/RemoteImageStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <QCoroTask>

#include <cmath>

namespace {

// The part of an image of `imageSize` to draw into `target`, and where, for a fill mode.
void placeImage(CachedImage::FillMode mode, const QSizeF& imageSize, const QRectF& bounds, QRectF& source, QRectF& target)
{
    source = QRectF(QPointF(0, 0), imageSize);
    target = bounds;
    if (imageSize.isEmpty() || bounds.isEmpty() || mode == CachedImage::FillMode::Stretch)
        return;
    // A 400x200 image in 100x100 bounds scales to 200x100 when cropping and to 100x50 when
    // fitting.
    const QSizeF scaled = imageSize.scaled(bounds.size(), mode == CachedImage::FillMode::PreserveAspectCrop
                                                              ? Qt::KeepAspectRatioByExpanding
                                                              : Qt::KeepAspectRatio);
    if (mode == CachedImage::FillMode::PreserveAspectFit) {
        // The spare space is split evenly: 100x50 in 100x100 bounds starts 25 below the top.
        target = QRectF(bounds.x() + (bounds.width() - scaled.width()) / 2,
                        bounds.y() + (bounds.height() - scaled.height()) / 2, scaled.width(), scaled.height());
        return;
    }
    // Crop: the centred part of the image that covers the bounds.
    const qreal scale = scaled.width() / imageSize.width();
    // Converts the bounds back into image pixels. For 400x200 cropped into 100x100, scale is 200 /
    // 400 = 0.5, so 200x200 image pixels are visible, starting at x = 100, y = 0.
    const QSizeF visible(bounds.width() / scale, bounds.height() / scale);
    source = QRectF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2,
                    visible.width(), visible.height());
}

// The visible part of `image` at `pixelSize`, its corners rounded with `radius` pixels.
QImage roundedPicture(const QImage& image, const QRectF& source, const QSize& pixelSize, qreal radius)
{
    QImage picture(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, and those outside the rounded outline are never
    // painted, so they must be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)), radius, radius);
    painter.setClipPath(outline);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixelSize)), image, source);
    return picture;
}

} // namespace

CachedImage::CachedImage(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

CachedImage::~CachedImage()
{
    // The QPointer in load() is cleared only when the QObject base is destroyed; the bump already
    // turns away a load that resumes before that.
    ++m_generation;
}

RemoteImageStore& CachedImage::store() const
{
    // m_store is a QPointer, so a store that has been destroyed also falls back to the shared one.
    return m_store ? *m_store : RemoteImageStore::shared();
}

void CachedImage::setStore(RemoteImageStore* store)
{
    m_store = store;
}

void CachedImage::setUrl(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    restartLoad();
}

void CachedImage::setCornerRadius(qreal radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void CachedImage::setDrawnScale(qreal scale)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (scale == m_drawnScale || !(scale > 0))
        return;
    m_drawnScale = scale;
    emit drawnScaleChanged();
    askForDrawnSize();
}

QSize CachedImage::drawnPixels() const
{
    if (!window() || width() <= 0 || height() <= 0)
        return {};
    const qreal factor = m_drawnScale * window()->effectiveDevicePixelRatio();
    // Rounded up so the request is never smaller than the drawing: a width of 101 at factor 1.5 is
    // 151.5 and asks for 152 pixels.
    return QSize(int(std::ceil(width() * factor)), int(std::ceil(height() * factor)));
}

void CachedImage::setFillMode(FillMode mode)
{
    if (mode == m_fillMode)
        return;
    m_fillMode = mode;
    update();
    emit fillModeChanged();
}

void CachedImage::setPlaceholder(QQuickItem* placeholder)
{
    if (placeholder == m_placeholder)
        return;
    // A former placeholder that has since been given another parent is left alone.
    if (m_placeholder && m_placeholder->parentItem() == this) {
        m_placeholder->setVisible(false);
        m_placeholder->setParentItem(nullptr);
    }
    m_placeholder = placeholder;
    if (m_placeholder) {
        m_placeholder->setParentItem(this);
        // Behind any children the caller lays over the image.
        m_placeholder->setZ(-1);
        layOutPlaceholder();
        m_placeholder->setVisible(!isLoaded());
    }
    emit placeholderChanged();
}

bool CachedImage::isOnScreen() const
{
    // Waiting for completion keeps property assignments during QML creation from each starting a
    // load.
    return window() && isVisible() && isComponentComplete();
}

// Like a view's task keyed by its URL: (re)started when the URL changes or the item comes on
// screen, dropped when it leaves the screen.
void CachedImage::restartLoad()
{
    // Comes before the screen test, so that a running load is dropped also when nothing new is
    // started.
    cancelLoad();
    m_onScreen = isOnScreen();
    if (!m_onScreen)
        return;
    m_askedPixels = {};
    const QSize pixels = drawnPixels();
    // m_askedPixels stays empty on this path, which later makes askForDrawnSize() treat its call
    // as the first ask.
    if (m_url.isEmpty() || pixels.isEmpty()) {
        // Without a size yet, the ask waits for the geometry.
        setLoaded({});
        return;
    }
    // Tried before the image is cleared, so a hit swaps one picture for the next without showing
    // the placeholder in between.
    if (showFromMemory(pixels))
        return;
    // The placeholder replaces the image of a previous URL at once.
    setLoaded({});
    load(m_url, pixels, m_generation);
}

void CachedImage::cancelLoad()
{
    ++m_generation;
}

void CachedImage::askForDrawnSize()
{
    if (!m_onScreen || m_url.isEmpty())
        return;
    const QSize pixels = drawnPixels();
    if (pixels.isEmpty())
        return;
    // Nothing was asked since the last restart, so there is no earlier request to compare with or
    // cancel.
    if (m_askedPixels.isEmpty()) {
        showOrLoad(pixels);
        return;
    }
    // Both sides must fit: after asking for 200x100, a need of 150x120 is not covered. While
    // nothing is loaded no second request starts, as load() calls this method again once its image
    // arrives. An image that the store counts as covering the new size needs no fetch either.
    const bool asked = pixels.width() <= m_askedPixels.width() && pixels.height() <= m_askedPixels.height();
    if (asked || m_loaded.isNull() || RemoteImageStore::covers({ m_loaded, m_loadedFullSize }, pixels))
        return;
    // Keeps a smaller image still on its way from replacing the larger one asked for next.
    cancelLoad();
    showOrLoad(pixels);
}

void CachedImage::showOrLoad(QSize pixels)
{
    if (!showFromMemory(pixels))
        load(m_url, pixels, m_generation);
}

bool CachedImage::showFromMemory(QSize pixels)
{
    // Recorded on a hit as well as a miss, since later size changes are measured against it.
    m_askedPixels = pixels;
    const std::optional<LoadedImage> hit = store().cachedImage(m_url, pixels);
    if (hit)
        setLoaded(hit->image, hit->fullSize);
    return hit.has_value();
}

// The parameters are taken by value because they must live in the coroutine's frame after the
// caller has returned. The callers drop the task, and the coroutine runs on without them.
QCoro::Task<> CachedImage::load(QUrl url, QSize pixels, quint64 generation)
{
    QPointer<CachedImage> self(this);
    QPointer<RemoteImageStore> source(&store());
    if (!source)
        co_return;
    const std::optional<LoadedImage> result = co_await source->image(url, pixels);
    // Either may have happened during the wait: the item was destroyed, or its load was cancelled.
    // The pointer has to be tested before the generation is read through it. Without a result the
    // item keeps what it shows, be it the placeholder or a smaller image.
    if (!self || self->m_generation != generation)
        co_return;
    if (result) {
        setLoaded(result->image, result->fullSize);
        // The item may have grown while the fetch ran.
        askForDrawnSize();
    }
}

void CachedImage::setLoaded(const QImage& image, QSize fullSize)
{
    m_loadedFullSize = fullSize;
    // Going from no image to no image changes nothing visible, so it neither repaints nor emits
    // loadedChanged.
    if (image.isNull() && m_loaded.isNull())
        return;
    m_loaded = image;
    m_imageChanged = true;
    if (m_placeholder)
        m_placeholder->setVisible(m_loaded.isNull());
    update();
    emit loadedChanged();
}

void CachedImage::layOutPlaceholder()
{
    if (!m_placeholder)
        return;
    m_placeholder->setPosition(QPointF(0, 0));
    m_placeholder->setSize(size());
}

// Qt calls this on the render thread while the GUI thread is blocked, so the item's members can be
// read here. The texture is rebuilt only when what it was made from has changed; the rectangles
// are set on every call.
QSGNode* CachedImage::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (m_loaded.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        // The texture goes with the node, so the next node must get a new one even if the image is
        // the same.
        m_imageChanged = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it is given another or is destroyed.
        node->setOwnsTexture(true);
        m_imageChanged = true;
    }
    node->setFiltering(QSGTexture::Linear);
    node->setMipmapFiltering(QSGTexture::None);
    QRectF source;
    QRectF target;
    placeImage(m_fillMode, QSizeF(m_loaded.size()), boundingRect(), source, target);
    if (m_cornerRadius > 0) {
        // The texture is the rounded picture itself, drawn at the target's pixel size.
        const qreal ratio = window()->effectiveDevicePixelRatio();
        // At least one pixel each way, because a target 0.2 wide would otherwise round to zero and
        // give a null picture.
        const QSize pixelSize = (target.size() * ratio).toSize().expandedTo(QSize(1, 1));
        if (m_imageChanged || pixelSize != m_texturePixelSize || m_cornerRadius != m_textureRadius) {
            // The picture is in device pixels, so the radius is scaled too: 8 at ratio 2 becomes
            // 16.
            node->setTexture(window()->createTextureFromImage(roundedPicture(m_loaded, source, pixelSize, m_cornerRadius * ratio)));
            m_texturePixelSize = pixelSize;
            m_textureRadius = m_cornerRadius;
            m_imageChanged = false;
        }
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)));
        node->setRect(target);
        return node;
    }
    // A texture radius above 0 means the node still holds a rounded picture, which must give way
    // to the plain image.
    if (m_imageChanged || m_textureRadius > 0) {
        node->setTexture(window()->createTextureFromImage(m_loaded));
        m_textureRadius = 0;
        m_imageChanged = false;
    }
    node->setSourceRect(source);
    node->setRect(target);
    return node;
}

void CachedImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layOutPlaceholder();
    update();
    // A mere move leaves the needed pixels unchanged.
    if (newGeometry.size() != oldGeometry.size())
        askForDrawnSize();
}

void CachedImage::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        askForDrawnSize();
    if (change != ItemSceneChange && change != ItemVisibleHasChanged)
        return;
    // Scene and visibility changes can arrive without altering the combined state, for instance a
    // hidden item entering a window; those must not restart the load.
    if (isOnScreen() == m_onScreen)
        return;
    if (isOnScreen())
        restartLoad();
    else {
        // The loaded image is kept, and only the wait for a running fetch ends.
        cancelLoad();
        m_onScreen = false;
    }
}

void CachedImage::componentComplete()
{
    // The base call must come first, since isOnScreen() asks isComponentComplete().
    QQuickItem::componentComplete();
    restartLoad();
}

#include "moc_CachedImage.cpp"
