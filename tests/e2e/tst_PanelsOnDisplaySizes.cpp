// The dock's cards, their popover, quick adjust and the editor window on a main display of the
// logical size the test run declares (960 × 540 at scale 2, 1280 × 720, 1366 × 768, 1920 × 1080),
// on an Xvfb screen of monitors A (the primary one, at the origin) and B under openbox, over the
// local backend (scripts/peers start): every panel inside the display's work area, each card clear
// of the strip, its close button and its action row inside the card and the panel; the media frame
// keeps 16:9 and, where the display has room, its designed 880 × 495.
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

    // Records what is wrong, if anything, with `inner` lying inside `outer`.
    bool expectInside(const QString& what, const QRectF& inner, const QString& where, const QRectF& outer)
    {
        if (inside(inner, outer))
            return true;
        m_problem = QStringLiteral("%1 (%2) is not inside %3 (%4)").arg(what, describe(inner), where, describe(outer));
        return false;
    }

    // The preview panel inside the work area; the card inside the panel and clear of the strip;
    // each of `parts` (the close button, the action row, a popover) inside the card's panel and
    // the display; the media frame at 16:9.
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
        const QRectF cardRect = globalRect(preview(), card);
        if (!expectInside(QStringLiteral("the card"), cardRect, QStringLiteral("the panel"), panel))
            return false;
        QQuickItem* strip = QuickItems::find(dockPanel(DockPanelKind::dock)->rootObject(), "dockColumn");
        const QRectF stripRect = globalRect(dockPanel(DockPanelKind::dock), strip);
        if (cardRect.intersects(stripRect)) {
            m_problem = QStringLiteral("the card (%1) lies over the strip (%2)").arg(describe(cardRect), describe(stripRect));
            return false;
        }
        for (const char* name : parts) {
            QQuickItem* part = QuickItems::find(card, name);
            if (!part || !part->isVisible()) {
                m_problem = QStringLiteral("%1 is not shown").arg(QLatin1String(name));
                return false;
            }
            const QRectF partRect = globalRect(preview(), part);
            if (!expectInside(QLatin1String(name), partRect, QStringLiteral("the panel"), panel)
                || !expectInside(QLatin1String(name), partRect, QStringLiteral("the display"), display()))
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
        return true;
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
        const int monitorX = int(display().x() * QGuiApplication::primaryScreen()->devicePixelRatio());
        EngineRig::monitorShot(monitorX, QStringLiteral("panels-%1%2-%3").arg(size, desktop, what));
    }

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
        m_dock->hide();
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
        m_dock.reset();
        m_app.delegate.reset();
    }

    void cleanup() { closeEverything(); }

    void theLoopCardFits_data()
    {
        QTest::addColumn<QString>("edge");
        for (const char* edge : {"left", "right", "top", "bottom"})
            QTest::newRow(edge) << QString::fromLatin1(edge);
    }

    void theLoopCardFits()
    {
        QFETCH(QString, edge);
        m_dock->uiState().setEdge(*DockEdges::fromRawValue(edge));
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY2_WITH_TIMEOUT(cardFits("loopCard", "loopMediaFrame", {"frameCloseButton", "actionRow", "primaryButton"}),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("loop-card-") + edge);
        m_dock->uiState().setEdge(DockEdge::left);
    }

    void theDisplaysPopoverFits()
    {
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY_WITH_TIMEOUT(item("displaysChip") && item("displaysChip")->isVisible(), EngineRig::deadline);
        item("loopCard")->property("actions").value<LoopActionRowModel*>()->toggleDisplaysPopover();
        QTRY_VERIFY_WITH_TIMEOUT(item("displayRow1"), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(cardFits("loopCard", "loopMediaFrame",
                                           {"frameCloseButton", "actionRow", "displaysPopover", "displayRow0", "displayRow1"}),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("displays-popover"));
    }

    void quickAdjustFits()
    {
        openDockOn([this] { m_dock->selection().selectItem(QStringLiteral("loop"), loopId); });
        QTRY_VERIFY_WITH_TIMEOUT(item("actionRow") && item("actionRow")->isVisible(), EngineRig::deadline);
        m_dock->viewHost().startAdjust();
        QTRY_VERIFY_WITH_TIMEOUT(item("adjustControls") && item("chipRow") && item("chipRow")->isVisible(), EngineRig::deadline);
        // The tallest controls: the speed row open over the chips.
        item("adjustControls")->property("model").value<AdjustControlsModel*>()->toggle(QStringLiteral("speed"));
        QTRY_VERIFY_WITH_TIMEOUT(item("sliderRow")->isVisible(), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(cardFits("loopCard", "loopMediaFrame",
                                           {"frameCloseButton", "lookStrip", "sliderRow", "chipRow", "adjustSaveButton",
                                            "adjustCancelButton", "openEditorChip"}),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("quick-adjust"));
    }

    void thePlaylistCardFits()
    {
        openDockOn([this] { m_dock->uiState().setSelectedPlaylistId(playlistId); });
        QTRY_VERIFY2_WITH_TIMEOUT(cardFits("playlistCard", "playlistMediaFrame",
                                           {"frameCloseButton", "memberStrip", "playlistActionRow", "playPlaylistButton"}),
                                  qPrintable(m_problem), EngineRig::deadline);
        keepShot(preview(), QStringLiteral("playlist-card"));
    }

    void theEditorWindowFits()
    {
        m_app.delegate->showEditor(*m_app.catalog->loop(loopId));
        QVERIFY(m_app.delegate->editorPanel());
        QVERIFY(QTest::qWaitForWindowExposed(m_app.delegate->editorPanel(), EngineRig::deadline));
        QTRY_VERIFY2_WITH_TIMEOUT(editorFits(), qPrintable(m_problem), EngineRig::deadline);
        keepShot(m_app.delegate->editorPanel(), QStringLiteral("editor"));
    }
};

QTEST_MAIN(tst_PanelsOnDisplaySizes)
#include "tst_PanelsOnDisplaySizes.moc"
