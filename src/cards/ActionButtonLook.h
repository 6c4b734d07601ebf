#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How one round button of the loop card's action row looks: its symbol, drawn at `pointSize` in
// `color`, the outline of its circle and its tooltip. Plain value; the row model computes it.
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

public:
    QString symbol;
    int pointSize = 14;
    QColor color;
    QColor outlineColor;
    qreal outlineWidth = 1;
    QString tooltip;

    bool operator==(const ActionButtonLook&) const = default;
};

Q_DECLARE_METATYPE(ActionButtonLook)
