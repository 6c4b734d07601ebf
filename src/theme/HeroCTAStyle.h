#pragma once

#include "theme/TextStyle.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The look of call-to-action button labels: 44 high, title font at 13 semibold, tracked 0.78, upper
// case, 24 of padding left and right; the kind gives colours and shape. HeroCTALabel.qml draws it;
// a symbol in the label takes the text's colour.
class HeroCTAStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Kind {
        // White on the brand gradient in a capsule, with a sky glow.
        primary,
        // White on the full brand gradient in a capsule, with a sky glow.
        pro,
        // Pink on a panel-coloured capsule with a faded pink outline.
        destructive,
        // Text colour on a panel-coloured capsule with a card-border outline.
        ghost,
        // As primary, without the glow.
        displayActive,
        // Text colour on a panel-coloured capsule with a violet outline and a violet glow.
        displayTarget,
    };
    Q_ENUM(Kind)

    using QObject::QObject;

    static constexpr qreal height = 44;
    static constexpr qreal horizontalPadding = 24;

    static TextStyle look(Kind kind);
    static QString name(Kind kind);
    static std::optional<Kind> kindNamed(const QString& name);
    // For QML: the kind by name ("primary", "pro", "destructive", "ghost", "displayActive",
    // "displayTarget"); an unknown name gives the ghost look.
    Q_INVOKABLE static TextStyle lookNamed(const QString& kind);
};
