#pragma once

#include "theme/LinearGradientToken.h"

#include <QObject>
#include <QColor>
#include <QFont>
#include <QtQml/qqmlregistration.h>

// Everything a styled label draws: its font (with letter tracking and letter case), its colour and
// the shape around it. StyledLabel.qml draws a style; the text styles and button looks make them.
class TextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QFont font MEMBER font FINAL)
    Q_PROPERTY(QColor color MEMBER color FINAL)
    Q_PROPERTY(qreal horizontalPadding MEMBER horizontalPadding FINAL)
    Q_PROPERTY(qreal verticalPadding MEMBER verticalPadding FINAL)
    Q_PROPERTY(qreal fixedHeight MEMBER fixedHeight FINAL)
    Q_PROPERTY(bool fillsWidth MEMBER fillsWidth FINAL)
    Q_PROPERTY(bool capsule MEMBER capsule FINAL)
    Q_PROPERTY(qreal cornerRadius MEMBER cornerRadius FINAL)
    Q_PROPERTY(QColor fill MEMBER fill FINAL)
    Q_PROPERTY(LinearGradientToken gradient MEMBER gradient FINAL)
    Q_PROPERTY(QColor stroke MEMBER stroke FINAL)
    Q_PROPERTY(qreal strokeWidth MEMBER strokeWidth FINAL)
    Q_PROPERTY(QColor glow MEMBER glow FINAL)
    Q_PROPERTY(qreal glowRadius MEMBER glowRadius FINAL)
    Q_PROPERTY(bool hasShape READ hasShape FINAL)

public:
    QFont font;
    QColor color;
    qreal horizontalPadding = 0;
    qreal verticalPadding = 0;
    // 0: the height follows the text and its padding.
    qreal fixedHeight = 0;
    // Takes all the width offered.
    bool fillsWidth = false;
    // Shape: a capsule, else a rounded rectangle of cornerRadius.
    bool capsule = false;
    qreal cornerRadius = 0;
    // Fill: the gradient when it has colours, else this colour (transparent: none).
    QColor fill = Qt::transparent;
    LinearGradientToken gradient;
    // Outline centred on the shape's edge; none when strokeWidth is 0.
    QColor stroke = Qt::transparent;
    qreal strokeWidth = 0;
    // Shadow without offset; none when glowRadius is 0.
    QColor glow = Qt::transparent;
    qreal glowRadius = 0;

    bool hasShape() const
    {
        return fill.alpha() > 0 || !gradient.isEmpty() || strokeWidth > 0 || horizontalPadding > 0 || verticalPadding > 0
               || fixedHeight > 0;
    }
    bool upperCase() const { return font.capitalization() == QFont::AllUppercase; }
    qreal tracking() const { return font.letterSpacing(); }

    bool operator==(const TextStyle&) const = default;
};
