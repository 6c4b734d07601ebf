#pragma once

#include <QPointer>
#include <QQuickItem>

#include <optional>

class QWindow;

// An invisible item that watches the pointer over its visible part without taking any input: it
// reads the moves its window receives, so clicks, the wheel and hover all still reach the items
// under and over it, whether or not the window is active. The visible part is the item's own
// rectangle, cut to the Flickable enclosing it.
class DockPointerItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit DockPointerItem(QQuickItem* parent = nullptr);
    ~DockPointerItem() override;

protected:
    virtual void pointerEntered(const QPointF& point) = 0;
    virtual void pointerMoved(const QPointF& point) = 0;
    virtual void pointerLeft() = 0;
    // The window changed; `flickable` encloses the item there, or is null.
    virtual void windowChanged(QQuickItem* flickable) { Q_UNUSED(flickable); }

    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWindow* window);
    void pointerAt(std::optional<QPointF> scenePoint);

    QPointer<QWindow> m_window;
    QPointer<QQuickItem> m_flickable;
    bool m_inside = false;
};
