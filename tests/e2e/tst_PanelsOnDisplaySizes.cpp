// The dock's cards, their popover and picker, quick adjust and the editor window on a main display
// of the logical size the test run declares (960 × 540 at scale 2, 1280 × 720, 1366 × 768,
// 1920 × 1080), with the dock at each of its four edges (changed in place, one launch per size), on
// an Xvfb screen of monitors A (the primary one, at the origin) and B under openbox, over the local
// backend (scripts/peers start): every panel inside the display's work area, each card clear of the
// strip, its close button, its action rows and its popovers whole inside the card's room, the panel
// and the display; a button's tool tip whole inside the panel and off the strip, clear of its button
// and popover; the media frame keeps 16:9 and, where the display has room, its designed 880 × 495;
// the editor shows its look grid and speed (and fine tune from 1280 × 720) without scrolling.
#include "cards/LoopActionRowModel.h"
#include "dock/AdjustControlsModel.h"
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "dock/DockViewHost.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/window/DockPanel.h"
#include "support/BackendAppRig.h"
#include "support/QuickItems.h"

#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString loopId = QStringLiteral("aurora-drift");
const QString otherLoopId = QStringLiteral("winter-pines");
const QString playlistId = QStringLiteral("small-display-playlist");

// An item's rectangle in global logical coordinates.
QRectF globalRect(const QQuickWindow* window, const QQuickItem* item)
{
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return scene.translated(window->mapToGlobal(QPoint(0, 0)));
}

const QList<const char*> edges{"left", "right", "top", "bottom"};

QString describe(const QRectF& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Whether `inner` lies inside `outer`, to within a quarter point of rounding.
bool inside(const QRectF& inner, const QRectF& outer)
{
    return outer.adjusted(-0.25, -0.25, 0.25, 0.25).contains(inner);
}

} // namespace

