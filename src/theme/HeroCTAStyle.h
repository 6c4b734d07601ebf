#pragma once

#include "theme/TextStyle.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The look of call-to-action button labels: 44 high, title font at 13 semibold, tracked 0.78, upper
// case, 24 of padding left and right; the kind gives colours and shape. HeroCTALabel.qml draws it.
class HeroCTAStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Kind {
        // White on the full brand gradient in a capsule, with a sky glow.
        pro,
        // Text colour on a panel-coloured capsule with a card-border outline.
        ghost,
    };

    using QObject::QObject;

    static constexpr qreal height = 44;
    static constexpr qreal horizontalPadding = 24;

    static TextStyle look(Kind kind);
    // For QML: the kind by name ("pro", "ghost"); an unknown name gives the ghost look.
    Q_INVOKABLE static TextStyle lookNamed(const QString& kind);
};
