#pragma once

#include "dock/GlideScrollTarget.h"

#include <QPointer>

class QPropertyAnimation;
class QQuickItem;

// A QML Flickable as a glide's target, through its content properties. Its margins belong to the
// content: the origin is the content position less the content's own origin and its leading
// margin, so the glide reaches the padding at both ends. Holds the Flickable weakly.
class FlickableScrollTarget final : public GlideScrollTarget
{
public:
    static constexpr int jumpMs = 250;

    explicit FlickableScrollTarget(QQuickItem* flickable);
    ~FlickableScrollTarget() override;

    QQuickItem* flickable() const { return m_flickable; }

    bool alive() const override;
    QWindow* window() const override;
    bool contains(const QPointF& windowPoint) const override;
    double origin(bool vertical) const override;
    double extent(bool vertical) const override;
    double visibleLength(bool vertical) const override;
    void setOrigin(bool vertical, double origin, bool animated) override;

private:
    double number(const char* property) const;
    // Where the padded content starts, in content coordinates.
    double start(bool vertical) const;

    QPointer<QQuickItem> m_flickable;
    QPointer<QPropertyAnimation> m_jump;
};
