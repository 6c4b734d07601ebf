#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Places a control's tool tip clear of the control and of what it keeps open (ToolTipPlacement),
// on the control's screen and inside its window, where the tip is drawn:
//     ToolTip { x: spot.position.x; y: spot.position.y; onAboutToShow: spot.refresh() }
//     ToolTipSpot { id: spot; anchor: button; keepClear: popover; tipSize: ... }
// `position` is in the anchor's coordinates, as a tool tip's x and y are. It follows the tip's size
// and the kept-clear item as it appears, hides, moves or resizes.
class ToolTipSpot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* anchor READ anchor WRITE setAnchor NOTIFY anchorChanged FINAL)
    // Counts while it is visible; null when the control keeps nothing open.
    Q_PROPERTY(QQuickItem* keepClear READ keepClear WRITE setKeepClear NOTIFY keepClearChanged FINAL)
    Q_PROPERTY(QSizeF tipSize READ tipSize WRITE setTipSize NOTIFY tipSizeChanged FINAL)
    // Beside the kept-clear area before above or below it: for a control in a row of a list.
    Q_PROPERTY(bool besideFirst READ besideFirst WRITE setBesideFirst NOTIFY besideFirstChanged FINAL)
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged FINAL)

public:
    // What a tool tip keeps from its window's edges (Qt's tool tips keep 6).
    static constexpr qreal windowMargin = 6;

    explicit ToolTipSpot(QObject* parent = nullptr);

    QQuickItem* anchor() const { return m_anchor; }
    void setAnchor(QQuickItem* anchor);
    QQuickItem* keepClear() const { return m_keepClear; }
    void setKeepClear(QQuickItem* item);
    QSizeF tipSize() const { return m_tipSize; }
    void setTipSize(const QSizeF& size);
    bool besideFirst() const { return m_besideFirst; }
    void setBesideFirst(bool beside);
    QPointF position() const { return m_position; }

    // Places the tip again now, from where the items are.
    Q_INVOKABLE void refresh();

signals:
    void anchorChanged();
    void keepClearChanged();
    void tipSizeChanged();
    void besideFirstChanged();
    void positionChanged();

private:
    // Once the items have settled: a popover's loader moves only after its item has resized.
    void refreshSoon();
    // Follows the geometry of what places the two items against each other.
    void followItems();
    void follow(QQuickItem* item);

    QPointer<QQuickItem> m_anchor;
    QPointer<QQuickItem> m_keepClear;
    QSizeF m_tipSize;
    bool m_besideFirst = false;
    QPointF m_position;
    QTimer m_settle;
    QList<QMetaObject::Connection> m_following;
};
