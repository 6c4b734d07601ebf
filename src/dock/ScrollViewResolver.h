#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// An invisible item that reports the Flickable enclosing it (or null) whenever it enters or leaves
// a window, so a glide can be attached to it. It takes no input: clicks and the wheel pass.
class ScrollViewResolver : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ScrollViewResolver(QQuickItem* parent = nullptr);

    // The nearest Flickable among the item's ancestors, or null.
    static QQuickItem* enclosingFlickable(const QQuickItem* item);

signals:
    void resolved(QQuickItem* flickable);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
};
