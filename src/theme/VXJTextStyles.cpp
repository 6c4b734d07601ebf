/*
 * Composes the text styles: titleFont makes a tracked title-family font, plain pairs it with a
 * colour, and the styles that need a box add padding, fill, border or glow to that. Fields a style
 * does not set keep TextStyle's defaults.
 */
#include "theme/VXJTextStyles.h"

#include "theme/VXJColor.h"
#include "theme/VXJFont.h"
#include "theme/VXJGradient.h"

namespace {

TextStyle plain(const QFont& font, const QColor& color)
{
    TextStyle style;
    style.font = font;
    style.color = color;
    return style;
}

} // namespace

QFont VXJTextStyles::titleFont(qreal size, QFont::Weight weight, qreal tracking, bool upperCase)
{
    QFont font = VXJFont::title(size, weight);
    // Absolute spacing is in pixels and does not grow with the size, so each style passes a value
    // worked out for its own size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setCapitalization(upperCase ? QFont::AllUppercase : QFont::MixedCase);
    return font;
}

TextStyle VXJTextStyles::wordmark(qreal size)
{
    // At size 20 the letters stand 10 pixels further apart.
    return plain(titleFont(size, QFont::Thin, size * 0.5, true), VXJColor::text());
}

TextStyle VXJTextStyles::eyebrow()
{
    return plain(titleFont(11, QFont::Bold, 1.54, true), VXJColor::muted3());
}

TextStyle VXJTextStyles::h2()
{
    // The tracking is 0.08 of the size, as in h2Card: 22 gives 1.76 and 18 gives 1.44.
    return plain(titleFont(22, QFont::Medium, 1.76, true), VXJColor::textStrong());
}

TextStyle VXJTextStyles::h2Card()
{
    return plain(titleFont(18, QFont::Medium, 1.44, true), VXJColor::textStrong());
}

TextStyle VXJTextStyles::cta()
{
    // Tracking is 0.04 of the size: 12 gives 0.48.
    TextStyle style = plain(titleFont(12, QFont::DemiBold, 0.48, false), VXJColor::text());
    style.horizontalPadding = 18;
    style.verticalPadding = 8;
    style.capsule = true;
    style.fill = VXJColor::bgGlass();
    style.stroke = VXJColor::cardBorder();
    style.strokeWidth = 1;
    return style;
}

TextStyle VXJTextStyles::buttonPrimary(qreal height)
{
    TextStyle style = plain(titleFont(13, QFont::DemiBold, 0.78, true), Qt::white);
    style.fillsWidth = true;
    style.fixedHeight = height;
    style.capsule = true;
    style.gradient = VXJGradient::brand();
    style.glow = VXJColor::glowSkyS();
    style.glowRadius = 12;
    return style;
}

TextStyle VXJTextStyles::badge(const QColor& fill)
{
    TextStyle style = plain(titleFont(10, QFont::Bold, 1, true), Qt::white);
    style.horizontalPadding = 8;
    style.verticalPadding = 3;
    style.cornerRadius = 4;
    style.fill = fill;
    return style;
}

#include "moc_VXJTextStyles.cpp"
