#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Marks an item as a part of what its window draws, for desktops without a compositing manager,
// where a window shaped to its content (a ContentShapeHost: a DockPanel shaped to its content, the
// settings window) shows only such parts:
//     PanelShape.part: true
//     PanelShape.radius: 12
// The item's whole rectangle, with corners of `radius`, counts as drawn while it is visible. In
// other windows the marks do nothing. `partsOnly` tells any item whether its window shows only
// such parts now, so that a view can put what has no fill of its own on one:
//     Rectangle { visible: PanelShape.partsOnly; PanelShape.part: true }
class PanelShape : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PanelShape is only available as attached properties")
    QML_ATTACHED(PanelShape)
    Q_PROPERTY(bool part READ isPart WRITE setPart NOTIFY partChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(bool partsOnly READ partsOnly NOTIFY partsOnlyChanged FINAL)

public:
    explicit PanelShape(QObject* parent = nullptr);
    ~PanelShape() override;

    static PanelShape* qmlAttachedProperties(QObject* object);

    bool isPart() const { return m_part; }
    void setPart(bool part);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool partsOnly() const { return m_partsOnly; }

signals:
    void partChanged();
    void radiusChanged();
    void partsOnlyChanged();

private:
    // Registers the item with the window it is in now, and leaves the one it was in.
    void follow();
    void updatePartsOnly();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    bool m_part = false;
    qreal m_radius = 0;
    bool m_partsOnly = false;
    // Whether the window's host holds the item as a part.
    bool m_registered = false;
};
