#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class FontLookup;

// The two font families of every view: the body family DM Sans and the title family Figtree, each
// asked for by the PostScript name of the face for the weight; without that face the family with
// the weight; without the family the system font. Sizes are in device-independent pixels.
class VXJFont : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static QFont body(qreal size, QFont::Weight weight);
    static QFont title(qreal size, QFont::Weight weight);
    // The same over another font lookup.
    static QFont body(qreal size, QFont::Weight weight, const FontLookup& lookup);
    static QFont title(qreal size, QFont::Weight weight, const FontLookup& lookup);

    static QString bodyPostScriptName(QFont::Weight weight);
    static QString titlePostScriptName(QFont::Weight weight);
    static inline const QString bodyFamily = QStringLiteral("DM Sans");
    static inline const QString titleFamily = QStringLiteral("Figtree");

    // For QML: `weight` is a Font.Weight value.
    Q_INVOKABLE QFont bodyFont(qreal size, int weight) const { return body(size, QFont::Weight(weight)); }
    Q_INVOKABLE QFont titleFont(qreal size, int weight) const { return title(size, QFont::Weight(weight)); }
};
