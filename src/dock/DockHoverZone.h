#pragma once

#include "dock/DockPointerItem.h"

#include <QtQml/qqmlregistration.h>

// Reports the pointer entering (true) and leaving (false) its visible part. It takes no input.
class DockHoverZone : public DockPointerItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    using DockPointerItem::DockPointerItem;

signals:
    void change(bool inside);

protected:
    void pointerEntered(const QPointF&) override { emit change(true); }
    void pointerMoved(const QPointF&) override {}
    void pointerLeft() override { emit change(false); }
};
