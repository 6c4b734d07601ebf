#include "theme/HeroCTAStyle.h"

#include "theme/VXJColor.h"
#include "theme/VXJGradient.h"
#include "theme/VXJTextStyles.h"

TextStyle HeroCTAStyle::look(Kind kind)
{
    TextStyle style;
    style.font = VXJTextStyles::titleFont(13, QFont::DemiBold, 0.78, true);
    style.horizontalPadding = horizontalPadding;
    style.fixedHeight = height;
    style.capsule = true;
    switch (kind) {
    case Kind::pro:
        style.color = Qt::white;
        style.gradient = VXJGradient::brandFull();
        style.glow = VXJColor::glowSkyS();
        style.glowRadius = 12;
        break;
    case Kind::ghost:
        style.color = VXJColor::text();
        style.fill = VXJColor::bgPanel();
        style.stroke = VXJColor::cardBorder();
        style.strokeWidth = 1;
        break;
    }
    return style;
}

TextStyle HeroCTAStyle::lookNamed(const QString& kind)
{
    return look(kind == QLatin1String("pro") ? Kind::pro : Kind::ghost);
}

#include "moc_HeroCTAStyle.cpp"