class tst_PanelsOnDisplaySizes : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    std::unique_ptr<DockController> m_dock;
    // Why the last look at the layout found it wrong.
    QString m_problem;

    DockPanel* dockPanel(DockPanelKind kind) const { return dynamic_cast<DockPanel*>(m_dock->panel(kind)); }
    DockPanel* preview() const { return dockPanel(DockPanelKind::preview); }
    QQuickItem* item(const char* name) const { return QuickItems::find(preview()->rootObject(), name); }

    // The main display and the part of it that the desktop's panels leave free.
    QRect display() const { return m_dock->currentScreenRect(); }
    QRect workArea() const
    {
        const QRect free = m_dock->currentWorkArea().intersected(display());
        return free.isEmpty() ? display() : free;
    }
    bool designedSizeFits() const { return display().width() >= 1920 && display().height() >= 1080; }
    // The card's room in global coordinates: the panel less the strip's side.
    QRectF cardRoom() const
    {
        return QRectF(m_dock->viewHost().cardRoom()).translated(preview()->geometry().topLeft());
    }

    // Records what is wrong, if anything, with `inner` lying inside `outer`.
    bool expectInside(const QString& what, const QRectF& inner, const QString& where, const QRectF& outer)
    {
        if (inside(inner, outer))
            return true;
        m_problem = QStringLiteral("%1 (%2) is not inside %3 (%4)").arg(what, describe(inner), where, describe(outer));
        return false;
    }

    // The preview panel inside the work area; the card's view inside the card's room and clear of
    // the strip; each of `parts` (the close button, the action rows, a popover) inside the room and
    // the display and, where the card is taller than its view and scrolls, inside the view: its
    // media frame, the content above the action rows, may then lie scrolled away. The media frame
    // at 16:9.
    bool cardFits(const char* cardName, const char* frameName, const QList<const char*>& parts)
    {
        m_problem.clear();
        if (!preview() || !preview()->isVisible() || !item(cardName) || !item(frameName)) {
            m_problem = QStringLiteral("the card is not shown");
            return false;
        }
        const QRectF panel = preview()->geometry();
        if (!expectInside(QStringLiteral("the preview panel"), panel, QStringLiteral("the work area"), workArea()))
            return false;
        QQuickItem* card = item("previewCard");
        QQuickItem* view = item("cardView");
        const QRectF viewRect = globalRect(preview(), view);
        if (!expectInside(QStringLiteral("the card's view"), viewRect, QStringLiteral("the card's room"), cardRoom()))
            return false;
        QQuickItem* strip = QuickItems::find(dockPanel(DockPanelKind::dock)->rootObject(), "dockColumn");
        const QRectF stripRect = globalRect(dockPanel(DockPanelKind::dock), strip);
        if (viewRect.intersects(stripRect)) {
            m_problem = QStringLiteral("the card (%1) lies over the strip (%2)").arg(describe(viewRect), describe(stripRect));
            return false;
        }
        const bool scrolls = card->height() > view->height() + 0.5;
        for (const char* name : parts) {
            QQuickItem* part = QuickItems::find(card, name);
            if (!part || !part->isVisible()) {
                m_problem = QStringLiteral("%1 is not shown").arg(QLatin1String(name));
                return false;
            }
            if (scrolls && qstrcmp(name, "frameCloseButton") == 0)
                continue;
            const QRectF partRect = globalRect(preview(), part);
            if (!expectInside(QLatin1String(name), partRect, QStringLiteral("the card's room"), cardRoom())
                || !expectInside(QLatin1String(name), partRect, QStringLiteral("the display"), display())
                || (scrolls && !expectInside(QLatin1String(name), partRect, QStringLiteral("the card's view"), viewRect)))
                return false;
        }
        const QQuickItem* frame = item(frameName);
        if (qAbs(frame->width() * 9 / 16 - frame->height()) > 1) {
            m_problem = QStringLiteral("the media frame is %1 x %2, not 16:9").arg(frame->width()).arg(frame->height());
            return false;
        }
        if (designedSizeFits() && (frame->width() != 880 || frame->height() != 495)) {
            m_problem = QStringLiteral("the media frame is %1 x %2 where 880 x 495 fits").arg(frame->width()).arg(frame->height());
            return false;
        }
        return true;
    }

    // Whether `fits` holds now and still once the panel has drawn a frame: checked between a change
    // and the layout it brings, it could hold on the layout before.
    bool holdsOverAFrame(QQuickWindow* window, const std::function<bool()>& fits)
    {
        if (!fits())
            return false;
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!drawn.wait(EngineRig::deadline)) {
            m_problem = QStringLiteral("the window drew no frame");
            return false;
        }
        return fits();
    }

    // A popover's or picker's card (the loaded item of `loader`) whole inside the card's room and the display.
    bool overlayFits(const char* loader)
    {
        QQuickItem* holder = item(loader);
        QQuickItem* overlay = holder ? holder->childItems().value(0) : nullptr;
        if (!overlay || !overlay->isVisible()) {
            m_problem = QStringLiteral("%1 is not shown").arg(QLatin1String(loader));
            return false;
        }
        const QRectF rect = globalRect(preview(), overlay);
        return expectInside(QLatin1String(loader), rect, QStringLiteral("the card's room"), cardRoom())
            && expectInside(QLatin1String(loader), rect, QStringLiteral("the display"), display());
    }

    // Opens the tool tip of `button` (its "toolTip") as the pointer would.
    static void showToolTip(QQuickItem* button)
    {
        if (QObject* tip = button ? button->findChild<QObject*>(QStringLiteral("toolTip")) : nullptr)
            tip->setProperty("visible", true);
    }

    // The shown tool tip of `button` whole inside the panel and the display, off the part of the
    // panel left to the strip, clear of the button and of what it keeps open.
    bool toolTipFits(const char* buttonName, const char* keptOpenLoader)
    {
        m_problem.clear();
        QQuickItem* button = item(buttonName);
        QObject* tip = button ? button->findChild<QObject*>(QStringLiteral("toolTip")) : nullptr;
        auto* content = tip ? tip->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* popup = content ? content->parentItem() : nullptr;
        if (!popup || !tip->property("opened").toBool()) {
            m_problem = QStringLiteral("the tip of %1 is not shown").arg(QLatin1String(buttonName));
            return false;
        }
        const QRectF rect = globalRect(preview(), popup);
        const QRectF panel = preview()->geometry();
        if (!expectInside(QStringLiteral("the tip"), rect, QStringLiteral("the panel"), panel)
            || !expectInside(QStringLiteral("the tip"), rect, QStringLiteral("the display"), display()))
            return false;
        const QRectF strip = QRectF(preview()->keptClearArea()).translated(panel.topLeft());
        QList<QPair<QString, QRectF>> clearOf{{QStringLiteral("the strip's area"), strip},
                                              {QLatin1String(buttonName), globalRect(preview(), button)}};
        if (QQuickItem* kept = item(keptOpenLoader) ? item(keptOpenLoader)->childItems().value(0) : nullptr)
            clearOf.append({QLatin1String(keptOpenLoader), globalRect(preview(), kept)});
        for (const auto& [what, area] : clearOf) {
            if (!area.isEmpty() && rect.intersects(area)) {
                m_problem = QStringLiteral("the tip (%1) lies on %2 (%3)").arg(describe(rect), what, describe(area));
                return false;
            }
        }
        return true;
    }

    // The editor's panel inside the work area, its card, close button and footer inside it.
    bool editorFits()
    {
        m_problem.clear();
        DockPanel* panel = m_app.delegate->editorPanel();
        QQuickItem* card = panel ? QuickItems::find(panel->rootObject(), "editorCard") : nullptr;
        if (!card) {
            m_problem = QStringLiteral("the editor is not shown");
            return false;
        }
        const QRectF frame = panel->geometry();
        if (!expectInside(QStringLiteral("the editor window"), frame, QStringLiteral("the work area"), workArea()))
            return false;
        const QRectF cardRect = globalRect(panel, card);
        if (!expectInside(QStringLiteral("the editor's card"), cardRect, QStringLiteral("its window"), frame))
            return false;
        for (const char* name : {"editorCloseButton", "footerButtons", "saveButton", "nameField"}) {
            QQuickItem* part = QuickItems::find(panel->rootObject(), name);
            if (!part || !part->isVisible()) {
                m_problem = QStringLiteral("%1 is not shown").arg(QLatin1String(name));
                return false;
            }
            if (!expectInside(QLatin1String(name), globalRect(panel, part), QStringLiteral("the editor's card"), cardRect))
                return false;
        }
        // The controls the display has room for show without scrolling: the look grid's first row
        // and speed; fine tune too from 720 high.
        auto* scroller = qobject_cast<QQuickItem*>(QuickItems::find(panel->rootObject(), "controlsScroller"));
        if (!scroller || scroller->property("contentY").toReal() != 0) {
            m_problem = QStringLiteral("the controls are scrolled");
            return false;
        }
        const QRectF viewport = globalRect(panel, scroller);
        QList<const char*> unscrolled{"speedRow"};
        if (display().height() >= 720)
            unscrolled << "fineTuneToggle";
        for (const char* name : unscrolled) {
            QQuickItem* part = QuickItems::find(panel->rootObject(), name);
            if (!part || !expectInside(QLatin1String(name), globalRect(panel, part), QStringLiteral("the controls' view"), viewport))
                return false;
        }
        QQuickItem* grid = QuickItems::find(panel->rootObject(), "lookGrid");
        const qreal firstRow = grid ? grid->property("firstRowHeight").toReal() : 0;
        const QRectF gridTop = grid ? globalRect(panel, grid) : QRectF();
        return expectInside(QStringLiteral("the look grid's first row"), QRectF(gridTop.topLeft(), QSizeF(gridTop.width(), firstRow)),
                            QStringLiteral("the controls' view"), viewport);
    }

    // A picture of the main display once `window` has drawn what was checked; only kept, never compared.
    void keepShot(QQuickWindow* window, const QString& what)
    {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        drawn.wait(5000);
        // The compositing manager puts the new frame on the screen a moment later.
        QTest::qWait(300);
        const QString size = QStringLiteral("%1x%2").arg(display().width()).arg(display().height());
        const QString desktop = DockPanel::compositingActive() ? QString() : QStringLiteral("-bare");
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        const QString scale = ratio == 1 ? QString() : QStringLiteral("-scale%1").arg(ratio);
        const int monitorX = int(display().x() * QGuiApplication::primaryScreen()->devicePixelRatio());
        EngineRig::monitorShot(monitorX, QStringLiteral("panels-%1%2%3-%4").arg(size, scale, desktop, what));
    }

    // Every case at each of the dock's four edges.
    static void edgeRows()
    {
        QTest::addColumn<QString>("edge");
        for (const char* edge : edges)
            QTest::newRow(edge) << QString::fromLatin1(edge);
    }

    void useEdge(const QString& edge) { m_dock->uiState().setEdge(*DockEdges::fromRawValue(edge)); }

    void openDockOn(const std::function<void()>& select)
    {
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(DockPanelKind::dock), EngineRig::deadline));
        select();
        QTRY_VERIFY_WITH_TIMEOUT(preview() && preview()->isVisible(), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(preview(), EngineRig::deadline));
    }

    void closeEverything()
    {
        if (m_dock->uiState().adjust())
            m_dock->viewHost().cancelAdjust();
        m_dock->uiState().setSelectedPlaylistId(std::nullopt);
        m_dock->selection().setSelectedItem(std::nullopt);
        // The dock stays: the next case moves it to its edge in place, as the tray's menu does.
        if (DockPanel* editor = m_app.delegate->editorPanel())
            editor->close();
    }

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("panel-sizes"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m_app.rig->screens->mainDisplayId(), m_app.rig->displayNamed(QStringLiteral("A")));
        QVERIFY(m_app.catalog->loop(loopId));
        QVERIFY(m_app.catalog->loop(otherLoopId));

        m_app.startApplication({.observeNotifications = false});
        Playlist playlist;
        playlist.id = playlistId;
        playlist.name = QStringLiteral("Evenings");
        for (const QString& id : {loopId, otherLoopId}) {
            PlaylistItem member;
            member.kind = PlaylistItemKind::loop;
            member.refId = id;
            member.title = m_app.catalog->loop(id)->title;
            playlist.items << member;
        }
        m_app.playlists->upsert(playlist);
        QCOMPARE(m_app.engine().connectedDisplayIDs().size(), 2);

        m_dock = m_app.newDock({.change = [this](DockController::Dependencies& dock) { dock.tileSources.playlists = m_app.playlists.get(); }});
        qInfo() << "main display" << display() << "work area" << workArea();
    }

    void cleanupTestCase()
    {
        m_dock->hide();
        m_dock.reset();
        m_app.delegate.reset();
    }

    void cleanup() { closeEverything(); }

    void theLoopCardFits_data() { edgeRows(); }
    void theLoopCardFits()
    {
        QFETCH(QString, edge);
        useEdge(edge);
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY2_WITH_TIMEOUT(
            holdsOverAFrame(preview(), [&] { return cardFits("loopCard", "loopMediaFrame", {"frameCloseButton", "actionRow", "primaryButton"}); }),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("loop-card-") + edge);
    }

    // The displays popover or the playlist picker open, the tip of its button shown clear of it.
    void theOverlaysFit_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QStringList>("rows");
        for (const char* edge : edges) {
            QTest::addRow("displays popover, %s", edge)
                << QString::fromLatin1(edge) << QStringLiteral("displaysChip") << QStringLiteral("displaysPopover")
                << QStringList{QStringLiteral("displayRow0"), QStringLiteral("displayRow1")};
            QTest::addRow("playlist picker, %s", edge)
                << QString::fromLatin1(edge) << QStringLiteral("playlistButton") << QStringLiteral("playlistPicker")
                << QStringList{QStringLiteral("playlistRow0"), QStringLiteral("newPlaylistRow")};
        }
    }

    void theOverlaysFit()
    {
        QFETCH(QString, edge);
        QFETCH(QString, button);
        QFETCH(QString, overlay);
        QFETCH(QStringList, rows);
        const QByteArray buttonName = button.toLatin1();
        const QByteArray overlayName = overlay.toLatin1();
        useEdge(edge);
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY_WITH_TIMEOUT(item(buttonName) && item(buttonName)->isVisible(), EngineRig::deadline);
        auto* actions = item("loopCard")->property("actions").value<LoopActionRowModel*>();
        if (overlay == QLatin1String("displaysPopover"))
            actions->toggleDisplaysPopover();
        else
            actions->togglePlaylistPopover();
        QTRY_VERIFY_WITH_TIMEOUT(item(rows.last().toLatin1()), EngineRig::deadline);
        QList<QByteArray> names{"frameCloseButton", "actionRow", overlayName};
        for (const QString& row : rows)
            names << row.toLatin1();
        QList<const char*> parts;
        for (const QByteArray& name : names)
            parts << name.constData();
        QTRY_VERIFY2_WITH_TIMEOUT(
            holdsOverAFrame(preview(), [&] { return cardFits("loopCard", "loopMediaFrame", parts) && overlayFits(overlayName); }),
                                  qPrintable(m_problem), EngineRig::deadline);
        showToolTip(item(buttonName));
        QTRY_VERIFY2_WITH_TIMEOUT(holdsOverAFrame(preview(), [&] { return toolTipFits(buttonName, overlayName); }), qPrintable(m_problem),
                                  EngineRig::deadline);
        keepShot(preview(), overlay + QLatin1Char('-') + edge);
    }

    void quickAdjustFits_data() { edgeRows(); }
    void quickAdjustFits()
    {
        QFETCH(QString, edge);
        useEdge(edge);
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY_WITH_TIMEOUT(item("actionRow") && item("actionRow")->isVisible(), EngineRig::deadline);
        m_dock->viewHost().startAdjust();
        QTRY_VERIFY_WITH_TIMEOUT(item("adjustControls") && item("chipRow") && item("chipRow")->isVisible(), EngineRig::deadline);
        // The tallest controls: the speed row open over the chips.
        item("adjustControls")->property("model").value<AdjustControlsModel*>()->toggle(QStringLiteral("speed"));
        QTRY_VERIFY_WITH_TIMEOUT(item("sliderRow")->isVisible(), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(holdsOverAFrame(preview(),
                                                  [&] {
                                                      return cardFits("loopCard", "loopMediaFrame",
                                                                      {"frameCloseButton", "lookStrip", "sliderRow", "chipRow",
                                                                       "adjustSaveButton", "adjustCancelButton", "openEditorChip"});
                                                  }),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("quick-adjust-") + edge);
    }

    void thePlaylistCardFits_data() { edgeRows(); }
    void thePlaylistCardFits()
    {
        QFETCH(QString, edge);
        useEdge(edge);
        openDockOn([this] { m_dock->uiState().setSelectedPlaylistId(playlistId); });
        QTRY_VERIFY2_WITH_TIMEOUT(holdsOverAFrame(preview(),
                                                  [&] {
                                                      return cardFits("playlistCard", "playlistMediaFrame",
                                                                      {"frameCloseButton", "memberStrip", "playlistActionRow",
                                                                       "deletePlaylistButton", "editPlaylistButton", "playPlaylistButton"});
                                                  }),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("playlist-card-") + edge);
    }

    // The editor window is centred on the display whatever the dock's edge; it opens over the dock.
    void theEditorWindowFits_data() { edgeRows(); }
    void theEditorWindowFits()
    {
        QFETCH(QString, edge);
        useEdge(edge);
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        m_app.delegate->showEditor(*m_app.catalog->loop(loopId));
        QVERIFY(m_app.delegate->editorPanel());
        QVERIFY(QTest::qWaitForWindowExposed(m_app.delegate->editorPanel(), EngineRig::deadline));
        QTRY_VERIFY2_WITH_TIMEOUT(holdsOverAFrame(m_app.delegate->editorPanel(), [&] { return editorFits(); }), qPrintable(m_problem),
                                  EngineRig::deadline);
        if (edge == QLatin1String("left"))
            keepShot(m_app.delegate->editorPanel(), QStringLiteral("editor"));
    }
};

QTEST_MAIN(tst_PanelsOnDisplaySizes)
#include "tst_PanelsOnDisplaySizes.moc"
