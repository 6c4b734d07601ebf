#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A media frame's shade: a rounded rectangle darkened at the top and the bottom, clear between.
// Painted once per size or look and kept as an image, so the video beneath it can change every
// frame without the gradient being filled again.
class FrameShade : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius MEMBER m_cornerRadius WRITE setCornerRadius NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor topColor MEMBER m_topColor WRITE setTopColor NOTIFY lookChanged FINAL)
    // Where the top's shade has faded out, as a fraction of the height.
    Q_PROPERTY(qreal topEnd MEMBER m_topEnd WRITE setTopEnd NOTIFY lookChanged FINAL)
    // Where the bottom's shade starts, as a fraction of the height.
    Q_PROPERTY(qreal bottomStart MEMBER m_bottomStart WRITE setBottomStart NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor bottomColor MEMBER m_bottomColor WRITE setBottomColor NOTIFY lookChanged FINAL)

public:
    explicit FrameShade(QQuickItem* parent = nullptr);

    void setCornerRadius(qreal radius);
    void setTopColor(const QColor& color);
    void setTopEnd(qreal fraction);
    void setBottomStart(qreal fraction);
    void setBottomColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    template<typename T>
    void change(T& member, const T& value);

    qreal m_cornerRadius = 0;
    QColor m_topColor = Qt::transparent;
    qreal m_topEnd = 0.5;
    qreal m_bottomStart = 0.5;
    QColor m_bottomColor = Qt::transparent;
};
