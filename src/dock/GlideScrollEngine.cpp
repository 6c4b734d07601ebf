/*
 * Turns a held direction or mouse wheel steps into a velocity that eases toward a target speed,
 * and scrolls by it in ticks of fixed length. startGlide() and wheel() set m_target and start the
 * timer, runDueTicks() turns elapsed time into whole ticks, and tick() eases the velocity and
 * moves the content through scrollBy(). The timer stops once the target is zero and the velocity
 * has fallen below stopSpeed, or at once through halt(). Wheel input needs a scroll target first,
 * then installWheelSmoother().
 */
#include "dock/GlideScrollEngine.h"

#include "dock/FlickableScrollTarget.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

double steadySeconds()
{
    // Started by the first call and shared by the engines that use it; only differences between
    // readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

GlideScrollEngine::GlideScrollEngine(QObject* parent)
    : QObject(parent)
    , m_clock(steadySeconds)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(timerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GlideScrollEngine::runDueTicks);
}

GlideScrollEngine::~GlideScrollEngine()
{
    m_timer.stop();
    if (m_filteredWindow)
        m_filteredWindow->removeEventFilter(this);
}

void GlideScrollEngine::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    emit verticalChanged();
}

QQuickItem* GlideScrollEngine::flickable() const
{
    const auto* target = dynamic_cast<const FlickableScrollTarget*>(m_scrollTarget.get());
    return target ? target->flickable() : nullptr;
}

void GlideScrollEngine::setFlickable(QQuickItem* flickable)
{
    if (flickable == this->flickable())
        return;
    setTarget(flickable ? std::make_unique<FlickableScrollTarget>(flickable) : nullptr);
    emit flickableChanged();
}

void GlideScrollEngine::setTarget(std::unique_ptr<GlideScrollTarget> target)
{
    m_scrollTarget = std::move(target);
}

void GlideScrollEngine::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void GlideScrollEngine::installWheelSmoother()
{
    // Does nothing before the target has a window, so a call that came too early has to be
    // repeated.
    if (m_filteredWindow || !m_scrollTarget)
        return;
    QWindow* window = m_scrollTarget->window();
    if (!window)
        return;
    m_filteredWindow = window;
    window->installEventFilter(this);
}

void GlideScrollEngine::startGlide(int direction)
{
    m_held = true;
    m_target = direction * holdSpeed;
    ensureTimer();
}

void GlideScrollEngine::endGlide()
{
    // Only the target drops to zero. The timer runs on, so the velocity eases out over the next
    // ticks and tick() emits stopped() at the end.
    m_held = false;
    m_target = 0;
}

void GlideScrollEngine::halt()
{
    m_target = 0;
    m_held = false;
    setVelocity(0);
    // Has to be read before stopTimer(), so that halting an idle engine emits no stopped().
    const bool wasRunning = isRunning();
    stopTimer();
    if (wasRunning)
        emit stopped();
}

void GlideScrollEngine::scrollBy(qreal delta, bool animated)
{
    if (!targetLive())
        return;
    const double origin = m_scrollTarget->origin(m_vertical);
    // Extent 1000 with 400 visible gives a limit of 600, so origin 590 plus 30 lands on 600.
    // Content shorter than the view gives 0 and stays put.
    const double limit = std::max(m_scrollTarget->extent(m_vertical) - m_scrollTarget->visibleLength(m_vertical), 0.0);
    m_scrollTarget->setOrigin(m_vertical, std::min(std::max(origin + delta, 0.0), limit), animated);
}

