// The glide over a view it drives through a plain target and a clock the test sets: wheel
// impulses, reversals and caps, the held glide and its coasting, the idle decay, the stopping tick,
// the clamped jumps, the events it leaves alone, and halting when the view's window goes.
#include "dock/GlideScrollEngine.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

namespace {

// A 400-long view over 2000 of content in a real window.
class FakeTarget final : public GlideScrollTarget
{
public:
    explicit FakeTarget(QWindow* window)
        : m_window(window)
    {
    }

    bool alive() const override { return live; }
    QWindow* window() const override { return m_window; }
    bool contains(const QPointF& point) const override { return QRectF(0, 0, 100, visible).contains(point); }
    double origin(bool) const override { return position; }
    double extent(bool) const override { return content; }
    double visibleLength(bool) const override { return visible; }
    void setOrigin(bool, double to, bool animated) override
    {
        position = to;
        lastAnimated = animated;
        ++moves;
    }

    bool live = true;
    double position = 0;
    double content = 2000;
    double visible = 400;
    bool lastAnimated = false;
    int moves = 0;

private:
    QWindow* m_window;
};

struct Glide
{
    QWindow window;
    GlideScrollEngine engine;
    FakeTarget* target = nullptr;
    double now = 100;

    Glide()
    {
        window.resize(100, 400);
        window.show();
        auto made = std::make_unique<FakeTarget>(&window);
        target = made.get();
        engine.setTarget(std::move(made));
        engine.setClock([this] { return now; });
        engine.installWheelSmoother();
    }

    // One wheel event at the view's middle; `precise` gives pixel deltas, else eighths of a degree.
    bool wheel(QPoint delta, bool precise, Qt::ScrollPhase phase = Qt::NoScrollPhase, QWindow* to = nullptr)
    {
        QWheelEvent event(QPointF(50, 200), QPointF(50, 200), precise ? delta : QPoint(), precise ? QPoint() : delta,
                          Qt::NoButton, Qt::NoModifier, phase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(to ? to : &window, &event);
        return event.isAccepted();
    }
    void notch(int lines) { wheel(QPoint(0, 120 * lines), false); }
    // Moves the clock by whole ticks and lets the engine run them.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / GlideScrollEngine::ticksPerSecond;
            engine.runDueTicks();
        }
    }
};

} // namespace

class TestGlideScrollEngine : public QObject
{
    Q_OBJECT

private slots:
    void wheelImpulses()
    {
        Glide glide;
        glide.notch(1);
        QCOMPARE(glide.engine.target(), -125.0);
        QCOMPARE(glide.engine.velocity(), -75.0);
        QVERIFY(glide.engine.isRunning());
        glide.notch(1);
        QCOMPARE(glide.engine.target(), -250.0);
        QCOMPARE(glide.engine.velocity(), -150.0);
        // A reversal keeps 30 % of the speed before the new impulse.
        glide.notch(-1);
        QCOMPARE(glide.engine.target(), 125.0);
        QCOMPARE(glide.engine.velocity(), -150 * 0.3 + 75);

        Glide precise;
        precise.wheel(QPoint(0, -3), true);
        QCOMPARE(precise.engine.target(), 42.0);
        QCOMPARE(precise.engine.velocity(), 42 * 0.6);
        // A horizontal wheel drives the axis when it dominates.
        precise.wheel(QPoint(-2, 1), true);
        QCOMPARE(precise.engine.target(), 70.0);

        Glide fast;
        for (int i = 0; i < 30; ++i) {
            fast.notch(-1);
            fast.ticks(1);
            QVERIFY(qAbs(fast.engine.target()) <= GlideScrollEngine::speedCap);
            QVERIFY(qAbs(fast.engine.velocity()) <= GlideScrollEngine::speedCap);
        }
        QCOMPARE(fast.engine.target(), 2600.0);
    }

    void heldGlideCoasts()
    {
        Glide glide;
        glide.engine.startGlide(1);
        glide.ticks(1);
        QCOMPARE(glide.engine.velocity(), 17.0);
        QCOMPARE(glide.target->position, 17.0 / 120);
        glide.engine.endGlide();
        glide.ticks(1);
        QCOMPARE(glide.engine.velocity(), 17 * 0.95);
        // It coasts to a stop by itself.
        QSignalSpy stopped(&glide.engine, &GlideScrollEngine::stopped);
        for (int i = 0; i < 200 && glide.engine.isRunning(); ++i)
            glide.ticks(1);
        QVERIFY(!glide.engine.isRunning());
        QCOMPARE(glide.engine.velocity(), 0.0);
        QCOMPARE(stopped.count(), 1);
    }

