#pragma once

#include <QQuickImageProvider>

// Pre-blurred shadows and glows for every card and button: Qt 6.4 has no shadow effect that draws
// on the software Quick backend. Ids read "<corner radius>/<blur radius>/<AARRGGBB colour>" for a
// nine-patch: a rounded rectangle of that corner radius and colour, blurred, with spread(blur radius)
// pixels of room on every side and ninePatchBorder() pixels at each edge that a BorderImage keeps.
// A shape smaller than two borders takes an exact image: the same id followed by "/<width>/<height>"
// of the shape. "<nine-patch id>/part/<column>/<row>" is one of the nine-patch's nine parts (0 to 2
// from the top left): a corner, or a one-pixel strip of an edge or of the middle. SoftShadow.qml
// picks.
class ShadowImageProvider : public QQuickImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("tavroshadow");

    ShadowImageProvider();

    // The room a blur of `radius` needs around its shape.
    static int spread(qreal radius) { return qCeil(radius * 2); }
    // The edge of a nine-patch: the room outside the shape, the corner, and the blur's reach inside.
    static int ninePatchBorder(qreal cornerRadius, qreal radius) { return qCeil(cornerRadius) + 2 * spread(radius); }
    static QImage shadow(qreal cornerRadius, qreal blurRadius, const QColor& color);
    // The shadow of a shape of exactly `shapeSize`.
    static QImage shadow(qreal cornerRadius, qreal blurRadius, const QColor& color, const QSize& shapeSize);
    // One of the nine parts of the nine-patch; column and row run from 0 to 2.
    static QImage ninePatchPart(qreal cornerRadius, qreal blurRadius, const QColor& color, int column, int row);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