bool GlideScrollEngine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched == m_filteredWindow)
        return wheel(m_filteredWindow, static_cast<const QWheelEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

bool GlideScrollEngine::wheel(QWindow* window, const QWheelEvent& event)
{
    // Touchpad scrolling and its momentum stay the view's own.
    if (event.phase() != Qt::NoScrollPhase)
        return false;
    // The target may have been replaced or moved to another window since the filter was installed.
    if (!targetLive() || m_scrollTarget->window() != window)
        return false;
    if (!m_scrollTarget->contains(event.position()))
        return false;
    const bool precise = !event.pixelDelta().isNull();
    // Qt reports 120 angle units for a standard wheel notch, so one notch becomes 1.0; pixel
    // deltas are used as they come.
    const QPointF delta = precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    // The dominant axis, so a plain vertical wheel scrolls a horizontal strip too.
    const double along = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    if (along == 0)
        return false;
    // A positive wheel delta means toward the start of the content, hence the minus sign.
    const double impulse = -along * (precise ? preciseImpulse : lineImpulse);
    double velocity = m_velocity;
    // Steps in the same direction add up. A reversal drops the old target and damps the velocity,
    // so the content turns round quickly instead of first working off the earlier steps.
    if (std::signbit(m_target) == std::signbit(impulse)) {
        m_target = std::min(m_target + impulse, speedCap);
    } else {
        velocity *= reversalDamping;
        m_target = std::min(impulse, speedCap);
    }
    // Part of the impulse goes straight into the velocity, so the content responds without waiting
    // for the easing to build up.
    setVelocity(std::clamp(impulse * impulseShare + velocity, -speedCap, speedCap));
    // The branches above cap only the positive side; this caps the negative one.
    m_target = std::max(m_target, -speedCap);
    m_lastWheelAt = m_clock();
    ensureTimer();
    return true;
}

void GlideScrollEngine::ensureTimer()
{
    if (m_timer.isActive())
        return;
    // Counts from now, or the time spent idle would come due as ticks.
    m_lastTickAt = m_clock();
    m_timer.start();
    emit runningChanged();
}

void GlideScrollEngine::stopTimer()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit runningChanged();
}

void GlideScrollEngine::runDueTicks()
{
    if (!m_timer.isActive())
        return;
    const double now = m_clock();
    const double period = 1.0 / ticksPerSecond;
    // The small allowance keeps a tick that is due to the nanosecond from waiting a whole period.
    int due = int(std::floor((now - m_lastTickAt) / period + 1e-6));
    if (due <= 0)
        return;
    if (due > maxCatchUpTicks) {
        due = maxCatchUpTicks;
        // After a stall the excess time is dropped, so the content does not leap to make up for
        // it.
        m_lastTickAt = now - due * period;
    }
    // A tick can stop the timer, which also ends the catch-up.
    for (int i = 1; i <= due && m_timer.isActive(); ++i)
        tick(m_lastTickAt + i * period);
    // Advances by whole periods rather than to now, so the remainder counts next time: after 2.5
    // periods two ticks run and half a period is kept.
    m_lastTickAt += due * period;
}

void GlideScrollEngine::tick(double now)
{
    QWindow* window = targetLive() ? m_scrollTarget->window() : nullptr;
    if (!window || !window->isVisible()) {
        halt();
        return;
    }
    // A wheel target holds until the wheel has been idle long enough, then shrinks on each tick.
    // Shrinking by a factor alone would not bring it to zero soon, so a small rest is cut off.
    if (!m_held && m_target != 0 && now - m_lastWheelAt > wheelIdleSeconds) {
        m_target *= idleDecay;
        if (std::abs(m_target) < smallestTarget)
            m_target = 0;
    }
    // Each tick closes a share of the gap to the target: with a share of 0.1, a target of 100
    // takes the velocity from 0 to 10, then to 19.
    const double ease = m_held ? heldEase : std::abs(m_target) > std::abs(m_velocity) ? speedUpEase : slowDownEase;
    setVelocity(m_velocity + (m_target - m_velocity) * ease);
    emit ticked();
    if (m_target != 0 || std::abs(m_velocity) >= stopSpeed) {
        // Velocity is per second, so one tick moves its share of that. At an end of the content
        // nothing moves, but the velocity still eases out as usual.
        scrollBy(m_velocity / ticksPerSecond, false);
        return;
    }
    setVelocity(0);
    stopTimer();
    emit stopped();
}

void GlideScrollEngine::setVelocity(double velocity)
{
    if (velocity == m_velocity)
        return;
    m_velocity = velocity;
    emit velocityChanged();
}

bool GlideScrollEngine::targetLive() const
{
    return m_scrollTarget && m_scrollTarget->alive();
}

#include "moc_GlideScrollEngine.cpp"
