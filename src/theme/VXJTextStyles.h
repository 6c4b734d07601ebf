#pragma once

#include "theme/TextStyle.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The seven text styles. The QML components of the same names (VXJH2 { text: "…" }) draw them.
class VXJTextStyles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Title family, thin weight (the light face), tracked half its size.
    Q_INVOKABLE static TextStyle wordmark(qreal size);
    Q_INVOKABLE static TextStyle eyebrow();
    Q_INVOKABLE static TextStyle h2();
    Q_INVOKABLE static TextStyle h2Card();
    // A button label on a glass capsule; keeps the caller's letter case.
    Q_INVOKABLE static TextStyle cta();
    // A full-width button label of `height` on the brand gradient, clipped to a capsule, with a glow.
    Q_INVOKABLE static TextStyle buttonPrimary(qreal height);
    Q_INVOKABLE static TextStyle badge(const QColor& fill);

    // A title-family font with the tracking and, when asked, upper-case letters.
    static QFont titleFont(qreal size, QFont::Weight weight, qreal tracking, bool upperCase);
    // For QML: `weight` is a Font.Weight value.
    Q_INVOKABLE static QFont trackedTitleFont(qreal size, int weight, qreal tracking, bool upperCase)
    {
        return titleFont(size, QFont::Weight(weight), tracking, upperCase);
    }
};
