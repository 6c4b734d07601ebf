#include "theme/SymbolImageProvider.h"

#include "platform/core/Log.h"
#include "theme/ImageBlur.h"
#include "theme/ShadowImageProvider.h"
#include "theme/VXJGradient.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr const char* logType = "SymbolImageProvider";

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
    };
    return files;
}

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString SymbolImageProvider::fileFor(const QString& symbolName)
{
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
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    svg.replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + QByteArray::number(strokeWidth) + "\"");
    QSvgRenderer renderer(svg);
    QImage image(size.isValid() && !size.isEmpty() ? size : QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
    painter.end();
    return image;
}

QImage SymbolImageProvider::renderFilled(const QString& symbolName, const LinearGradientToken& gradient,
                                         qreal strokeWidth, const QSize& size)
{
    QImage image = render(symbolName, Qt::white, strokeWidth, size);
    if (image.isNull())
        return image;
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
    const qreal glowRadius = parts.value(3).toDouble();
    const QSize symbolSize = requestedSize.isValid() && !requestedSize.isEmpty() && requestedSize.width() <= 1024
                                 && requestedSize.height() <= 1024
                                 ? requestedSize
                                 : QSize(24, 24);
    QImage image;
    if (parts.size() >= 3 && color.isValid() && strokeOk && stroke > 0 && stroke <= 6) {
        image = brandFill ? renderFilled(parts.value(0), VXJGradient::brand(), stroke, symbolSize)
                          : render(parts.value(0), color, stroke, symbolSize);
        if (!image.isNull() && glowRadius > 0 && glowRadius <= 64) {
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
    if (size)
        *size = image.size();
    return image;
}
