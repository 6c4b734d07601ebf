#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The tile view's geometry for the views, by the edge's raw value ("left", …): the layout frame,
// where the drawn tile lies in it and scales about, and where its title chip goes. The values come
// from DockTileView.
class DockTileGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal restWidth READ restWidth CONSTANT FINAL)
    Q_PROPERTY(qreal restHeight READ restHeight CONSTANT FINAL)
    Q_PROPERTY(qreal maximumWidth READ maximumWidth CONSTANT FINAL)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT FINAL)

public:
    using QObject::QObject;

    static qreal restWidth();
    static qreal restHeight();
    static qreal maximumWidth();
    static qreal cornerRadius();

    Q_INVOKABLE static QSizeF layoutFrame(const QString& edge);
    // As fractions of the drawn tile.
    Q_INVOKABLE static QPointF scaleAnchor(const QString& edge);
    Q_INVOKABLE static QPointF tileOrigin(const QString& edge);
    // The chip's top-left for a chip of that size on a tile magnified to `width`.
    Q_INVOKABLE static QPointF chipPosition(const QString& edge, qreal width, qreal chipWidth, qreal chipHeight);
};
