// The sign-in card's panel over the real wallpaper on the desktops people use: with and without a
// compositing manager, at scale 1 and 2 (the same program runs four times, see CMakeLists.txt).
// Xvfb with monitors A (0,0) and B (1920,0), B the main display, openbox. Without a compositor the
// panel is only as large as the card, so the wallpaper around it stays visible, never black; with
// one the whole display is dimmed. The card never leaves the display, and the Sign In button's glow
// sits centred on the button.
#include "engine/WallpaperEngine.h"
#include "modals/ModalPanel.h"
#include "modals/ModalPresenter.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "support/EngineRig.h"
#include "support/ScreenTools.h"

#include <QQuickItem>
#include <QtTest>

class TestModalPanelDesktops : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    std::unique_ptr<ModalPresenter> m_presenter;
    const bool m_compositor = qEnvironmentVariable("TAVRO_EXPECT_COMPOSITOR", QStringLiteral("1")) == QLatin1String("1");
    QScreen* m_mainScreen = nullptr;
    qreal m_scale = 1;
    QColor m_wallpaper; // what B's wallpaper shows with nothing over it

    DockPanel* panel() const { return dynamic_cast<DockPanel*>(m_presenter->panel()); }
    QString variant() const
    {
        return QStringLiteral("%1-scale%2").arg(m_compositor ? QStringLiteral("composited") : QStringLiteral("bare")).arg(m_scale);
    }

    QImage shotOfMain(const QString& name = {}) const
    {
        return EngineRig::monitorShot(m_mainScreen->geometry().x(), name.isEmpty() ? QString() : name + QLatin1Char('-') + variant());
    }

    // Device pixels of the main display's screenshot for a point in global window coordinates.
    QPoint devicePoint(const QPointF& global) const
    {
        return ((global - m_mainScreen->geometry().topLeft()) * m_scale).toPoint();
    }

    QQuickItem* item(const char* name) const
    {
        return panel() && panel()->rootObject() ? panel()->rootObject()->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    }

    QRectF globalRect(const QQuickItem* item) const
    {
        const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
        return QRectF(topLeft, QSizeF(item->width(), item->height()));
    }

    static int difference(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }

private slots:
    void initTestCase()
    {
        const QString problem =
            EngineRig::prepareDesktop(m_compositor ? EngineRig::Compositor::running : EngineRig::Compositor::absent);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_mainScreen = QGuiApplication::primaryScreen();
        QCOMPARE(m_mainScreen->name(), QStringLiteral("B"));
        m_scale = m_mainScreen->devicePixelRatio();

        m_rig = std::make_unique<EngineRig>();
        m_rig->watchOcclusion();
        m_rig->makeEngine().playOnAllTransient(EngineRig::solidClip("lime"), std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(shotOfMain().pixelColor(8, 8).green() > 200, EngineRig::deadline);
        m_wallpaper = shotOfMain().pixelColor(8, 8);

        m_presenter = std::make_unique<ModalPresenter>(ModalPanel::dependencies(*m_rig->screens, nullptr));
        m_presenter->present(HomeModal::login);
        QTRY_VERIFY_WITH_TIMEOUT(panel() && panel()->isExposed(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("primaryButton"), EngineRig::deadline);
        QTest::qWait(600); // the card's fade-in
    }

    void cleanupTestCase()
    {
        m_presenter.reset();
        m_rig.reset();
    }

    void panelStaysOnTheMainDisplay()
    {
        const QRect display = m_mainScreen->geometry();
        const QRect frame = m_presenter->panelFrame().toRect();
        QVERIFY(display.contains(frame));
        QTRY_COMPARE_WITH_TIMEOUT(DesktopWindow::actualGeometry(panel()), frame, EngineRig::deadline);
        if (m_compositor) {
            QCOMPARE(frame, display);
        } else {
            // The card's own size, at most the display's.
            const QSizeF card = m_presenter->loginCardSize();
            QCOMPARE(frame.size(), card.boundedTo(display.size()).toSize());
            QVERIFY((frame.center() - display.center()).manhattanLength() <= 2);
        }
        // The whole card can be reached: it scrolls where the display is too small for it.
        QQuickItem* card = item("loginView");
        QQuickItem* scroller = item("loginScroller");
        QVERIFY(card && scroller);
        QCOMPARE(scroller->property("interactive").toBool(), card->height() > frame.height());
        QVERIFY(scroller->property("contentHeight").toReal() >= card->height());
    }

    void wallpaperStaysVisibleBesideTheCard()
    {
        const QRectF card = globalRect(item("loginView"));
        QImage shot = shotOfMain(QStringLiteral("login-card"));
        // Beside the card, at mid height, and in the display's corners.
        const int gap = 140; // beyond the card's shadow (54 blur: 108 points)
        const QList<QPointF> beside{
            {card.left() - gap, card.center().y()},
            {card.right() + gap, card.center().y()},
            QPointF(m_mainScreen->geometry().topLeft()) + QPointF(4, 4),
            QPointF(m_mainScreen->geometry().bottomRight()) - QPointF(4, 4),
        };
        // Dimmed to half with a compositor; untouched without one.
        const QColor expected = m_compositor ? QColor(m_wallpaper.red() / 2, m_wallpaper.green() / 2, m_wallpaper.blue() / 2)
                                             : m_wallpaper;
        for (const QPointF& point : beside) {
            const QColor seen = shot.pixelColor(devicePoint(point));
            QVERIFY2(ScreenTools::near(seen, expected, 10),
                     qPrintable(QStringLiteral("%1 at %2,%3, wanted %4").arg(seen.name()).arg(point.x()).arg(point.y()).arg(expected.name())));
        }
        // The card itself is drawn.
        QVERIFY(!ScreenTools::near(shot.pixelColor(devicePoint(card.center())), m_wallpaper, 40));
    }

    void signInGlowIsCentredOnTheButton()
    {
        const QRectF button = globalRect(item("primaryButton"));
        const QImage shot = shotOfMain(QStringLiteral("sign-in-button"));
        // The glow's share of each side: a pixel just outside the button against one beyond the
        // glow's reach (12 blur: 24 points), on the same line.
        const auto glowAt = [&](const QPointF& near, const QPointF& far) {
            return difference(shot.pixelColor(devicePoint(near)), shot.pixelColor(devicePoint(far)));
        };
        const QPointF centre = button.center();
        const qreal nearGap = 3, farGap = 30;
        const int above = glowAt({centre.x(), button.top() - nearGap}, {centre.x(), button.top() - farGap});
        const int below = glowAt({centre.x(), button.bottom() + nearGap}, {centre.x(), button.bottom() + farGap});
        const int left = glowAt({button.left() - nearGap, centre.y()}, {button.left() - farGap, centre.y()});
        const int right = glowAt({button.right() + nearGap, centre.y()}, {button.right() + farGap, centre.y()});
        const QString sides = QStringLiteral("above %1, below %2, left %3, right %4").arg(above).arg(below).arg(left).arg(right);
        QVERIFY2(above > 6 && below > 6 && left > 6 && right > 6, qPrintable(sides));
        QVERIFY2(std::abs(above - below) <= 8 && std::abs(left - right) <= 8, qPrintable(sides));
    }
};

QTEST_MAIN(TestModalPanelDesktops)
#include "tst_ModalPanelDesktops.moc"
