/*
 * Maps a weight to the PostScript name of a face and lets resolve try three sources in turn: that
 * exact face, the family, the system font. The overloads without a lookup use the shared
 * FontRegistry; the others let a caller supply its own, and both end in resolve.
 */
#include "theme/VXJFont.h"

#include "theme/FontRegistry.h"

#include <QFontDatabase>

namespace {

QFont resolve(const QString& postScriptName, const QString& family, qreal size, QFont::Weight weight,
              const FontLookup& lookup)
{
    QFont font;
    if (const std::optional<QFont> face = lookup.face(postScriptName)) {
        font = *face; // the face carries its weight
    } else if (lookup.hasFamily(family)) {
        font = QFont(family);
        font.setWeight(weight);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(weight);
    }
    // Pixel sizes are whole and must be above zero: 12.6 becomes 13, and 0.3 rounds to 0 and is
    // raised to 1.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

} // namespace

QString VXJFont::bodyPostScriptName(QFont::Weight weight)
{
    switch (weight) {
    case QFont::Medium:
        return QStringLiteral("DMSans-Medium");
    case QFont::DemiBold:
        return QStringLiteral("DMSans-SemiBold");
    case QFont::Bold:
        return QStringLiteral("DMSans-Bold");
    // Lighter and heavier weights, such as Light or Black, also get the regular face here, unlike
    // in titlePostScriptName.
    default:
        return QStringLiteral("DMSans-Regular");
    }
}

QString VXJFont::titlePostScriptName(QFont::Weight weight)
{
    switch (weight) {
    // The three lightest weights share the light face, so VXJTextStyles::wordmark, which asks for
    // Thin, gets Figtree-Light.
    case QFont::Thin:
    case QFont::ExtraLight:
    case QFont::Light:
        return QStringLiteral("Figtree-Light");
    case QFont::Medium:
        return QStringLiteral("Figtree-Medium");
    case QFont::DemiBold:
        return QStringLiteral("Figtree-SemiBold");
    case QFont::Bold:
        return QStringLiteral("Figtree-Bold");
    case QFont::ExtraBold:
        return QStringLiteral("Figtree-ExtraBold");
    case QFont::Black:
        return QStringLiteral("Figtree-Black");
    default:
        return QStringLiteral("Figtree-Regular");
    }
}

QFont VXJFont::body(qreal size, QFont::Weight weight)
{
    return body(size, weight, FontRegistry::shared());
}

QFont VXJFont::title(qreal size, QFont::Weight weight)
{
    return title(size, weight, FontRegistry::shared());
}

QFont VXJFont::body(qreal size, QFont::Weight weight, const FontLookup& lookup)
{
    return resolve(bodyPostScriptName(weight), bodyFamily, size, weight, lookup);
}

QFont VXJFont::title(qreal size, QFont::Weight weight, const FontLookup& lookup)
{
    return resolve(titlePostScriptName(weight), titleFamily, size, weight, lookup);
}

#include "moc_VXJFont.cpp"
