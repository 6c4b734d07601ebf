// The dock's panels over a flat wallpaper on B (the primary monitor; A beside it), under openbox,
// with or without a compositing manager, at scale 1 and 2 (the same program runs several times,
// see CMakeLists.txt), over a stub catalog. Without a compositor each panel draws only what it
// shows: beside the strip, the browse card and a loop card the wallpaper stays visible, as it does
// in the cards' rounded corners. At every edge a tile tapped while a card is open opens its own
// card: the card's panel leaves the strip to the dock. Escape closes the browse panel, the card's
// popovers and the card, one a press. A press beside the card, where without a compositor the
// desktop shows, closes one thing as with one; only a press outside every panel hides the dock.
// Pointer and keys go through the X server (xdotool).
#include "catalog/LoopCatalog.h"
#include "dock/DockController.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/DockViewHost.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/AdjustSession.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPanel.h"
#include "modals/ModalPresenter.h"
#include "platform/window/DockPanel.h"
#include "support/CatalogStub.h"
#include "support/EngineRig.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

void xdotool(const QStringList& arguments)
{
    ScreenTools::run(QStringLiteral("xdotool"), arguments);
}

} // namespace

class TestDockPanelsOnDesktops : public QObject
{
    Q_OBJECT

    const bool m_compositor = qEnvironmentVariable("TAVRO_EXPECT_COMPOSITOR", QStringLiteral("1")) == QLatin1String("1");
    std::unique_ptr<EngineRig> m_rig;
    CatalogStub m_catalog;
    std::unique_ptr<DockController> m_dock;
    QScreen* m_main = nullptr;
    QColor m_wallpaper;

    DockPanel* panelOf(DockPanelKind kind) const { return dynamic_cast<DockPanel*>(m_dock->panel(kind)); }
    QQuickItem* itemIn(DockPanelKind kind, const char* name) const
    {
        DockPanel* panel = panelOf(kind);
        return panel ? QuickItems::find(panel->contentItem(), name) : nullptr;
    }
    QQuickItem* tile(const QString& tileId) const { return itemIn(DockPanelKind::dock, qPrintable("tile_" + tileId)); }

    static QRectF globalRect(const QQuickItem* item)
    {
        return QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    }

    QImage shotOfMain(const QString& keepAs = {}) const
    {
        const QString variant = QStringLiteral("-%1").arg(m_compositor ? QStringLiteral("composited") : QStringLiteral("bare"));
        return ScreenTools::monitorShotNamed(QStringLiteral("B"), keepAs.isEmpty() ? QString() : keepAs + variant);
    }
    QPoint inShot(const QPointF& global) const
    {
        return ((global - QPointF(m_main->geometry().topLeft())) * m_main->devicePixelRatio()).toPoint();
    }

