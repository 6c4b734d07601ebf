/*
 * Turns a symbol name into an image by editing the text of a bundled SVG and rendering it.
 * requestImage parses the id and calls render for a plain colour, or renderFilled for the brand
 * gradient, which recolours what render drew in white. render finds the file through fileFor,
 * writes colour and stroke width into the markup, and paints filled symbols in two passes from the
 * shapes it picks out. A glow, when asked for, replaces the finished image with a blurred copy. An
 * unknown name or a malformed id gives a null image.
 */
#include "theme/SymbolImageProvider.h"

#include "platform/core/Log.h"
#include "theme/ImageBlur.h"
#include "theme/ShadowImageProvider.h"
#include "theme/VXJGradient.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

constexpr const char* logType = "SymbolImageProvider";

// Maps symbol names to file names without folder or extension. Names may share a file: "heart" and
// "heart.fill" both read heart.svg, and only the suffix that isFilled tests makes them differ. The
// table is built on the first call and constant afterwards, so threads can read it without a lock.
const QHash<QString, QString>& bundledFiles()
{
    static const QHash<QString, QString> files{
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("image")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("panel-top")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("film"), QStringLiteral("film")},
        {QStringLiteral("play.fill"), QStringLiteral("play")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("heart"), QStringLiteral("heart")},
        {QStringLiteral("heart.fill"), QStringLiteral("heart")},
        {QStringLiteral("text.badge.plus"), QStringLiteral("list-plus")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("list-check")},
        {QStringLiteral("display.2"), QStringLiteral("monitor")},
        {QStringLiteral("snowflake"), QStringLiteral("snowflake")},
        {QStringLiteral("rectangle.leadinghalf.inset.filled"), QStringLiteral("panel-left")},
        {QStringLiteral("rectangle.trailinghalf.inset.filled"), QStringLiteral("panel-right")},
        {QStringLiteral("rectangle.tophalf.inset.filled"), QStringLiteral("panel-top")},
        {QStringLiteral("rectangle.bottomhalf.inset.filled"), QStringLiteral("panel-bottom")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("speedometer"), QStringLiteral("gauge")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("stop.fill"), QStringLiteral("square")},
        {QStringLiteral("square.stack.3d.forward.dottedline"), QStringLiteral("square-stack")},
    };
    return files;
}

// A filled symbol ("….fill") paints its first shape, the outline, filled; the shapes inside it are
// cut out of the fill with their strokes, so they show what lies beneath.
bool isFilled(const QString& symbolName)
{
    // The match is on the exact ending: "circle.lefthalf.filled" does not pass and is drawn as
    // plain strokes.
    return symbolName.endsWith(QLatin1String(".fill"));
}

// The set's files hold one <svg> of self-closing shapes.
QList<QByteArray> shapesOf(const QByteArray& svg)
{
    // Only self-closing tags of these seven kinds match. They come in document order, which render
    // relies on when it takes the first one as the outline.
    static const QRegularExpression shape(QStringLiteral("<(circle|path|rect|line|polyline|polygon|ellipse)\\b[^>]*/>"));
    QList<QByteArray> shapes;
    const QString text = QString::fromUtf8(svg);
    for (auto match = shape.globalMatch(text); match.hasNext();)
        shapes.append(match.next().captured(0).toUtf8());
    return shapes;
}

// The same document holding only `shapes`, filled with `fill` when one is given.
QByteArray withShapes(const QByteArray& svg, const QList<QByteArray>& shapes, const QByteArray& fill = {})
{
    // Keeps everything up to the end of the opening svg tag, whose attributes the shapes inherit.
    // Searching from that tag on skips the closing bracket of an XML declaration or comment before
    // it.
    const qsizetype bodyStart = svg.indexOf('>', svg.indexOf("<svg")) + 1;
    QByteArray head = svg.left(bodyStart);
    // Only the root's fill is replaced; a shape with a fill of its own keeps it.
    if (!fill.isEmpty())
        head.replace("fill=\"none\"", "fill=\"" + fill + "\"");
    return head + shapes.join('\n') + "</svg>";
}

void paintSvg(QPainter& painter, const QByteArray& svg, const QSize& size)
{
    QSvgRenderer renderer(svg);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
}

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString SymbolImageProvider::fileFor(const QString& symbolName)
{
    // An unknown name yields an empty path, on which the open in render fails.
    const QString file = bundledFiles().value(symbolName);
    return file.isEmpty() ? QString() : QStringLiteral(":/tavro/symbols/%1.svg").arg(file);
}

QStringList SymbolImageProvider::symbolNames()
{
    return bundledFiles().keys();
}

