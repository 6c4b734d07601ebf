#pragma once

#include "theme/LinearGradientToken.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The four named gradients; static for C++, read-only properties of the QML singleton VXJGradient.
// `brand` runs diagonally, which only a Qt Quick Shapes gradient draws (see GradientFill.qml).
class VXJGradient : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(LinearGradientToken brand READ brand CONSTANT FINAL)
    Q_PROPERTY(LinearGradientToken brandFull READ brandFull CONSTANT FINAL)
    Q_PROPERTY(LinearGradientToken cardWash READ cardWash CONSTANT FINAL)
    Q_PROPERTY(LinearGradientToken cardSheen READ cardSheen CONSTANT FINAL)

public:
    using QObject::QObject;

    // sky to violet, top leading to bottom trailing corner.
    static const LinearGradientToken& brand();
    // sky, violet, pink, leading to trailing edge.
    static const LinearGradientToken& brandFull();
    // bgPanel to bgPanel2, top to bottom.
    static const LinearGradientToken& cardWash();
    // white at 0.06 to white at 0, top to bottom.
    static const LinearGradientToken& cardSheen();
};
