/*
 * Builds a TextStyle for each button kind from shared measurements plus one of two capsule
 * recipes, gradient or outlined. QML passes a kind as text, which is looked up in the same table
 * that name() reads, so both directions agree.
 */
#include "theme/HeroCTAStyle.h"

#include "theme/VXJColor.h"
#include "theme/VXJGradient.h"
#include "theme/VXJTextStyles.h"

#include <array>
#include <utility>

namespace {

using Kind = HeroCTAStyle::Kind;

// A new kind needs a row here and a larger array size; without a row, name() gives an empty string
// and lookNamed() falls back to ghost.
constexpr std::array<std::pair<Kind, const char*>, 6> kindNames{{
    {Kind::primary, "primary"},
    {Kind::pro, "pro"},
    {Kind::destructive, "destructive"},
    {Kind::ghost, "ghost"},
    {Kind::displayActive, "displayActive"},
    {Kind::displayTarget, "displayTarget"},
}};

// Leaves fill and stroke as TextStyle sets them; glow is touched only on request.
void gradientCapsule(TextStyle& style, const LinearGradientToken& gradient, bool glows)
{
    style.color = Qt::white;
    style.gradient = gradient;
    if (glows) {
        style.glow = VXJColor::glowSkyS();
        style.glowRadius = 12;
    }
}

void outlinedCapsule(TextStyle& style, const QColor& color, const QColor& stroke, qreal strokeWidth)
{
    style.color = color;
    style.fill = VXJColor::bgPanel();
    style.stroke = stroke;
    style.strokeWidth = strokeWidth;
}

} // namespace

TextStyle HeroCTAStyle::look(Kind kind)
{
    TextStyle style;
    style.font = VXJTextStyles::titleFont(13, QFont::DemiBold, 0.78, true);
    style.horizontalPadding = horizontalPadding;
    style.fixedHeight = height;
    style.capsule = true;
    // Has no default case, so compilers that check enum switches can point out a kind without a
    // look.
    switch (kind) {
    case Kind::primary:
        gradientCapsule(style, VXJGradient::brand(), true);
        break;
    case Kind::pro:
        gradientCapsule(style, VXJGradient::brandFull(), true);
        break;
    case Kind::displayActive:
        gradientCapsule(style, VXJGradient::brand(), false);
        break;
    case Kind::destructive: {
        QColor faded = VXJColor::pink();
        // Fades a copy, so the label keeps the full pink while its outline has 0.55 alpha.
        faded.setAlphaF(0.55f);
        outlinedCapsule(style, VXJColor::pink(), faded, 1);
        break;
    }
    case Kind::ghost:
        outlinedCapsule(style, VXJColor::text(), VXJColor::cardBorder(), 1);
        break;
    case Kind::displayTarget:
        outlinedCapsule(style, VXJColor::text(), VXJColor::violet(), 1.5);
        // The outlined recipe sets no glow, so this kind adds its own.
        style.glow = VXJColor::glowViolet();
        style.glowRadius = 9;
        break;
    }
    return style;
}

QString HeroCTAStyle::name(Kind kind)
{
    for (const auto& [each, text] : kindNames) {
        if (each == kind)
            return QString::fromLatin1(text);
    }
    return {};
}

// The comparison is case-sensitive: "Primary" matches no row and gives no kind.
std::optional<HeroCTAStyle::Kind> HeroCTAStyle::kindNamed(const QString& name)
{
    for (const auto& [kind, text] : kindNames) {
        if (name == QLatin1String(text))
            return kind;
    }
    return std::nullopt;
}

TextStyle HeroCTAStyle::lookNamed(const QString& kind)
{
    return look(kindNamed(kind).value_or(Kind::ghost));
}

#include "moc_HeroCTAStyle.cpp"
