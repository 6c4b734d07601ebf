#pragma once

#include "dock/GlideScrollTarget.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickItem;
class QWheelEvent;
class QWindow;

// A smooth, momentum-like scroll of one view along one axis. Mouse-wheel notches over the view
// become velocity impulses (the view never scrolls by them itself), a held glide eases toward a
// steady speed, and paged jumps animate. A 120 Hz tick eases the velocity toward the target and
// moves the view by the velocity's share of the tick; the timer runs only while moving. Ticks are
// counted on a monotonic clock, so a late timer catches up. Touchpad events with scroll phases
// are left to the view. Main thread only.
class GlideScrollEngine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical NOTIFY verticalChanged FINAL)
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged FINAL)
    Q_PROPERTY(qreal velocity READ velocity NOTIFY velocityChanged FINAL)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged FINAL)

public:
    using Clock = std::function<double()>;

    static constexpr int ticksPerSecond = 120;
    static constexpr int timerIntervalMs = 8;
    // A stalled timer catches up at most this many ticks, then starts over from now.
    static constexpr int maxCatchUpTicks = 12;
    static constexpr double holdSpeed = 850;
    static constexpr double preciseImpulse = 14;
    static constexpr double lineImpulse = 125;
    static constexpr double speedCap = 2600;
    static constexpr double reversalDamping = 0.3;
    static constexpr double impulseShare = 0.6;
    static constexpr double wheelIdleSeconds = 0.12;
    static constexpr double idleDecay = 0.85;
    static constexpr double smallestTarget = 5;
    static constexpr double heldEase = 0.02;
    static constexpr double speedUpEase = 0.16;
    static constexpr double slowDownEase = 0.05;
    static constexpr double stopSpeed = 2;

    explicit GlideScrollEngine(QObject* parent = nullptr);
    ~GlideScrollEngine() override;

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    // The view to drive: a QML Flickable.
    QQuickItem* flickable() const;
    void setFlickable(QQuickItem* flickable);
    void setTarget(std::unique_ptr<GlideScrollTarget> target);
    // Seconds on a monotonic clock; the steady clock unless replaced.
    void setClock(Clock clock);

    double velocity() const { return m_velocity; }
    double target() const { return m_target; }
    bool held() const { return m_held; }
    bool isRunning() const { return m_timer.isActive(); }

    // Takes the wheel over the target's window, once.
    Q_INVOKABLE void installWheelSmoother();
    Q_INVOKABLE void startGlide(int direction);
    Q_INVOKABLE void endGlide();
    Q_INVOKABLE void halt();
    // A jump along the axis, kept inside the content; the glide state is left alone.
    Q_INVOKABLE void scrollBy(qreal delta, bool animated);
    // Runs the ticks the clock says are due; the timer calls it.
    void runDueTicks();

signals:
    void verticalChanged();
    void flickableChanged();
    void velocityChanged();
    void runningChanged();
    // After the velocity of a tick is known, before the view moves.
    void ticked();
    // The glide came to rest: stopped by itself or halted.
    void stopped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool wheel(QWindow* window, const QWheelEvent& event);
    void ensureTimer();
    void stopTimer();
    void tick(double now);
    void setVelocity(double velocity);
    bool targetLive() const;

    std::unique_ptr<GlideScrollTarget> m_scrollTarget;
    bool m_vertical = true;
    double m_velocity = 0;
    double m_target = 0;
    bool m_held = false;
    double m_lastWheelAt = 0;
    double m_lastTickAt = 0;
    QTimer m_timer;
    QPointer<QWindow> m_filteredWindow;
    Clock m_clock;
};
