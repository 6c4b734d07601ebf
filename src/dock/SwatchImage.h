#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One look swatch: an image stretched over the item and clipped to its rounded corners; nothing
// while the image is null.
class SwatchImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged FINAL)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged FINAL)

public:
    explicit SwatchImage(QQuickItem* parent = nullptr);

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // QML hands the image over as a variant (a null one when there is none).
    QVariant imageValue() const { return m_image; }
    void setImageValue(const QVariant& value) { setImage(value.value<QImage>()); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void cornerRadiusChanged();

private:
    QImage m_image;
    qreal m_cornerRadius = 0;
};
