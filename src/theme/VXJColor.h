/*
 * Offers one palette to C++ through static getters and to QML through properties that read the
 * same getters, so a colour has a single definition. CONSTANT promises QML that a value does not
 * change while the program runs, so there is no notify signal. A new colour needs a property, a
 * getter and a TAVRO_COLOR line.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The named colours of every view. Constants made once on first use; the getters are static for C++
// and the same names are read-only properties of the QML singleton VXJColor.
class VXJColor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT FINAL)
    Q_PROPERTY(QColor bgDeep READ bgDeep CONSTANT FINAL)
    Q_PROPERTY(QColor bgPanel READ bgPanel CONSTANT FINAL)
    Q_PROPERTY(QColor bgPanel2 READ bgPanel2 CONSTANT FINAL)
    Q_PROPERTY(QColor bgGlass READ bgGlass CONSTANT FINAL)
    Q_PROPERTY(QColor bgGlassHi READ bgGlassHi CONSTANT FINAL)
    Q_PROPERTY(QColor bgChip READ bgChip CONSTANT FINAL)
    Q_PROPERTY(QColor bgChipHi READ bgChipHi CONSTANT FINAL)
    Q_PROPERTY(QColor text READ text CONSTANT FINAL)
    Q_PROPERTY(QColor textStrong READ textStrong CONSTANT FINAL)
    Q_PROPERTY(QColor muted READ muted CONSTANT FINAL)
    Q_PROPERTY(QColor muted2 READ muted2 CONSTANT FINAL)
    Q_PROPERTY(QColor muted3 READ muted3 CONSTANT FINAL)
    Q_PROPERTY(QColor faint READ faint CONSTANT FINAL)
    Q_PROPERTY(QColor line READ line CONSTANT FINAL)
    Q_PROPERTY(QColor lineHi READ lineHi CONSTANT FINAL)
    Q_PROPERTY(QColor lineSoft READ lineSoft CONSTANT FINAL)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT FINAL)
    Q_PROPERTY(QColor sky READ sky CONSTANT FINAL)
    Q_PROPERTY(QColor violet READ violet CONSTANT FINAL)
    Q_PROPERTY(QColor pink READ pink CONSTANT FINAL)
    Q_PROPERTY(QColor glowSky READ glowSky CONSTANT FINAL)
    Q_PROPERTY(QColor glowSkyS READ glowSkyS CONSTANT FINAL)
    Q_PROPERTY(QColor glowViolet READ glowViolet CONSTANT FINAL)

public:
    using QObject::QObject;

    static const QColor& bg();
    static const QColor& bgDeep();
    // VXJGradient::cardWash runs from this to bgPanel2: one tint, at opacity 0.74 and then 0.62.
    static const QColor& bgPanel();
    static const QColor& bgPanel2();
    static const QColor& bgGlass();
    static const QColor& bgGlassHi();
    static const QColor& bgChip();
    static const QColor& bgChipHi();
    static const QColor& text();
    static const QColor& textStrong();
    static const QColor& muted();
    static const QColor& muted2();
    static const QColor& muted3();
    static const QColor& faint();
    static const QColor& line();
    // Has the value of faint, white at 0.18, but is defined apart, so either can change alone.
    static const QColor& lineHi();
    static const QColor& lineSoft();
    static const QColor& cardBorder();
    static const QColor& sky();
    static const QColor& violet();
    static const QColor& pink();
    // Repeats sky's red, green and blue at opacity 0.55; a change to sky has to be made here and
    // in glowSkyS too.
    static const QColor& glowSky();
    static const QColor& glowSkyS();
    // Has its own base (168, 85, 247), not violet's (167, 139, 250).
    static const QColor& glowViolet();
};
