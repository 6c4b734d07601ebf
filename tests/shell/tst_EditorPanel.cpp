// The editor window as the shell opens and closes it: its frame on the main display, one window
// at a time, a late close that reaches nothing, the Escape key, and the card: 700 wide, its title
// plain text, Fine tune opening with its ease, its rounded corners showing the desktop with and
// without a compositor.
#include "editor/EditorPreviewController.h"
#include "platform/core/AppNotifications.h"
#include "platform/window/DockPanel.h"
#include "shell/AppDelegate.h"
#include "shell/EditorCloseAction.h"
#include "shell/EditorWindowModel.h"
#include "support/EngineFixture.h"
#include "support/PressCounter.h"
#include "support/ScreenTools.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int deadline = 60000;

Loop loopNamed(const QString& id, const QString& title)
{
    Loop loop;
    loop.id = id;
    loop.title = title;
    return loop;
}

// A delegate over fake displays 1 (main, 1920 x 1080 at the origin) and 2, without a launch.
struct Rig
{
    EngineFixture engine;
    std::unique_ptr<AppDelegate> delegate;

    Rig()
    {
        engine.screens->setScreens(EngineFixture::twoDisplays(), 1);
        AppDelegate::Dependencies deps;
        deps.screens = engine.screens.get();
        deps.defaults = engine.defaults.get();
        deps.assignments = engine.assignments.get();
        delegate = std::make_unique<AppDelegate>(deps);
    }

    QQuickItem* item(const char* name) const
    {
        QQuickItem* root = delegate->editorPanel()->rootObject();
        return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    }
    // Items made by repeaters are only visual children, so the walk follows childItems().
    QList<QQuickItem*> items(const char* prefix) const
    {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{delegate->editorPanel()->rootObject()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName().startsWith(QLatin1String(prefix)))
                found << item;
            pending << item->childItems();
        }
        return found;
    }
    EditorCloseAction* closeAction() const
    {
        QQuickItem* root = delegate->editorPanel()->rootObject();
        return root ? root->property("closeAction").value<EditorCloseAction*>() : nullptr;
    }
};

} // namespace

class tst_EditorPanel : public QObject
{
    Q_OBJECT

private slots:
    void frame_data()
    {
        QTest::addColumn<QList<QRect>>("bounds");  // display i + 1; an empty one has `frames`' rect
        QTest::addColumn<QList<QRect>>("frames");
        QTest::addColumn<quint32>("mainDisplay");
        QTest::addColumn<QRect>("expected");
        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("1920 x 1080") << QList<QRect>{hd} << QList<QRect>{hd} << 1u << QRect(500, 30, 920, 1020);
        QTest::newRow("1440 x 900") << QList<QRect>{QRect(0, 0, 1440, 900)} << QList<QRect>{QRect(0, 0, 1440, 900)}
                                    << 1u << QRect(260, 30, 920, 840);
        QTest::newRow("2560 x 1440 keeps 1080 high")
            << QList<QRect>{QRect(0, 0, 2560, 1440)} << QList<QRect>{QRect(0, 0, 2560, 1440)} << 1u
            << QRect(820, 180, 920, 1080);
        QTest::newRow("main monitor at x 1920")
            << QList<QRect>{hd, QRect(1920, 0, 1920, 1080)} << QList<QRect>{hd, QRect(1920, 0, 1920, 1080)} << 2u
            << QRect(2420, 30, 920, 1020);
        QTest::newRow("empty bounds take the screen's frame")
            << QList<QRect>{QRect(), hd} << QList<QRect>{QRect(1920, 0, 1440, 900), hd} << 1u
            << QRect(2180, 30, 920, 840);
        QTest::newRow("no screen") << QList<QRect>{} << QList<QRect>{} << 0u << QRect(260, 30, 920, 840);
    }
    void frame()
    {
        QFETCH(QList<QRect>, bounds);
        QFETCH(QList<QRect>, frames);
        QFETCH(quint32, mainDisplay);
        QFETCH(QRect, expected);
        QList<ScreenDescriptor> screens;
        for (qsizetype i = 0; i < bounds.size(); ++i) {
            ScreenDescriptor screen = FakeScreenSource::display(quint32(i + 1), frames[i]);
            screen.bounds = bounds[i];
            screens << screen;
        }
        QCOMPARE(AppDelegate::editorPanelFrame(screens, mainDisplay), expected);

        // The delegate reads its own displays.
        Rig rig;
        rig.engine.screens->setScreens(screens, mainDisplay);
        QCOMPARE(rig.delegate->editorPanelFrame(), expected);
    }

