#include "theme/PanelShape.h"

#include "platform/window/ContentShapeHost.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

ContentShapeHost* hostOf(QQuickWindow* window)
{
    return dynamic_cast<ContentShapeHost*>(window);
}

} // namespace

PanelShape::PanelShape(QObject* parent)
    : QObject(parent)
    , m_item(qobject_cast<QQuickItem*>(parent))
{
    if (m_item)
        connect(m_item, &QQuickItem::windowChanged, this, &PanelShape::follow);
}

PanelShape::~PanelShape()
{
    if (ContentShapeHost* host = hostOf(m_window); host && m_item)
        host->removeShapePart(m_item);
}

PanelShape* PanelShape::qmlAttachedProperties(QObject* object)
{
    return new PanelShape(object);
}

void PanelShape::setPart(bool part)
{
    if (m_part == part)
        return;
    m_part = part;
    follow();
    emit partChanged();
}

void PanelShape::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    follow();
    emit radiusChanged();
}

void PanelShape::follow()
{
    QQuickWindow* window = m_item && m_part ? m_item->window() : nullptr;
    if (m_window != window) {
        if (ContentShapeHost* host = hostOf(m_window); host && m_item)
            host->removeShapePart(m_item);
        m_window = window;
    }
    if (ContentShapeHost* host = hostOf(m_window))
        host->addShapePart(m_item, m_radius);
}
