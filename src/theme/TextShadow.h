#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The blurred shadow of one line of text, drawn from a pre-blurred image: Qt 6.4 has no blur that
// draws on the software Quick backend. The item is the text's box with `spread` of room on every
// side for the blur: put it `spread` before the text (plus the shadow's offset), under it.
class TextShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(int spread READ spread NOTIFY radiusChanged FINAL)

public:
    explicit TextShadow(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    int spread() const;

    // The shadow of `text` in `font` and `color`, blurred by `radius` (points), with room for the
    // blur around the text's box; `ratio` device pixels a point.
    static QImage render(const QString& text, const QFont& font, const QColor& color, qreal radius, qreal ratio);

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void radiusChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void changed();

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    qreal m_radius = 0;
    QImage m_image;
};
