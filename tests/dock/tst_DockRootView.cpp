// The dock band's root view over a real tile list on the software Quick backend: the header on each
// edge, the edge picker's place, its plain symbols, its button's tooltip and how it closes, the band's
// empty area hiding the dock, the strip magnifying under the pointer, easing the widths on a tap,
// reaching both padded ends through its glide and starting over at a new edge, the browse button's
// tooltip; and the scrim's band. Screenshots go to TAVRO_SCREENSHOT_DIR when it is set.
#include "dock/DockTileFakes.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/DockStripController.h"
#include "dock/GlideScrollEngine.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/core/UserDefaults.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"
#include "theme/Theme.h"

#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace DockTileFakes;

namespace {

// A band of the dock panel's size for the edge, with the view filling it.
struct Band
{
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
    DockUIState ui;
    LibrarySelectionModel selection{defaults};
    DockTileInputs inputs;
    std::unique_ptr<DockTileList> tiles;
    QQuickView view;
    QQuickItem* root = nullptr;

    explicit Band(DockEdge edge, QSize size)
        : ui(edge)
    {
        for (int i = 0; i < 12; ++i) {
            inputs.loops.append(loop(QStringLiteral("loop%1").arg(i), QStringLiteral("Storms"), {}, QStringLiteral("Loop %1").arg(i)));
            inputs.cachedLoopIds.insert(QStringLiteral("loop%1").arg(i));
        }
        inputs.freeLoops = inputs.loops;
        inputs.loopsBySeason = {{QStringLiteral("Storms"), inputs.loops}};
        inputs.connectedDisplays = {1};
        inputs.storedAssignment = [](quint32) { return std::optional<DisplayAssignments::Assignment>(); };
        DockTileList::Dependencies deps;
        deps.uiState = &ui;
        deps.selection = &selection;
        deps.inputs = [this] { return inputs; };
        tiles = std::make_unique<DockTileList>(deps);
        tiles->recompute();

        view.setColor(QColor(20, 24, 30));
        Theme::installInto(*view.engine());
        QQmlComponent component(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockRootView.qml")));
        root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"uiState", QVariant::fromValue(&ui)}, {"selection", QVariant::fromValue(&selection)}, {"tiles", QVariant::fromValue(tiles.get())}}));
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setContent(QUrl(), nullptr, root);
        view.resize(size);
        view.show();
    }

    QQuickItem* item(const char* name) const { return QuickItems::find(root, name); }
    QRectF scene(const char* name) const
    {
        QQuickItem* found = item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }
    DockStripController* strip() const { return item("strip")->property("controller").value<DockStripController*>(); }
    void click(const char* name) { QuickItems::click(view, item(name)); }
    // A popup's place in the scene, where the window put it.
    static QRectF popupRect(QObject* popup)
    {
        auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* shown = content ? content->parentItem() : nullptr;
        return shown ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())) : QRectF();
    }
    QObject* popup(const char* name) const { return root->findChild<QObject*>(QLatin1String(name)); }
    // Moves the pointer onto an item until the strip has seen it there.
    void pointAt(const char* name)
    {
        int jiggle = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // A move to the same spot is no move at all.
                                     jiggle = 1 - jiggle;
                                     QTest::mouseMove(&view, scene(name).center().toPoint() + QPoint(0, jiggle));
                                     return strip()->hasPointer();
                                 }()),
                                 60000);
    }
    QQuickItem* list() const { return item("tileList"); }
    // The list's position from the start of its padded content.
    double position() const
    {
        return list()->property("contentY").toDouble() - list()->property("originY").toDouble() + list()->property("topMargin").toDouble();
    }
    GlideScrollEngine* glide() const { return item("strip")->property("glide").value<GlideScrollEngine*>(); }
    void shot(const QString& name)
    {
        QTest::qWait(0);
        QuickItems::keepShot(view, name + QStringLiteral("-x") + QString::number(view.devicePixelRatio()));
    }
};

} // namespace