    // The desktop's panels take part of the display: the editor stays inside what they leave.
    void frameInsideTheWorkArea_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("960 x 540") << QRect(0, 0, 960, 540) << QRect(0, 0, 960, 540) << QRect(20, 30, 920, 480);
        QTest::newRow("960 x 540 under a 30 high top panel")
            << QRect(0, 0, 960, 540) << QRect(0, 30, 960, 510) << QRect(20, 45, 920, 450);
        QTest::newRow("beside a 100 wide side panel, narrower than designed")
            << QRect(0, 0, 960, 540) << QRect(100, 0, 860, 540) << QRect(100, 30, 860, 480);
        QTest::newRow("1366 x 768 over a 48 high bottom panel")
            << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 720) << QRect(223, 54, 920, 660);
        QTest::newRow("1920 x 1080 on a second display, free") << QRect(1920, 0, 1920, 1080)
                                                                << QRect(1920, 0, 1920, 1080) << QRect(2420, 30, 920, 1020);
    }
    void frameInsideTheWorkArea()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, workArea);
        QFETCH(QRect, expected);
        ScreenDescriptor main = FakeScreenSource::display(1, screen);
        main.workArea = workArea;
        const QRect frame = AppDelegate::editorPanelFrame({main}, 1);
        QCOMPARE(frame, expected);
        QVERIFY(workArea.contains(frame));
    }

    void secondEditorReplacesFirst()
    {
        Rig rig;
        rig.delegate->showEditor(loopNamed("aurora", "Aurora Drift"));
        QPointer<DockPanel> first = rig.delegate->editorPanel();
        QPointer<EditorPreviewController> firstController = rig.delegate->editorController();
        QVERIFY(first && firstController);
        QVERIFY(first->isVisible());
        QVERIFY(first->allowsKey());
        QTRY_COMPARE_WITH_TIMEOUT(first->geometry(), QRect(500, 30, 920, 1020), deadline);
        QVERIFY(rig.closeAction());
        const std::function<void()> firstClose = rig.closeAction()->action();

        rig.delegate->showEditor(loopNamed("dunes", "Dune Sea"));
        QPointer<DockPanel> second = rig.delegate->editorPanel();
        QVERIFY(second && second != first);
        QVERIFY(firstController && firstController->isStopped());
        QVERIFY(!first->isVisible());
        QVERIFY(!rig.delegate->editorController()->isStopped());
        QVERIFY(second->isVisible());

        // The first window's close, asked for late: before its panel is gone and after.
        firstClose();
        QVERIFY(second->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && firstController.isNull(), deadline);
        firstClose();
        QVERIFY(second->isVisible());
        QCOMPARE(rig.delegate->editorPanel(), second.data());

        // Its own close closes it and stops its preview.
        QPointer<EditorPreviewController> secondController = rig.delegate->editorController();
        rig.closeAction()->close();
        QVERIFY(!rig.delegate->editorPanel());
        QVERIFY(!rig.delegate->editorController());
        QVERIFY(secondController && secondController->isStopped());
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), deadline);
    }

    void escape()
    {
        Rig rig;
        rig.delegate->showEditor(loopNamed("aurora", "Aurora Drift"));
        QPointer<DockPanel> panel = rig.delegate->editorPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isExposed(), deadline);
        QSignalSpy escapes(&AppNotifications::shared(), &AppNotifications::tavroEditorEscape);
        QQuickItem* field = rig.item("nameField");
        QVERIFY(field);

        // Other keys pass to the field; Escape in it only leaves it.
        field->forceActiveFocus();
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), deadline);
        QTest::keyClick(panel.data(), Qt::Key_S);
        QCOMPARE(field->property("text").toString(), QStringLiteral("s"));
        QTest::keyClick(panel.data(), Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(escapes.count(), 0);

        // Other keys outside a field post nothing; the next Escape reaches the editor, once, and
        // without changes it closes the window.
        QTest::keyClick(panel.data(), Qt::Key_Return);
        QCOMPARE(escapes.count(), 0);
        QTest::keyClick(panel.data(), Qt::Key_Escape);
        QCOMPARE(escapes.count(), 1);
        QVERIFY(!rig.delegate->editorPanel());

        // Once the panel closed, Escape posts nothing.
        if (panel) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(panel.data(), &press);
        }
        QCOMPARE(escapes.count(), 1);
    }

    // The card's rounded corners show what lies beneath the panel, never black: without a
    // compositor the panel is cut to the card, with one its see-through corners show it anyway.
    void cornersShowWhatLiesBeneath()
    {
        Rig rig;
        const QRect display = QGuiApplication::primaryScreen()->geometry();
        rig.engine.screens->setScreens({FakeScreenSource::display(1, display)}, 1);
        const QColor lime(0, 255, 0);
        QQuickWindow beneath;
        beneath.setFlags(Qt::FramelessWindowHint);
        beneath.setColor(lime);
        beneath.setGeometry(rig.delegate->editorPanelFrame());
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, deadline));

        rig.delegate->showEditor(loopNamed("aurora", "Aurora Drift"));
        QPointer<DockPanel> panel = rig.delegate->editorPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isExposed(), deadline);
        QQuickItem* card = rig.item("editorCard");
        QVERIFY(card);
        QCOMPARE(card->property("radius").toReal(), 22.0);
        const bool compositing = DockPanel::compositingActive();
        const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const qreal ratio = panel->devicePixelRatio();
        // Two points in from each corner of the card's rectangle: outside its rounded outline.
        const QList<QPointF> corners{cardArea.topLeft() + QPointF(2, 2), cardArea.topRight() + QPointF(-2, 2),
                                     cardArea.bottomLeft() + QPointF(2, -2), cardArea.bottomRight() + QPointF(-2, -2)};
        const auto onScreen = [&](const QPointF& scene) {
            return ((panel->mapToGlobal(scene) - QPointF(display.topLeft())) * ratio).toPoint();
        };
        if (!compositing) {
            // What the panel draws: the card without its corners and without the shadow beside it.
            QTRY_VERIFY_WITH_TIMEOUT(panel->drawnRegion().has_value(), deadline);
            const QRegion drawn = *panel->drawnRegion();
            QVERIFY(drawn.contains((cardArea.center() * ratio).toPoint()));
            for (const QPointF& corner : corners)
                QVERIFY2(!drawn.contains((corner * ratio).toPoint()), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
            QVERIFY(!drawn.contains((QPointF(cardArea.left() - 4, cardArea.center().y()) * ratio).toPoint()));
        }
        const QString name = QStringLiteral("editor-corners-scale%1%2").arg(ratio).arg(compositing ? QStringLiteral("-composited") : QString());
        // The desktop shows in every corner: exactly without a compositor, under the card's shadow
        // with one; a black square would have no green.
        const auto cornersShowLime = [&](const QImage& shot) {
            for (const QPointF& corner : corners) {
                const QColor seen = shot.pixelColor(onScreen(corner));
                const bool shows = compositing ? seen.green() > 60 && seen.green() > 2 * std::max(seen.red(), seen.blue())
                                               : ScreenTools::near(seen, lime, 10);
                if (!shows) {
                    qInfo() << "corner" << corner << "shows" << seen.name();
                    return false;
                }
            }
            return true;
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = ScreenTools::monitorShot(display.x(), name), cornersShowLime(shot)), deadline);
        // The card itself is drawn: its margin is its dark fill.
        QVERIFY(qGray(shot.pixel(onScreen(QPointF(cardArea.left() + 10, cardArea.center().y())))) < 40);
    }

    // The window as the X server shows it, kept for a look when TAVRO_SCREENSHOT_DIR is set: the
    // card fills the panel's height, so its margin is the card's dark fill.
    void look()
    {
        Rig rig;
        rig.engine.screens->setScreens({FakeScreenSource::display(1, QGuiApplication::primaryScreen()->geometry())}, 1);
        rig.delegate->showEditor(loopNamed("aurora", "Aurora <b>Drift</b>"));
        QPointer<DockPanel> panel = rig.delegate->editorPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isExposed(), deadline);
        // The catalog's title is shown as it is written, never as markup.
        QCOMPARE(rig.item("loopTitle")->property("text").toString(), QStringLiteral("Aurora <b>Drift</b>"));
        QCOMPARE(rig.item("loopTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem* field = rig.item("nameField");
        field->forceActiveFocus();
        for (char key : {'D', 'u', 's', 'k'})
            QTest::keyClick(panel.data(), key, key == 'D' ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("Dusk"), deadline);

        // Without a preview address the black box says so; the grid holds every look; a click on
        // a swatch chooses it and enables Save; Fine tune opens the strength.
        EditorWindowModel* editor = rig.delegate->editorModel();
        QVERIFY(editor);
        QCOMPARE(editor->name(), QStringLiteral("Dusk"));
        // On a display too short for it (960 x 540 points at scale 2) the preview gives way to the controls.
        QQuickItem* failure = rig.item("previewFailure");
        QVERIFY(failure);
        QCOMPARE(failure->isVisible(), rig.item("previewBox")->isVisible());
        QCOMPARE(rig.item("previewBox")->isVisible(), QGuiApplication::primaryScreen()->geometry().height() > 540);
        QCOMPARE(failure->property("text").toString(), QStringLiteral("Preview unavailable"));
        QCOMPARE(rig.items("swatch_").size(), 17);
        QQuickItem* saveButton = rig.item("saveButton");
        QVERIFY(!saveButton->isEnabled());
        QQuickItem* solaris = rig.items("swatch_solaris").value(0);
        QVERIFY(solaris);
        QTRY_VERIFY_WITH_TIMEOUT(solaris->width() > 0 && solaris->isVisible(), deadline);
        // A short panel (scale 2) shows only part of the grid: scroll the swatch into view.
        auto* flick = rig.item("lookScroller")->property("contentItem").value<QQuickItem*>();
        QVERIFY(flick);
        const qreal inContent = solaris->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF()).y();
        flick->setProperty("contentY", std::max<qreal>(0, inContent - 4));
        QTRY_VERIFY_WITH_TIMEOUT(flick->mapRectToScene(flick->boundingRect())
                                     .contains(solaris->mapToScene(QPointF(solaris->width() / 2, 10))),
                                 deadline);
        QTest::mouseClick(panel.data(), Qt::LeftButton, {},
                          solaris->mapToScene(QPointF(solaris->width() / 2, 10)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(editor->lookId(), QStringLiteral("solaris"), deadline);
        QCOMPARE(rig.item("lookName")->property("text").toString(), QStringLiteral("Solaris"));
        QVERIFY(saveButton->isEnabled());
        // On a short panel the controls scroll: Fine tune and its strength row are at their end.
        QQuickItem* controls = rig.item("controlsScroller");
        QVERIFY(controls);
        const auto scrollToEnd = [controls] {
            controls->setProperty("contentY", std::max<qreal>(0, controls->property("contentHeight").toReal() - controls->height()));
        };
        const auto inView = [controls](QQuickItem* item) {
            return controls->mapRectToScene(controls->boundingRect())
                .contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        };
        QQuickItem* toggle = rig.item("fineTuneToggle");
        // The layout may still grow the content after a scroll: scroll again on each try.
        QTRY_VERIFY_WITH_TIMEOUT((scrollToEnd(), inView(toggle)), deadline);
        // The strength opens with an ease-in-out of 0.15 s and ends opaque.
        QQuickItem* strengthRow = rig.item("strengthRow");
        QVERIFY(!strengthRow->isVisible());
        QCOMPARE(strengthRow->property("revealMs").toInt(), 150);
        QList<qreal> reveals;
        connect(strengthRow, &QQuickItem::opacityChanged, this, [&] { reveals << strengthRow->opacity(); });
        QTest::mouseClick(panel.data(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(10, 5)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(rig.item("strengthRow")->isVisible(), deadline);
        QTRY_COMPARE_WITH_TIMEOUT(strengthRow->opacity(), 1.0, deadline);
        // It eased in rather than appearing at once.
        QVERIFY(!reveals.isEmpty());
        disconnect(strengthRow, &QQuickItem::opacityChanged, this, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT((scrollToEnd(), inView(rig.item("strengthRow"))), deadline);
        QSignalSpy swapped(panel.data(), &QQuickWindow::frameSwapped);
        panel->update();
        QVERIFY(swapped.wait(deadline));
        const QString name = QStringLiteral("editor-panel-scale%1%2")
                                 .arg(panel->devicePixelRatio())
                                 .arg(DockPanel::compositingActive() ? QStringLiteral("-composited") : QString());
        // Clicks beside the card reach what lies beneath the panel.
        QQuickItem* card = rig.item("editorCard");
        QVERIFY(card);
        // The padded content is 700 wide.
        QCOMPARE(card->width(), 700.0);
        const QRect cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toAlignedRect();
        QVERIFY(panel->contentItem()->boundingRect().toRect().contains(cardArea));
        // The name and the footer stay on the card with Fine tune open, at either scale.
        for (const char* below : {"nameRow", "footerButtons"}) {
            QQuickItem* row = rig.item(below);
            QVERIFY2(row && cardArea.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toAlignedRect()),
                     below);
        }
        const qreal ratio = panel->devicePixelRatio();
        QTRY_COMPARE_WITH_TIMEOUT(panel->inputShape(),
                                  QList<QRect>{QRect(cardArea.topLeft() * ratio, cardArea.size() * ratio)}, deadline);
        QRasterWindow beneath;
        PressCounter beneathPresses;
        beneath.installEventFilter(&beneathPresses);
        beneath.setGeometry(panel->geometry());
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, deadline));
        panel->raise();
        const QPoint beside = ScreenTools::nativePoint(*panel, QPointF(cardArea.x() / 2.0, panel->height() / 2.0));
        ScreenTools::run("xdotool", {"mousemove", QString::number(beside.x()), QString::number(beside.y()), "click", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(beneathPresses.presses, 1, deadline);
        beneath.hide();

        // Within the card's margin, at mid height: its dark fill. (The card's middle may hold the
        // speed slider's light handle, wherever the controls scrolled to.)
        QImage shot;
        const QPoint inMargin =
            (panel->mapToGlobal(QPointF(cardArea.left() + 10, cardArea.center().y())) * ratio).toPoint();
        QTRY_VERIFY_WITH_TIMEOUT((shot = ScreenTools::monitorShot(0, name), shot.rect().contains(inMargin)
                                  && qGray(shot.pixel(inMargin)) < 40),
                                 deadline);
    }
};

QTEST_MAIN(tst_EditorPanel)
#include "tst_EditorPanel.moc"
