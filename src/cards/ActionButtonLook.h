#pragma once

#include "theme/VXJColor.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How one round button of the loop card's action row looks: its symbol, drawn at `pointSize` in
// `color`, the fill and outline of its circle and its tooltip. Plain value; the card's models
// compute it.
struct ActionButtonLook
{
    Q_GADGET
    QML_VALUE_TYPE(actionButtonLook)
    Q_PROPERTY(QString symbol MEMBER symbol FINAL)
    Q_PROPERTY(int pointSize MEMBER pointSize FINAL)
    Q_PROPERTY(QColor color MEMBER color FINAL)
    Q_PROPERTY(QColor outlineColor MEMBER outlineColor FINAL)
    Q_PROPERTY(qreal outlineWidth MEMBER outlineWidth FINAL)
    Q_PROPERTY(QString tooltip MEMBER tooltip FINAL)
    Q_PROPERTY(QColor fillColor MEMBER fillColor FINAL)

public:
    QString symbol;
    int pointSize = 14;
    QColor color;
    QColor outlineColor;
    qreal outlineWidth = 1;
    QString tooltip;
    QColor fillColor = VXJColor::bgPanel();

    // The trash button of the imported-video and saved-version cards.
    static ActionButtonLook trash(const QString& tooltip)
    {
        return {QStringLiteral("trash"), 13, VXJColor::text(), VXJColor::lineHi(), 1, tooltip, VXJColor::bgGlassHi()};
    }

    bool operator==(const ActionButtonLook&) const = default;
};

Q_DECLARE_METATYPE(ActionButtonLook)
