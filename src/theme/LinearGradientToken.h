#pragma once

#include <QObject>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// A linear gradient: colours spread evenly from `start` to `end`, both unit points of the filled area
// (0,0 top left, 1,1 bottom right).
class LinearGradientToken
{
    Q_GADGET
    QML_VALUE_TYPE(linearGradientToken)
    Q_PROPERTY(QList<QColor> colors MEMBER colors FINAL)
    Q_PROPERTY(QPointF start MEMBER start FINAL)
    Q_PROPERTY(QPointF end MEMBER end FINAL)
    Q_PROPERTY(bool isEmpty READ isEmpty FINAL)

public:
    QList<QColor> colors;
    QPointF start;
    QPointF end;

    bool isEmpty() const { return colors.isEmpty(); }
    // The colour at `position` (0 at start, 1 at end), interpolated between the even stops, so that
    // a view can draw any token with a fixed number of stops.
    Q_INVOKABLE QColor colorAt(qreal position) const;

    bool operator==(const LinearGradientToken&) const = default;
};