QImage SymbolImageProvider::render(const QString& symbolName, const QColor& color, qreal strokeWidth, const QSize& size)
{
    QFile file(fileFor(symbolName));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warning(lcTheme(), logType, QStringLiteral("no symbol named %1").arg(symbolName));
        return {};
    }
    // The set draws with the current colour and a stroke width of 2 on a 24-unit grid.
    QByteArray svg = file.readAll();
    // The colour goes in without its alpha; opacity is applied while painting or, for filled
    // symbols, afterwards. Both replacements must come before shapesOf, which copies the shapes
    // out of the edited text.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // The width is in grid units and scales with the image: a width of 1.5 at 48 pixels paints
    // strokes 3 pixels wide.
    svg.replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + QByteArray::number(strokeWidth) + "\"");
    QImage image(size.isValid() && !size.isEmpty() ? size : QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QByteArray> shapes = shapesOf(svg);
    if (isFilled(symbolName) && !shapes.isEmpty()) {
        paintSvg(painter, withShapes(svg, shapes.mid(0, 1), color.name(QColor::HexRgb).toLatin1()), image.size());
        // DestinationOut erases what is already painted in proportion to the alpha of what is
        // drawn, so the colour of this second pass does not matter. withShapes gets no fill here,
        // which leaves the inner shapes to cut with their strokes and not their whole area.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        paintSvg(painter, withShapes(svg, shapes.mid(1)), image.size());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.end();
        // The whole symbol at the colour's opacity, cut-outs included.
        if (color.alphaF() < 1) {
            // Fading before the cut would weaken the eraser as well: at alpha 0.5 a stroke would
            // remove only half of the fill beneath it.
            QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fade(&faded);
            fade.setOpacity(color.alphaF());
            fade.drawImage(0, 0, image);
            fade.end();
            return faded;
        }
        return image;
    }
    painter.setOpacity(color.alphaF());
    paintSvg(painter, svg, image.size());
    painter.end();
    return image;
}

QImage SymbolImageProvider::renderFilled(const QString& symbolName, const LinearGradientToken& gradient,
                                         qreal strokeWidth, const QSize& size)
{
    // Opaque white makes the image a mask: SourceIn below keeps its alpha and swaps its colour for
    // the gradient's, so smooth edges and cut-outs survive.
    QImage image = render(symbolName, Qt::white, strokeWidth, size);
    if (image.isNull())
        return image;
    // The gradient's points are fractions of the image: an end of (1, 1) on an image of 24 by 48
    // lies at (24, 48).
    QLinearGradient fill(gradient.start.x() * image.width(), gradient.start.y() * image.height(),
                         gradient.end.x() * image.width(), gradient.end.y() * image.height());
    for (qreal position : {0.0, 0.5, 1.0})
        fill.setColorAt(position, gradient.colorAt(position));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), fill);
    return image;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    const bool brandFill = parts.value(1) == brandFillKey;
    const QColor color = brandFill ? QColor(Qt::white) : QColor(QLatin1Char('#') + parts.value(1));
    bool strokeOk = false;
    const qreal stroke = parts.value(2).toDouble(&strokeOk);
    // A missing or unreadable radius reads as 0, which means no glow.
    const qreal glowRadius = parts.value(3).toDouble();
    // A size that is absent, empty or over 1024 on a side falls back to 24 by 24.
    const QSize symbolSize = requestedSize.isValid() && !requestedSize.isEmpty() && requestedSize.width() <= 1024
                                 && requestedSize.height() <= 1024
                                 ? requestedSize
                                 : QSize(24, 24);
    QImage image;
    if (parts.size() >= 3 && color.isValid() && strokeOk && stroke > 0 && stroke <= 6) {
        image = brandFill ? renderFilled(parts.value(0), VXJGradient::brand(), stroke, symbolSize)
                          : render(parts.value(0), color, stroke, symbolSize);
        if (!image.isNull() && glowRadius > 0 && glowRadius <= 64) {
            // Radius 8 gives a pad of 16, so a 24-pixel symbol becomes a 56-pixel image. Without
            // the room the blur would be cut off at the symbol's box.
            const int pad = ShadowImageProvider::spread(glowRadius);
            QImage glow(symbolSize + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
            glow.fill(Qt::transparent);
            QPainter painter(&glow);
            painter.drawImage(pad, pad, image);
            painter.end();
            ImageBlur::gaussian(glow, glowRadius / 2);
            image = glow;
        }
    }
    // The reported size includes the glow's room, so it can exceed the requested size.
    if (size)
        *size = image.size();
    return image;
}
