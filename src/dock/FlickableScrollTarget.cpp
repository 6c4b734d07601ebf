/*
 * Reads and writes a Flickable's position by property name, one axis at a time. Callers count from
 * 0 at the leading padding, while contentX and contentY count from the Flickable's own origin;
 * start() is the offset between the two. Direct steps and animated jumps write the same property,
 * so setOrigin() has to reconcile them through m_jump.
 */
#include "dock/FlickableScrollTarget.h"

#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

FlickableScrollTarget::FlickableScrollTarget(QQuickItem* flickable)
    : m_flickable(flickable)
{
}

FlickableScrollTarget::~FlickableScrollTarget()
{
    // The animation is a child of the Flickable, so it would go on scrolling after this target is
    // gone. Stopping it also deletes it.
    if (m_jump)
        m_jump->stop();
}

bool FlickableScrollTarget::alive() const
{
    return !m_flickable.isNull();
}

QWindow* FlickableScrollTarget::window() const
{
    return m_flickable ? m_flickable->window() : nullptr;
}

bool FlickableScrollTarget::contains(const QPointF& windowPoint) const
{
    return m_flickable && m_flickable->contains(m_flickable->mapFromScene(windowPoint));
}

double FlickableScrollTarget::number(const char* property) const
{
    return m_flickable ? m_flickable->property(property).toDouble() : 0.0;
}

double FlickableScrollTarget::start(bool vertical) const
{
    // With originY 0 and topMargin 20 the start is -20, so a contentY of -20 is origin 0.
    return vertical ? number("originY") - number("topMargin") : number("originX") - number("leftMargin");
}

double FlickableScrollTarget::origin(bool vertical) const
{
    return number(vertical ? "contentY" : "contentX") - start(vertical);
}

double FlickableScrollTarget::extent(bool vertical) const
{
    return vertical ? number("topMargin") + number("contentHeight") + number("bottomMargin")
                    : number("leftMargin") + number("contentWidth") + number("rightMargin");
}

double FlickableScrollTarget::visibleLength(bool vertical) const
{
    return number(vertical ? "height" : "width");
}

void FlickableScrollTarget::setOrigin(bool vertical, double origin, bool animated)
{
    if (!m_flickable)
        return;
    const char* property = vertical ? "contentY" : "contentX";
    const double value = origin + start(vertical);
    if (!animated) {
        // A glide step during a paged jump carries the jump along instead of cutting it short.
        if (m_jump && m_jump->state() == QAbstractAnimation::Running) {
            // The running jump would overwrite the value written below on its next frame, so both
            // its ends move by the same step. A step of 10 turns a jump from 0 to 400 into 10 to
            // 410, or 10 to 405 if 405 is the last position.
            const double delta = value - m_flickable->property(property).toDouble();
            const double low = start(vertical);
            // Content shorter than the view leaves no room to scroll; the maximum keeps high from
            // falling below low, which std::clamp requires.
            const double high = low + std::max(extent(vertical) - visibleLength(vertical), 0.0);
            m_jump->setStartValue(m_jump->startValue().toDouble() + delta);
            m_jump->setEndValue(std::clamp(m_jump->endValue().toDouble() + delta, low, high));
        }
        m_flickable->setProperty(property, value);
        return;
    }
    // Two animations on one property would fight over it, so the new jump replaces the old and
    // starts from wherever that one had got to.
    if (m_jump)
        m_jump->stop();
    auto* jump = new QPropertyAnimation(m_flickable, property, m_flickable);
    jump->setDuration(jumpMs);
    jump->setEasingCurve(QEasingCurve::InOutQuad);
    jump->setStartValue(m_flickable->property(property));
    jump->setEndValue(value);
    m_jump = jump;
    jump->start(QAbstractAnimation::DeleteWhenStopped);
}
