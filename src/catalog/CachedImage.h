#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class RemoteImageStore;

// Shows the image at `url` through RemoteImageStore, with `placeholder` in its place until the
// image is there. An image already in memory shows at once; a miss shows the placeholder and
// waits for the fetch. A new URL drops the wait for the old one (whose fetch still fills the
// store's cache) and never shows its result. The item neither retries nor reports: a failed image
// stays the placeholder until the URL changes or the item comes on screen again.
//
// The image is asked for at the size the item draws it, in device pixels, so a large image is
// decoded no larger than that; it is asked for again, larger, when the item grows beyond it.
class CachedImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged FINAL)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY loadedChanged FINAL)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged FINAL)
    // Rounds the corners of the drawn image (not of the item); 0 draws it square.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged FINAL)
    // How much larger than the item the image is drawn at most (a magnified tile); 1 by default.
    Q_PROPERTY(qreal drawnScale READ drawnScale WRITE setDrawnScale NOTIFY drawnScaleChanged FINAL)
    // Shown, filling the item, while no image is loaded; hidden once one is. Owned by the item.
    Q_PROPERTY(QQuickItem* placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged FINAL)

public:
    enum class FillMode {
        // Fills the item and crops what overflows (tiles, cards).
        PreserveAspectCrop,
        // Fits inside the item, leaving bands.
        PreserveAspectFit,
        Stretch,
    };
    Q_ENUM(FillMode)

    explicit CachedImage(QQuickItem* parent = nullptr);
    ~CachedImage() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    bool isLoaded() const { return !m_loaded.isNull(); }
    QSize imageSize() const { return m_loaded.size(); }
    const QImage& loadedImage() const { return m_loaded; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal drawnScale() const { return m_drawnScale; }
    void setDrawnScale(qreal scale);
    // The largest size the image is drawn at, in device pixels; empty before the item has a size
    // and a window.
    QSize drawnPixels() const;
    QQuickItem* placeholder() const { return m_placeholder; }
    void setPlaceholder(QQuickItem* placeholder);

    // The store the item asks; RemoteImageStore::shared() unless set (tests give their own).
    void setStore(RemoteImageStore* store);

signals:
    void urlChanged();
    void loadedChanged();
    void fillModeChanged();
    void cornerRadiusChanged();
    void drawnScaleChanged();
    void placeholderChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    RemoteImageStore& store() const;
    bool isOnScreen() const;
    void restartLoad();
    void cancelLoad();
    // Asks again, keeping what is shown, when the item now draws larger than what was asked for.
    void askForDrawnSize();
    // Shows the store's image at once when it holds one large enough, else waits for a fetch.
    void showOrLoad(QSize drawnPixels);
    // Records the ask; false when the store holds nothing large enough.
    bool showFromMemory(QSize drawnPixels);
    QCoro::Task<> load(QUrl url, QSize drawnPixels, quint64 generation);
    void setLoaded(const QImage& image, QSize fullSize = {});
    void layOutPlaceholder();

    QUrl m_url;
    QImage m_loaded;
    QSize m_loadedFullSize;
    // What the running or last request asked for; empty when nothing was asked yet.
    QSize m_askedPixels;
    qreal m_drawnScale = 1;
    FillMode m_fillMode = FillMode::PreserveAspectCrop;
    QPointer<QQuickItem> m_placeholder;
    QPointer<RemoteImageStore> m_store;
    // Bumped whenever a running load must no longer touch the item (new URL, off screen, gone).
    quint64 m_generation = 0;
    bool m_imageChanged = true;
    qreal m_cornerRadius = 0;
    // What the texture was last made from: a rounded picture depends on the size and the radius too.
    QSize m_texturePixelSize;
    qreal m_textureRadius = 0;
    bool m_onScreen = false;
};