    void idleTargetDecaysAndStops()
    {
        Glide glide;
        // 3 of a line: an impulse of 3.125.
        glide.wheel(QPoint(0, -3), false);
        QCOMPARE(glide.engine.target(), 3.125);
        glide.ticks(14);
        QCOMPARE(glide.engine.target(), 3.125);
        glide.ticks(1);
        QCOMPARE(glide.engine.target(), 0.0);
        QVERIFY(glide.engine.isRunning());
        // The velocity coasts down; the stopping tick tells its hosts and does not move the view.
        QSignalSpy ticked(&glide.engine, &GlideScrollEngine::ticked);
        int moves = 0;
        for (int i = 0; i < 200 && glide.engine.isRunning(); ++i) {
            moves = glide.target->moves;
            ticked.clear();
            glide.ticks(1);
        }
        QCOMPARE(ticked.count(), 1);
        QCOMPARE(glide.target->moves, moves);
        QVERIFY(!glide.engine.isRunning());
        QCOMPARE(glide.engine.velocity(), 0.0);
    }

    void jumpsClamp()
    {
        Glide glide;
        glide.engine.scrollBy(-100, true);
        QCOMPARE(glide.target->position, 0.0);
        QVERIFY(glide.target->lastAnimated);
        glide.engine.scrollBy(634, false);
        QCOMPARE(glide.target->position, 634.0);
        glide.engine.scrollBy(5000, true);
        QCOMPARE(glide.target->position, 1600.0);
        glide.target->content = 300;
        glide.engine.scrollBy(50, false);
        QCOMPARE(glide.target->position, 0.0);
        // Jumps leave the glide alone.
        QCOMPARE(glide.engine.velocity(), 0.0);
        QVERIFY(!glide.engine.isRunning());
    }

    void foreignEventsPass()
    {
        Glide glide;
        QWindow other;
        glide.engine.installWheelSmoother();
        QVERIFY(!glide.wheel(QPoint(0, 120), false, Qt::ScrollUpdate));
        QVERIFY(!glide.wheel(QPoint(0, 4), true, Qt::ScrollMomentum));
        QVERIFY(!glide.wheel(QPoint(0, 120), false, Qt::NoScrollPhase, &other));
        QCOMPARE(glide.engine.velocity(), 0.0);
        QCOMPARE(glide.engine.target(), 0.0);
        // Installed twice, one notch counts once.
        glide.notch(1);
        QCOMPARE(glide.engine.velocity(), -75.0);
    }

    void haltsWhenTheViewGoes()
    {
        Glide hidden;
        hidden.engine.startGlide(-1);
        hidden.window.hide();
        hidden.ticks(1);
        QVERIFY(!hidden.engine.isRunning());
        QCOMPARE(hidden.engine.velocity(), 0.0);
        QVERIFY(!hidden.engine.held());

        Glide gone;
        gone.notch(-2);
        gone.target->live = false;
        gone.ticks(1);
        QVERIFY(!gone.engine.isRunning());
        QCOMPARE(gone.engine.target(), 0.0);
        QVERIFY(!gone.wheel(QPoint(0, 120), false));

        Glide halted;
        halted.engine.startGlide(1);
        halted.ticks(3);
        halted.engine.halt();
        QVERIFY(!halted.engine.isRunning());
        QCOMPARE(halted.engine.velocity(), 0.0);
    }

    void realTimerTicks()
    {
        // On the steady clock the timer runs the glide by itself.
        QWindow window;
        window.show();
        GlideScrollEngine engine;
        auto made = std::make_unique<FakeTarget>(&window);
        FakeTarget* target = made.get();
        engine.setTarget(std::move(made));
        engine.startGlide(1);
        QTRY_VERIFY_WITH_TIMEOUT(target->position > 0, 60000);
        engine.endGlide();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 60000);
    }
};

QTEST_MAIN(TestGlideScrollEngine)
#include "tst_GlideScrollEngine.moc"
