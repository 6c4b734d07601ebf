/*
 * Keeps an item's entry in its window's shape host in step with the attached properties. Property
 * setters and window changes all lead to follow(), which moves the registration and then refreshes
 * partsOnly.
 */
#include "theme/PanelShape.h"

#include "platform/window/ContentShapeHost.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Null for a null window as well as for one that is no shape host, so callers need a single check.
ContentShapeHost* hostOf(QQuickWindow* window)
{
    return dynamic_cast<ContentShapeHost*>(window);
}

} // namespace

PanelShape::PanelShape(QObject* parent)
    : QObject(parent)
    , m_item(qobject_cast<QQuickItem*>(parent))
{
    // A parent that is no QQuickItem leaves m_item null, and nothing is registered. follow() runs
    // at once because the item may already be in a window.
    if (m_item) {
        connect(m_item, &QQuickItem::windowChanged, this, &PanelShape::follow);
        follow();
    }
}

PanelShape::~PanelShape()
{
    if (ContentShapeHost* host = hostOf(m_window); host && m_item && m_registered)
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
    // Updates the host before the signal, so handlers see the new registration.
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
    QQuickWindow* window = m_item ? m_item->window() : nullptr;
    if (m_window != window) {
        // The old window must lose the part and its connection before m_window changes, since both
        // are reached through it.
        if (m_window) {
            if (ContentShapeHost* host = hostOf(m_window); host && m_item && m_registered)
                host->removeShapePart(m_item);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_registered = false;
        m_window = window;
        // A window asks whether a compositing manager draws it as it shows.
        if (m_window)
            connect(m_window, &QWindow::visibleChanged, this, &PanelShape::updatePartsOnly);
    }
    if (ContentShapeHost* host = hostOf(m_window); host && m_item) {
        // Runs even when already registered, which is how a changed radius reaches the host.
        if (m_part)
            host->addShapePart(m_item, m_radius);
        else if (m_registered)
            host->removeShapePart(m_item);
    }
    m_registered = m_part && hostOf(m_window) && m_item;
    updatePartsOnly();
}

void PanelShape::updatePartsOnly()
{
    const ContentShapeHost* host = hostOf(m_window);
    const bool partsOnly = host && host->drawsPartsOnly();
    if (partsOnly == m_partsOnly)
        return;
    m_partsOnly = partsOnly;
    emit partsOnlyChanged();
}
