/*
 * Walks up an item's parents, matching by class name since Qt keeps the Flickable's class private,
 * and emits the result on each change of window.
 */
#include "dock/ScrollViewResolver.h"

ScrollViewResolver::ScrollViewResolver(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QQuickItem* ScrollViewResolver::enclosingFlickable(const QQuickItem* item)
{
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return up;
    }
    return nullptr;
}

void ScrollViewResolver::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // Leaving a window brings a null window here, so listeners receive null and can let go.
    if (change == ItemSceneChange)
        emit resolved(value.window ? enclosingFlickable(this) : nullptr);
}

#include "moc_ScrollViewResolver.cpp"
