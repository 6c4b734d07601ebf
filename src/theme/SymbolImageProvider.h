#pragma once

#include <QQuickImageProvider>

class LinearGradientToken;

// Symbols by name ("exclamationmark.triangle", "bell", "xmark", …), drawn from the bundled SVG icon
// set in one colour, or filled with the brand gradient when the colour reads "brand".
// Ids read "<name>/<AARRGGBB colour>/<stroke width>[/<glow radius>]"; with a
// glow radius the image is the blurred symbol with spread(radius) pixels of room on every side.
// The requested size is the symbol's own size.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("tavrosymbol");

    SymbolImageProvider();

    // The bundled file for a symbol name; empty for a name the set does not have.
    static QString fileFor(const QString& symbolName);
    static QStringList symbolNames();
    static inline const QString brandFillKey = QStringLiteral("brand");

    static QImage render(const QString& symbolName, const QColor& color, qreal strokeWidth, const QSize& size);
    // The symbol's strokes filled with `gradient` across the image.
    static QImage renderFilled(const QString& symbolName, const LinearGradientToken& gradient, qreal strokeWidth,
                               const QSize& size);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