    void click(const QPointF& global)
    {
        const QPoint native = inShot(global) + m_main->geometry().topLeft();
        xdotool({QStringLiteral("mousemove"), QString::number(native.x()), QString::number(native.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }
    void clickItem(const QQuickItem* item) { click(globalRect(item).center()); }
    void pointerAway() { xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")}); }

    bool panelShown(DockPanelKind kind) const
    {
        DockPanel* panel = panelOf(kind);
        return panel && panel->isVisible() && panel->isExposed();
    }

    // The tile of the n-th catalog loop, brought to the strip's middle and at rest.
    QQuickItem* loopTileInView(int loop)
    {
        const int row = 2 + loop; // after "Add Your Own" and "Playlists"
        if (m_dock->tiles().count() <= row)
            return nullptr;
        const QString id = m_dock->tiles().tiles().at(row).state.id();
        QMetaObject::invokeMethod(itemIn(DockPanelKind::dock, "tileList"), "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 1 /* ListView.Center */));
        QQuickItem* shown = tile(id);
        return shown && shown->parentItem() && shown->parentItem()->opacity() == 1 ? shown : nullptr;
    }

    QString selectedLoop() const
    {
        const std::optional<LibraryItem>& item = m_dock->selection().selectedItem();
        return item && item->isLoop() ? item->refId : QString();
    }

    void openCardOf(const QString& loopId)
    {
        m_dock->selection().setSelectedItem(LibraryItem::loop(loopId));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(DockPanelKind::preview), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(itemIn(DockPanelKind::preview, "loopMediaFrame"), EngineRig::deadline);
    }

    void closeEverything()
    {
        m_dock->selection().setSelectedItem(std::nullopt);
        if (panelShown(DockPanelKind::browse))
            m_dock->viewHost().closeBrowse();
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(DockPanelKind::preview) && !panelShown(DockPanelKind::browse), EngineRig::deadline);
    }

    void chooseEdge(const QString& edge)
    {
        if (m_dock->uiState().edgeRawValue() == edge)
            return;
        m_dock->uiState().chooseEdge(edge);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().edgeRawValue(), edge, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(itemIn(DockPanelKind::dock, "strip")
                                     && itemIn(DockPanelKind::dock, "strip")->property("edge").toString() == edge,
                                 EngineRig::deadline);
        QTest::qWait(300); // the panel's new frame and content
    }

private slots:
    void initTestCase()
    {
        const QString problem =
            EngineRig::prepareDesktop(m_compositor ? EngineRig::Compositor::running : EngineRig::Compositor::absent);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(DockPanel::compositingActive(), m_compositor);
        m_main = ScreenTools::screenNamed(QStringLiteral("B"));
        QVERIFY(m_main && m_main == QGuiApplication::primaryScreen());

        m_rig = std::make_unique<EngineRig>();
        m_rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("left"));
        m_catalog.load({{QStringLiteral("ocean"), QStringLiteral("Ocean")},
                        {QStringLiteral("dunes"), QStringLiteral("Dunes")},
                        {QStringLiteral("fjord"), QStringLiteral("Fjord")},
                        {QStringLiteral("mesa"), QStringLiteral("Mesa")},
                        {QStringLiteral("tundra"), QStringLiteral("Tundra")}});
        WallpaperEngine& engine = m_rig->makeEngine();
        engine.playOnAllTransient(EngineRig::solidClip("lime"), std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(shotOfMain().pixelColor(8, 8).green() > 200, EngineRig::deadline);
        m_wallpaper = shotOfMain().pixelColor(8, 8);

        DockController::Dependencies dock = DockController::productionDependencies(engine, *m_catalog.catalog, nullptr);
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        dock.tileSources.cache = m_catalog.cache.get();
        m_dock = std::make_unique<DockController>(engine, *m_catalog.catalog, nullptr, std::move(dock));
        pointerAway();
        m_dock->show();
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(DockPanelKind::dock), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->tiles().count() > 6, EngineRig::deadline);
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_rig.reset();
    }

    // Points beside each panel's content, inside the panel's window: without a compositor they show
    // the wallpaper, not black; the content itself is drawn.
    void wallpaperShowsBesideEachPanel_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::newRow("strip") << "strip";
        QTest::newRow("browse panel") << "browse";
        QTest::newRow("loop card") << "card";
    }

    void wallpaperShowsBesideEachPanel()
    {
        QFETCH(QString, panel);
        if (m_compositor)
            QSKIP("The compositor blends the panels' see-through pixels");
        chooseEdge(QStringLiteral("left"));
        closeEverything();
        pointerAway();
        QList<QPointF> beside;
        QPointF drawn;
        if (panel == QLatin1String("strip")) {
            const QRectF band = panelOf(DockPanelKind::dock)->geometry();
            const QRectF strip = globalRect(itemIn(DockPanelKind::dock, "browseButton"));
            // Past the tiles' outer side, on the band's inner side and below the header.
            beside = {{strip.right() + 60, band.center().y()}, {band.right() - 10, band.center().y()},
                      {strip.right() + 60, strip.top() - 4}};
            drawn = strip.center();
        } else if (panel == QLatin1String("browse")) {
            m_dock->viewHost().browseTapped();
            QTRY_VERIFY_WITH_TIMEOUT(panelShown(DockPanelKind::browse), EngineRig::deadline);
            const QRectF card = globalRect(itemIn(DockPanelKind::browse, "browseCard"));
            beside = {{card.left() - 40, card.center().y()}, {card.right() + 40, card.center().y()},
                      {card.center().x(), card.bottom() + 30}, card.topLeft() + QPointF(1.5, 1.5)};
            drawn = card.center();
        } else {
            openCardOf(QStringLiteral("ocean"));
            const QRectF frame = globalRect(itemIn(DockPanelKind::preview, "loopMediaFrame"));
            const QRectF row = globalRect(itemIn(DockPanelKind::preview, "actionRow"));
            beside = {{frame.left() - 40, frame.center().y()}, {frame.right() + 40, frame.center().y()},
                      {frame.left() + 20, row.center().y()}, {frame.center().x(), row.bottom() + 100},
                      frame.bottomRight() - QPointF(1.5, 1.5)};
            drawn = frame.center();
        }
        QTest::qWait(500); // the panel's fade-in and shape
        QString seen;
        const auto besideShowsTheWallpaper = [&] {
            const QImage shot = shotOfMain();
            for (const QPointF& point : beside) {
                const QColor colour = shot.pixelColor(inShot(point));
                if (!ScreenTools::near(colour, m_wallpaper, 12)) {
                    seen = QStringLiteral("%1 at %2,%3, wanted %4").arg(describe(colour)).arg(point.x()).arg(point.y()).arg(describe(m_wallpaper));
                    return false;
                }
            }
            return !ScreenTools::near(shot.pixelColor(inShot(drawn)), m_wallpaper, 40);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(besideShowsTheWallpaper(), qPrintable(seen), EngineRig::deadline);
        shotOfMain(QStringLiteral("dock-") + panel);
        closeEverything();
    }

    // Without a compositor the band's header draws its wordmark and edge button on a fill of its
    // own, not on black rectangles, and the wallpaper shows beside it; with one no fill is drawn (the
    // wordmark lies over the wallpaper as designed). At every edge.
    void headerDrawnOnItsFill_data()
    {
        QTest::addColumn<QString>("edge");
        for (const char* edge : {"left", "right", "top", "bottom"})
            QTest::newRow(edge) << QString::fromLatin1(edge);
    }

    void headerDrawnOnItsFill()
    {
        QFETCH(QString, edge);
        closeEverything();
        chooseEdge(edge);
        pointerAway();
        QQuickItem* fill = itemIn(DockPanelKind::dock, "headerFill");
        QVERIFY(fill);
        QTRY_COMPARE_WITH_TIMEOUT(fill->isVisible(), !m_compositor, EngineRig::deadline);
        if (m_compositor)
            return;
        const QRectF wordmark = globalRect(itemIn(DockPanelKind::dock, "wordmark"));
        const QRectF edgeButton = globalRect(itemIn(DockPanelKind::dock, "edgeButton"));
        const QRectF header = globalRect(fill);
        // The corners of the wordmark's and the edge button's boxes, beside their glyphs.
        const QList<QPointF> onFill{wordmark.topLeft() + QPointF(1, 1), wordmark.bottomRight() - QPointF(1, 1),
                                    edgeButton.topLeft() + QPointF(1, 1), edgeButton.bottomRight() - QPointF(1, 1)};
        QString seen;
        const auto drawnRight = [&] {
            const QImage shot = shotOfMain();
            for (const QPointF& point : onFill) {
                const QColor colour = shot.pixelColor(inShot(point));
                if (ScreenTools::near(colour, Qt::black, 6) || ScreenTools::near(colour, m_wallpaper, 40)) {
                    seen = QStringLiteral("%1 at %2,%3, wanted the header's fill").arg(describe(colour)).arg(point.x()).arg(point.y());
                    return false;
                }
            }
            const QColor beside = shot.pixelColor(inShot(QPointF(header.right() + 30, header.center().y())));
            if (!ScreenTools::near(beside, m_wallpaper, 12)) {
                seen = QStringLiteral("%1 beside the header, wanted the wallpaper").arg(describe(beside));
                return false;
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(drawnRight(), qPrintable(seen), EngineRig::deadline);
        shotOfMain(QStringLiteral("dock-header-") + edge);
    }

    // The card's panel lies over the strip's tiles at the bottom edge; wherever the dock is, a tap
    // on a tile reaches the tile and opens its card in place of the open one.
    void tileTappedWhileACardIsOpenOpensItsCard_data()
    {
        QTest::addColumn<QString>("edge");
        for (const char* edge : {"left", "right", "top", "bottom"})
            QTest::newRow(edge) << edge;
    }

    void tileTappedWhileACardIsOpenOpensItsCard()
    {
        QFETCH(QString, edge);
        chooseEdge(edge);
        closeEverything();
        openCardOf(QStringLiteral("ocean"));
        QQuickItem* dunes = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dunes = loopTileInView(1)), EngineRig::deadline);
        QTest::qWait(400); // the strip at rest
        clickItem(dunes);
        QTRY_COMPARE_WITH_TIMEOUT(selectedLoop(), QStringLiteral("dunes"), EngineRig::deadline);
        QVERIFY(panelShown(DockPanelKind::preview));
        QTRY_COMPARE_WITH_TIMEOUT(itemIn(DockPanelKind::preview, "frameTitle")->property("text").toString().toUpper(),
                                  QStringLiteral("DUNES"), EngineRig::deadline);
        shotOfMain(QStringLiteral("dock-tile-tapped-") + edge);
        closeEverything();
    }

    // Escape closes what lies on top, one thing a press, whichever window has the keyboard: the
    // browse panel (which has it), the displays popover opened last, the playlist picker, the card.
    void escapeClosesOneThingAPress()
    {
        chooseEdge(QStringLiteral("left"));
        closeEverything();
        openCardOf(QStringLiteral("ocean"));
        QQuickItem* picker = itemIn(DockPanelKind::preview, "playlistPicker");
        QQuickItem* popover = itemIn(DockPanelKind::preview, "displaysPopover");
        QVERIFY(picker && popover);
        clickItem(itemIn(DockPanelKind::preview, "playlistButton"));
        QTRY_VERIFY_WITH_TIMEOUT(picker->property("active").toBool(), EngineRig::deadline);
        clickItem(itemIn(DockPanelKind::preview, "displaysChip"));
        QTRY_VERIFY_WITH_TIMEOUT(popover->property("active").toBool(), EngineRig::deadline);
        clickItem(itemIn(DockPanelKind::dock, "browseButton"));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(DockPanelKind::browse), EngineRig::deadline);
        QTest::qWait(300); // the keyboard goes to the browse panel

        const auto escape = [] { xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); };
        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(DockPanelKind::browse), EngineRig::deadline);
        QVERIFY(popover->property("active").toBool() && picker->property("active").toBool());

        QTRY_VERIFY_WITH_TIMEOUT(m_dock->takesEscape(), EngineRig::deadline);
        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!popover->property("active").toBool(), EngineRig::deadline);
        QVERIFY(picker->property("active").toBool());
        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!picker->property("active").toBool(), EngineRig::deadline);
        QCOMPARE(selectedLoop(), QStringLiteral("ocean"));
        escape();
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(DockPanelKind::preview), EngineRig::deadline);
        QVERIFY(selectedLoop().isEmpty());
        // Nothing is left to close: Escape goes back to the other applications and the dock stays.
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->takesEscape(), EngineRig::deadline);
        escape();
        QTest::qWait(300);
        QVERIFY(m_dock->isShown());
    }

    // A press on the card panel's empty area beside the card ends quick adjust (its look unsaved)
    // and keeps the card; the next one closes the card; the dock stays through both. A press
    // outside every panel then hides the dock.
    void pressesBesideTheCardCloseOneThingEach()
    {
        chooseEdge(QStringLiteral("left"));
        closeEverything();
        openCardOf(QStringLiteral("ocean"));
        m_dock->viewHost().startAdjust();
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->uiState().adjust(), EngineRig::deadline);
        m_dock->uiState().adjust()->setLookId(QStringLiteral("ash"));
        QQuickItem* controls = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((controls = itemIn(DockPanelKind::preview, "adjustControls")) && controls->isVisible(),
                                 EngineRig::deadline);
        QTest::qWait(500); // the card's new layout and shape
        const QRectF card = globalRect(itemIn(DockPanelKind::preview, "loopCard"));
        const QRectF panel = panelOf(DockPanelKind::preview)->geometry();
        QVERIFY2(panel.right() - card.right() > 16, "no room beside the card");
        const QPointF beside((card.right() + panel.right()) / 2, card.center().y());
        const QPointF outsideEveryPanel(m_main->geometry().right() - 10, m_main->geometry().center().y());
        QVERIFY(!panel.contains(outsideEveryPanel));
        shotOfMain(QStringLiteral("dock-adjust-before-beside"));

        QSignalSpy shownChanges(m_dock.get(), &DockController::shownChanged);
        const auto showDockAgain = qScopeGuard([this] {
            pointerAway();
            m_dock->show();
        });
        click(beside);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->uiState().adjust(), EngineRig::deadline);
        QCOMPARE(selectedLoop(), QStringLiteral("ocean"));
        QVERIFY(panelShown(DockPanelKind::preview));
        click(beside);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(DockPanelKind::preview), EngineRig::deadline);
        QVERIFY(selectedLoop().isEmpty());
        click(outsideEveryPanel);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->isShown(), EngineRig::deadline);
        // The dock went once, at the press outside every panel.
        QCOMPARE(shownChanges.count(), 1);
        QCOMPARE(shownChanges.at(0).at(0).toBool(), false);
    }

    // Onboarding comes over the shown dock after the first sign-in; its "Get Started" click takes
    // the card away and leaves the dock on screen.
    void dockStaysAfterOnboarding()
    {
        chooseEdge(QStringLiteral("left"));
        closeEverything();
        ModalPresenter presenter(ModalPanel::dependencies(*m_rig->screens, nullptr));
        presenter.setShowOnboarding(true);
        const auto modal = [&] { return dynamic_cast<DockPanel*>(presenter.panel()); };
        QTRY_VERIFY_WITH_TIMEOUT(modal() && modal()->isExposed(), EngineRig::deadline);
        QQuickItem* primary = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((primary = QuickItems::find(modal()->contentItem(), "primaryButton")), EngineRig::deadline);
        QTest::qWait(500);
        shotOfMain(QStringLiteral("dock-onboarding"));
        for (int press = 0; press < 8 && modal()->isVisible(); ++press) {
            clickItem(primary);
            QTest::qWait(400);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!modal()->isVisible(), EngineRig::deadline);
        QTest::qWait(600);
        QVERIFY(m_dock->isShown());
        QVERIFY(panelShown(DockPanelKind::dock));
        shotOfMain(QStringLiteral("dock-after-onboarding"));
    }
};

QTEST_MAIN(TestDockPanelsOnDesktops)
#include "tst_DockPanelsOnDesktops.moc"