class TestDockRootView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void headerPerEdge_data()
    {
        QTest::addColumn<DockEdge>("edge");
        QTest::addColumn<QSize>("size");
        QTest::newRow("left") << DockEdge::left << QSize(530, 900);
        QTest::newRow("right") << DockEdge::right << QSize(530, 900);
        QTest::newRow("top") << DockEdge::top << QSize(1400, 300);
        QTest::newRow("bottom") << DockEdge::bottom << QSize(1400, 300);
    }

    void headerPerEdge()
    {
        QFETCH(DockEdge, edge);
        QFETCH(QSize, size);
        Band band(edge, size);
        QVERIFY(band.root);
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        const QRectF header = band.scene("headerRow");
        const QRectF column = band.scene("dockColumn");
        const QRectF chip = band.scene("closeChip");
        // The header's content starts at its leading side on every edge.
        QCOMPARE(chip.left(), header.left());
        switch (edge) {
        case DockEdge::left:
            QCOMPARE(column.left(), 28.0);
            QVERIFY(header.width() >= 230);
            break;
        case DockEdge::right:
            QCOMPARE(column.right(), size.width() - 28.0);
            QCOMPARE(header.right(), column.right());
            QCOMPARE(header.width(), 230.0);
            break;
        case DockEdge::top:
            QCOMPARE(column.top(), 28.0);
            break;
        case DockEdge::bottom:
            QCOMPARE(column.bottom(), size.height() - 28.0);
            break;
        }
        // The wordmark's shadow lies under it, 1 lower; alone on white, it shows.
        const QRectF shadow = band.scene("wordmarkShadow");
        const QRectF wordmark = band.scene("wordmarkText");
        QCOMPARE(band.item("wordmarkShadow")->property("radius").toReal(), 4.0);
        QCOMPARE(band.item("wordmarkShadow")->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.7));
        QCOMPARE(shadow.center().x(), wordmark.center().x());
        QCOMPARE(shadow.center().y(), wordmark.center().y() + 1);
        band.item("wordmarkText")->setVisible(false);
        const QColor bandColour = band.view.color();
        band.view.setColor(Qt::white);
        const auto darkestUnderTheWordmark = [&] {
            const QImage look = band.view.grabWindow();
            const qreal ratio = band.view.devicePixelRatio();
            int darkest = 255;
            for (qreal y = wordmark.top(); y < wordmark.bottom(); y += 0.5) {
                for (qreal x = wordmark.left(); x < wordmark.right(); x += 0.5)
                    darkest = std::min(darkest, qGray(look.pixel((QPointF(x, y) * ratio).toPoint())));
            }
            return darkest;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(darkestUnderTheWordmark() < 245, qPrintable(QString::number(darkestUnderTheWordmark())), 60000);
        band.view.setColor(bandColour);
        band.item("wordmarkText")->setVisible(true);

        // The strip lies below the header, its tiles laid out.
        QVERIFY(band.scene("strip").top() > header.bottom());
        QTRY_VERIFY_WITH_TIMEOUT(band.item("tile_loop:loop0"), 60000);

        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(band.item("edgePicker")->isVisible(), 60000);
        const QRectF picker = band.scene("edgePicker");
        const QRectF button = band.scene("edgeButton");
        if (edge == DockEdge::bottom) {
            QVERIFY(picker.bottom() < button.top());
            QCOMPARE(picker.left(), button.left());
        } else if (edge == DockEdge::right) {
            QCOMPARE(picker.right(), button.right());
            QCOMPARE(picker.top(), button.top() + 30);
        } else {
            QCOMPARE(picker.left(), button.left());
            QCOMPARE(picker.top(), button.top() + 30);
        }
        band.shot(QStringLiteral("dock-root-") + DockEdges::rawValue(edge));
        // The button closes it again.
        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(!band.item("edgePicker")->isVisible(), 60000);
    }

    // The picker's rows lie on its own panel: their symbols carry no shadow, the button's does.
    // Its button's tooltip, with the picker open, leaves every row in sight.
    void pickerSymbolsAndTooltip_data() { headerPerEdge_data(); }

    void pickerSymbolsAndTooltip()
    {
        QFETCH(DockEdge, edge);
        QFETCH(QSize, size);
        Band band(edge, size);
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QVERIFY(QuickItems::find(band.item("edgeButton"), "edgeSymbolShadow")->isVisible());
        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(band.item("edgePicker")->isVisible(), 60000);
        const QStringList rows{"edgeChoice_left", "edgeChoice_right", "edgeChoice_top", "edgeChoice_bottom"};
        for (const QString& row : rows) {
            QQuickItem* shadow = QuickItems::find(band.item(qPrintable(row)), "edgeSymbolShadow");
            QVERIFY2(shadow && !shadow->isVisible(), qPrintable(row));
        }
        QObject* tip = band.popup("edgeButtonTip");
        QVERIFY(tip);
        QTest::mouseMove(&band.view, band.scene("edgeButton").center().toPoint() + QPoint(1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(tip->property("opened").toBool(), 60000);
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Dock position"));
        const QRectF shown = Band::popupRect(tip);
        QVERIFY(!shown.isEmpty());
        for (const QString& row : rows)
            QVERIFY2(!shown.intersects(band.scene(qPrintable(row))), qPrintable(row));
        QVERIFY(!shown.intersects(band.scene("edgeButton")));
        band.shot(QStringLiteral("dock-picker-tip-") + QTest::currentDataTag());
    }

    void pickerChoosesAndCloses()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(band.item("edgePicker")->isVisible(), 60000);
        QSignalSpy edges(&band.ui, &DockUIState::edgeChanged);
        band.click("edgeChoice_top");
        QTRY_COMPARE_WITH_TIMEOUT(band.ui.edge(), DockEdge::top, 60000);
        QVERIFY(!band.item("edgePicker")->isVisible());

        // An edge set from elsewhere closes it too.
        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(band.item("edgePicker")->isVisible(), 60000);
        band.ui.setEdge(DockEdge::left);
        QVERIFY(!band.item("edgePicker")->isVisible());
    }

    void emptyAreaDismisses()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QSignalSpy dismissed(band.root, SIGNAL(dismiss()));
        band.click("edgeButton");
        QTRY_VERIFY_WITH_TIMEOUT(band.item("edgePicker")->isVisible(), 60000);
        // Beside the strip, away from the header and the tiles.
        QTest::mouseClick(&band.view, Qt::LeftButton, {}, QPoint(510, 880));
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.count(), 1, 60000);
        band.click("closeChip");
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.count(), 2, 60000);
        // A tile takes its own click.
        QuickItems::click(band.view, QuickItems::find(band.item("tile_loop:loop1"), "tileHitArea"));
        QTRY_COMPARE_WITH_TIMEOUT(band.tiles->selectedIdText(), QStringLiteral("loop:loop1"), 60000);
        QCOMPARE(dismissed.count(), 2);
    }

    // Scrolled so that tiles lie across both ends of the list, the strip shows nothing of them in
    // the gaps before and after it: the band's own colour is there.
    void tilesShowOnlyWithinTheStrip()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(band.item("tile_loop:loop1"), 60000);
        QQuickItem* list = band.item("tileList");
        list->setProperty("contentY", list->property("contentY").toReal() + 3 * 158.5 + 70);
        const QRectF run = band.scene("tileList");
        const QColor bandColour = band.view.color();
        const auto gapsAreClear = [&] {
            const QImage look = band.view.grabWindow();
            const qreal ratio = band.view.devicePixelRatio();
            for (const qreal y : {run.top() - 3, run.bottom() + 3}) {
                for (qreal x = run.left() + 20; x < run.left() + 210; x += 10) {
                    if (!ScreenTools::near(look.pixelColor((QPointF(x, y) * ratio).toPoint()), bandColour, 3))
                        return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(gapsAreClear(), 60000);
        band.shot(QStringLiteral("dock-strip-ends"));
    }

    void stripMagnifiesAndStartsOver()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(band.item("tile_loop:loop1"), 60000);
        DockStripController* strip = band.strip();
        // Moves again until the strip has laid out and seen the pointer over the tile.
        int jiggle = 0;
        const auto pointAtTile = [&band, &jiggle] {
            // A move to the same spot is no move at all.
            jiggle = 1 - jiggle;
            QTest::mouseMove(&band.view, band.scene("tile_loop:loop1").center().toPoint() + QPoint(0, jiggle));
            return band.strip()->pointedIndex();
        };
        const int row = int(band.tiles->tiles().indexOf(*std::find_if(band.tiles->tiles().cbegin(), band.tiles->tiles().cend(),
                                                                           [](const DockTileView& t) { return t.state.id() == "loop:loop1"; })));
        QTRY_COMPARE_WITH_TIMEOUT(pointAtTile(), std::optional<int>(row), 60000);
        // The pointer sits within a pixel of the tile's centre: the full bump, or very nearly.
        QVERIFY(strip->tiles()->width(row) > 263.9);
        QTRY_COMPARE_WITH_TIMEOUT(strip->tiles()->labelRow(), row, 60000);
        band.shot(QStringLiteral("dock-strip-hover"));

        // A wheel notch over the tiles glides the strip onward; the list never scrolls by it itself.
        QQuickItem* list = band.item("tileList");
        const double start = list->property("contentY").toDouble();
        const QPointF over = band.scene("tile_loop:loop1").center();
        QWheelEvent notch(over, band.view.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&band.view, &notch);
        QVERIFY(notch.isAccepted());
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toDouble() > start + 20, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!band.item("strip")->property("glide").value<GlideScrollEngine*>()->isRunning(), 60000);

        list->setProperty("contentY", 300);
        band.ui.setEdge(DockEdge::left);
        QCOMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble() - list->property("topMargin").toDouble());
    }

    void browseButtonTooltip()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QObject* tip = band.popup("browseTip");
        QVERIFY(tip);
        // The pointer follows the button until its tip opens: on a busy machine the first move can
        // come before the strip has laid the button out where it stays.
        int moves = 0;
        const auto hoverOpensTip = [&] {
            const QPoint centre = band.scene("browseButton").center().toPoint();
            QTest::mouseMove(&band.view, centre + QPoint(++moves % 2, 0));
            return tip->property("opened").toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(hoverOpensTip(), 60000);
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Browse & search"));
        band.shot(QStringLiteral("dock-browse-tip"));
        QTest::mouseMove(&band.view, QPoint(510, 880));
        QTRY_VERIFY_WITH_TIMEOUT(!tip->property("visible").toBool(), 60000);
    }

    // A tap that changes the selection eases the widths over 0.18 s, though the pointer stays on
    // the strip (where the widths otherwise follow it in 80 ms).
    void tapEasesTheWidths()
    {
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(band.item("tile_loop:loop2"), 60000);
        band.pointAt("tile_loop:loop1");
        // The tile after the tapped one, wherever the strip's other tiles put them.
        const QList<DockTileView>& tiles = band.tiles->tiles();
        int row = 0;
        while (row < tiles.size() && tiles.at(row).state.id() != "loop:loop1")
            ++row;
        ++row;
        QVERIFY(row < tiles.size());
        QQuickItem* neighbour = band.item(qPrintable(QStringLiteral("tile_") + tiles.at(row).state.id()));
        QVERIFY(neighbour);
        QCOMPARE(neighbour->property("scaleAnimationMs").toInt(), 80);
        DockStripTileModel* widths = band.strip()->tiles();
        QVERIFY(widths->width(row) < 241);
        QList<int> durations;
        connect(widths, &QAbstractItemModel::dataChanged, this, [&] {
            if (durations.isEmpty() && widths->width(row) >= 241)
                durations << neighbour->property("scaleAnimationMs").toInt();
        });
        QuickItems::click(band.view, QuickItems::find(band.item("tile_loop:loop1"), "tileHitArea"));
        QTRY_COMPARE_WITH_TIMEOUT(band.tiles->selectedIdText(), QStringLiteral("loop:loop1"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(durations, QList<int>{180}, 60000);
        // Moving on along the strip, the widths follow the pointer quickly again.
        QTRY_COMPARE_WITH_TIMEOUT(neighbour->property("scaleAnimationMs").toInt(), 80, 60000);
    }

    // The glide reaches the whole padded content: 8 points before the first tile and after the
    // last, which a wheel notch, a back chevron at the start or a run to the end all respect.
    void glideReachesThePaddedEnds_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("rest") << "rest";
        QTest::newRow("first tick and back") << "tick";
        QTest::newRow("back chevron at the start") << "back";
        QTest::newRow("end") << "end";
    }

    void glideReachesThePaddedEnds()
    {
        QFETCH(QString, move);
        Band band(DockEdge::left, QSize(530, 900));
        QVERIFY(QTest::qWaitForWindowExposed(&band.view, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(band.item("tile_loop:loop0"), 60000);
        const auto settled = [&] { return !band.glide()->isRunning(); };
        const QRectF run = band.scene("tileList");
        // A tile's slot in the list, which the list lays out.
        const auto slot = [&band](const char* name) {
            QQuickItem* slot = band.item(name)->parentItem();
            return slot->mapRectToScene(QRectF(0, 0, slot->width(), slot->height()));
        };
        const QByteArray firstTile = "tile_" + band.tiles->tiles().first().state.id().toUtf8();
        const auto wheel = [&](int notches) {
            const QPointF over = band.scene("tile_loop:loop1").center();
            QWheelEvent event(over, band.view.mapToGlobal(over), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&band.view, &event);
        };
        QCOMPARE(band.position(), 0.0);
        if (move == "tick") {
            wheel(1);
            QTRY_VERIFY_WITH_TIMEOUT(band.position() > 0, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
            wheel(-4);
            QTRY_VERIFY_WITH_TIMEOUT(band.position() == 0.0 && settled(), 60000);
        } else if (move == "back") {
            // Neither the tap's paged jump nor the hover's glide moves the strip at all.
            QSignalSpy moved(band.list(), SIGNAL(contentYChanged()));
            band.click("chevronBack");
            QTest::mouseMove(&band.view, QPoint(510, 880));
            QTRY_VERIFY_WITH_TIMEOUT(settled() && band.list()->findChildren<QPropertyAnimation*>().isEmpty(), 60000);
            QCOMPARE(moved.count(), 0);
            QCOMPARE(band.position(), 0.0);
        } else if (move == "end") {
            band.glide()->scrollBy(100000, false);
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
            const QByteArray last = "tile_" + band.tiles->tiles().last().state.id().toUtf8();
            QTRY_VERIFY_WITH_TIMEOUT(band.item(last.constData()), 60000);
            // The last tile's slot ends 8 points before the list's end. The list learns its exact
            // length as it lays the last tiles out: run on to the end again on each try.
            QTRY_COMPARE_WITH_TIMEOUT((band.glide()->scrollBy(100000, false), slot(last.constData()).bottom()), run.bottom() - 8, 60000);
            band.shot(QStringLiteral("dock-strip-end"));
            return;
        }
        // At the start, the first tile's slot begins 8 points into the list.
        QCOMPARE(slot(firstTile.constData()).top(), run.top() + 8);
    }

    void scrimBand_data()
    {
        QTest::addColumn<DockEdge>("edge");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<QRectF>("band");
        QTest::newRow("left") << DockEdge::left << QSize(1280, 720) << QRectF(0, 0, 424, 720);
        QTest::newRow("right") << DockEdge::right << QSize(1280, 720) << QRectF(856, 0, 424, 720);
        QTest::newRow("top") << DockEdge::top << QSize(1280, 720) << QRectF(0, 0, 1280, 240);
        QTest::newRow("narrower than the band") << DockEdge::left << QSize(300, 720) << QRectF(0, 0, 300, 720);
    }

    void scrimBand()
    {
        QFETCH(DockEdge, edge);
        QFETCH(QSize, display);
        QFETCH(QRectF, band);
        DockUIState ui(edge);
        QQuickView view;
        Theme::installInto(*view.engine());
        QQmlComponent component(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockScrimView.qml")));
        auto* scrim = qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"uiState", QVariant::fromValue(&ui)}}));
        QVERIFY2(scrim, qPrintable(component.errorString()));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setContent(QUrl(), nullptr, scrim);
        view.setColor(QColor(120, 160, 200));
        view.resize(display);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        QQuickItem* fade = QuickItems::find(scrim, "scrimBand");
        QCOMPARE(fade->mapRectToScene(QRectF(0, 0, fade->width(), fade->height())), band);
        QuickItems::keepShot(view, QStringLiteral("dock-scrim-") + QTest::currentDataTag() + QStringLiteral("-x")
                                       + QString::number(view.devicePixelRatio()));
    }
};

QTEST_MAIN(TestDockRootView)
#include "tst_DockRootView.moc"
