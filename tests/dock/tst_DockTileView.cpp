// A dock tile as a value (its equality) and as a view on the software Quick backend: its size at
// rest and magnified on every edge, its marks, its title chip, its hit area and the thumbnail's
// bars. Screenshots go to TAVRO_SCREENSHOT_DIR when it is set.
#include "dock/DockTileView.h"
#include "dock/DockTileFakes.h"
#include "support/QuickItems.h"
#include "theme/Theme.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

using namespace DockTileFakes;

namespace {

// Root item that the tiles are parented to. Its 1200 by 900 matches the size the view is given
// below, so stage, scene and window coordinates agree when clicks are mapped.
const char stage[] = R"(
import QtQuick
import Tavro.Theme

Rectangle {
    width: 1200
    height: 900
    color: VXJColor.bg
}
)";

// A tile's row as the list hands it over.
QVariantMap row(const QString& kind, const QVariantMap& more = {})
{
    // These defaults describe a loop-like tile with a remote thumbnail but an empty URL, so a test
    // names just the properties it is about. The id follows the kind: "loop" gives "loop:x".
    QVariantMap made{{"tileId", kind + ":x"}, {"title", "Aurora Borealis"}, {"itemKind", kind},     {"thumbKind", "remote"},
                     {"thumbUrl", ""},        {"thumbUrls", QStringList()},   {"thumbSymbol", ""}, {"caption", ""}};
    // insert() replaces a value already under that key, so a "title" in more wins over "Aurora
    // Borealis", while a key without a default, such as "edge", is added.
    for (auto value = more.cbegin(); value != more.cend(); ++value)
        made.insert(value.key(), value.value());
    return made;
}

} // namespace

// Lets QTest hold a whole tile value in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(DockTileView)

class TestDockTileView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;

    // Builds the real QML tile with its properties set at creation, so required ones are there
    // before the bindings first run, and places it on the stage. On a QML error it logs the reason
    // and returns null, which is why callers check the result before using the tile.
    QQuickItem* makeTile(const QVariantMap& properties, const QPointF& at)
    {
        QQmlComponent component(m_view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockTileView.qml")));
        auto* tile = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
        if (!tile) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        // Two parents with two jobs: the parent item puts the tile into the scene so it is drawn
        // and gets mouse events, and the QObject parent takes over ownership of the object, which
        // otherwise stays with the caller.
        tile->setParentItem(m_view->rootObject());
        tile->setParent(m_view->rootObject());
        tile->setPosition(at);
        return tile;
    }

    static QQuickItem* part(QQuickItem* tile, const char* name) { return QuickItems::find(tile, name); }

    // The drawn tile in the tile's own coordinates.
    static QRectF drawn(QQuickItem* tile)
    {
        // Mapping the rectangle, instead of reading x and width, takes in any scale or offset on
        // the content. A picture magnified to 264 on a right dock comes out as x from -34 to 230.
        QQuickItem* content = part(tile, "tileContent");
        return content->mapRectToItem(tile, QRectF(0, 0, content->width(), content->height()));
    }

private slots:
    void initTestCase()
    {
        // The graphics API can only be chosen before the first Quick window sets up its scene
        // graph, so this comes before the view is made.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_view = std::make_unique<QQuickView>();
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Like the dock's panels.
        m_view->setColor(Qt::transparent);
        // The stage text reads VXJColor, so the theme goes into the engine before that text is
        // compiled.
        Theme::installInto(*m_view->engine());
        QQmlComponent component(m_view->engine());
        // The URL only serves as the base address for the inline text and as its name in error
        // messages; no file is read from or written to that path.
        component.setData(stage, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("Stage.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_view->setContent(QUrl(), &component, component.create());
        m_view->resize(1200, 900);
        m_view->show();
        // Clicks and screenshots need a window that is really on screen. The wait ends as soon as
        // it is exposed; 60 seconds is only the upper limit.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
    }

    void cleanup()
    {
        // Runs after every data row, so a tile from one row can't lie under the next row's tile at
        // the same position and take its clicks. childItems() returns a copy of the list, so
        // deleting the items while walking it is fine.
        qDeleteAll(m_view->rootObject()->childItems());
    }

    void equality_data()
    {
        QTest::addColumn<DockTileView>("other");
        QTest::addColumn<bool>("equal");
        // The same value is built again in equality(). Keep the two alike: each row is meant to
        // differ from it in just the one respect its name gives.
        const DockTileView base{{DockItem::loop(loop("aurora")), false, std::nullopt}, DockThumb::remote("u"), 230, DockEdge::left,
                                false, false, [] {}};
        // Works on a copy, so a change made for one row does not leak into the next.
        const auto with = [&base](const std::function<void(DockTileView&)>& change) {
            DockTileView changed = base;
            change(changed);
            return changed;
        };
        // Closures can't be compared, so equality leaves the action out. qFatal would end the run
        // if comparing ever called it.
        QTest::newRow("only the tap action differs") << with([](DockTileView& v) { v.onTap = [] { qFatal("never"); }; }) << true;
        // Same id and title but other tags and sort order still count as equal. Set against the
        // "title" row, this pins equality to what the tile shows and not to the whole loop.
        QTest::newRow("a newer copy of the same loop") << with([](DockTileView& v) {
            Loop newer = loop("aurora");
            newer.tags = {"new"};
            newer.sortOrder = 9;
            v.state.item = DockItem::loop(newer);
        }) << true;
        // The width is compared exactly; a fuzzy comparison would let this difference through.
        QTest::newRow("width by a hair") << with([](DockTileView& v) { v.width = 230.0000001; }) << false;
        QTest::newRow("selected") << with([](DockTileView& v) { v.isSelected = true; }) << false;
        QTest::newRow("label") << with([](DockTileView& v) { v.showsLabel = true; }) << false;
        QTest::newRow("edge") << with([](DockTileView& v) { v.edge = DockEdge::bottom; }) << false;
        QTest::newRow("another item") << with([](DockTileView& v) { v.state.item = DockItem::loop(loop("dune")); }) << false;
        QTest::newRow("on") << with([](DockTileView& v) { v.state.on = true; }) << false;
        // The base has no checked value at all, so false is a third state: it draws an empty
        // circle where nullopt draws no mark.
        QTest::newRow("checked false, not nil") << with([](DockTileView& v) { v.state.checked = false; }) << false;
        QTest::newRow("thumbnail") << with([](DockTileView& v) { v.thumb = DockThumb::file(std::nullopt); }) << false;
        // The id stays "aurora" and only the title changes, so comparing ids alone would fail
        // here.
        QTest::newRow("title") << with([](DockTileView& v) { v.state.item = DockItem::loop(loop("aurora", {}, {}, "Renamed")); })
                               << false;
    }

    void equality()
    {
        QFETCH(DockTileView, other);
        QFETCH(bool, equal);
        // Must stay the same as the base in equality_data(), or rows would differ in more than
        // they say.
        const DockTileView base{{DockItem::loop(loop("aurora")), false, std::nullopt}, DockThumb::remote("u"), 230, DockEdge::left,
                                false, false, [] {}};
        QCOMPARE(base == other, equal);
    }

    void sizesOnEveryEdge_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QSizeF>("frame");
        for (const char* edge : {"left", "right", "top", "bottom"}) {
            const bool side = QLatin1String(edge) == QLatin1String("left") || QLatin1String(edge) == QLatin1String("right");
            // The frame keeps room for magnification along the strip only. The picture is 16:9, so
            // 230 wide is 129.375 high and 264 wide is 148.5 high. A side dock takes the resting
            // width with the magnified height, a top or bottom dock the magnified width with the
            // resting height.
            const QSizeF frame = side ? QSizeF(230, 148.5) : QSizeF(264, 129.375);
            QTest::newRow(qPrintable(QStringLiteral("%1 at rest").arg(edge))) << QString(edge) << 230.0 << frame;
            QTest::newRow(qPrintable(QStringLiteral("%1 magnified").arg(edge))) << QString(edge) << 264.0 << frame;
        }
    }

    void sizesOnEveryEdge()
    {
        QFETCH(QString, edge);
        QFETCH(qreal, width);
        QFETCH(QSizeF, frame);
        QQuickItem* tile = makeTile(row("loop", {{"edge", edge}}), {300, 300});
        QVERIFY(tile);
        QCOMPARE(QSizeF(tile->width(), tile->height()), frame);
        tile->setProperty("tileWidth", width);
        // Polls, since the drawn size need not follow the property at once. Width and height are
        // checked together: 264 must come with 148.5, and 230 with 129.375.
        QTRY_VERIFY(qAbs(drawn(tile).width() - width) < 0.01 && qAbs(drawn(tile).height() - width * 9 / 16) < 0.01);
        const QRectF picture = drawn(tile);
        // Grown toward the panel, never along the strip beyond the frame.
        if (edge == QLatin1String("left") || edge == QLatin1String("right")) {
            QVERIFY(picture.top() >= -0.01 && picture.bottom() <= frame.height() + 0.01);
            // The edge next to the screen border stays put. On the left the picture keeps its left
            // side at 0 and grows to 264; on the right it keeps its right side at 230 and grows to
            // -34.
            QVERIFY(qAbs((edge == QLatin1String("left") ? picture.left() : picture.right() - 230)) < 0.01);
        } else {
            QVERIFY(picture.left() >= -0.01 && picture.right() <= frame.width() + 0.01);
            // Holds for top and bottom docks alike: the picture starts at the frame's top, and
            // when magnified it reaches 148.5 - 129.375 = 19.125 below the frame.
            QVERIFY(qAbs(picture.top()) < 0.01);
        }
    }

    void marksBesideTheBadge_data()
    {
        QTest::addColumn<QVariant>("checked");
        QTest::addColumn<QString>("symbol");
        // A null value reaches QML as null, which is not the same as false: null hides the mark,
        // false shows an empty circle.
        QTest::newRow("nil") << QVariant::fromValue(nullptr) << QString();
        QTest::newRow("false") << QVariant(false) << "circle";
        QTest::newRow("true") << QVariant(true) << "checkmark.circle.fill";
    }

    void marksBesideTheBadge()
    {
        QFETCH(QVariant, checked);
        QFETCH(QString, symbol);
        QQuickItem* tile = makeTile(row("video", {{"checked", checked}, {"on", true}}), {20, 20});
        QVERIFY(tile);
        QVERIFY(part(tile, "youBadge")->isVisible());
        QQuickItem* mark = part(tile, "checkMark");
        QCOMPARE(mark->isVisible(), !symbol.isEmpty());
        if (!symbol.isEmpty()) {
            QCOMPARE(mark->property("name").toString(), symbol);
            // Top-right, the badge top-left.
            QVERIFY(mark->x() > 180 && part(tile, "youBadge")->x() < 10);
        }
        QVERIFY(part(tile, "playingDot")->isVisible());
        // The second tile starts at y 200, clear of the first, whose frame ends at 20 + 148.5 =
        // 168.5.
        QVERIFY(!part(makeTile(row("loop"), {20, 200}), "youBadge")->isVisible());
    }

    void titleChips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("showsLabel");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Add Your Own without showsLabel") << "addImport" << false << true;
        QTest::newRow("Playlists without showsLabel") << "playlistsHome" << false << true;
        QTest::newRow("New Playlist without showsLabel") << "newPlaylist" << false << false;
        QTest::newRow("New Playlist with showsLabel") << "newPlaylist" << true << true;
        QTest::newRow("a loop without showsLabel") << "loop" << false << false;
    }

    void titleChips()
    {
        QFETCH(QString, kind);
        QFETCH(bool, showsLabel);
        QFETCH(bool, shown);
        // The tile learns this from a property of its own, so the test sets it for the two kinds
        // whose chip shows even without showsLabel. "newPlaylist" gets false and depends on
        // showsLabel.
        const bool always = kind == QLatin1String("addImport") || kind == QLatin1String("playlistsHome");
        QQuickItem* tile = makeTile(row(kind, {{"showsLabel", showsLabel}, {"chipAlwaysShown", always}}), {20, 20});
        QVERIFY(tile);
        QCOMPARE(part(tile, "titleChip")->isVisible(), shown);
    }

    void aLongTitleMakesAWideChip()
    {
        const QString title = QStringLiteral("A Very Long Title Of A Loop That Goes On And On");
        QQuickItem* tile = makeTile(row("loop", {{"showsLabel", true}, {"title", title}}), {20, 20});
        QQuickItem* chip = part(tile, "titleChip");
        // Wider than the 230 tile itself, so the title is not squeezed into the tile's width.
        QVERIFY(chip->width() > 300);
        // On a left dock it starts 12 beyond the tile, centred on it.
        QCOMPARE(chip->x(), 230.0 + 12);
        // The centre is that of the 148.5 high frame, which puts it at 74.25.
        QCOMPARE(chip->y() + chip->height() / 2, 148.5 / 2);
    }

    void onlyTheLayoutFrameTakesTaps_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QPointF>("overhang");
        // Each point lies on the magnified picture but outside the frame. Here the frame ends at
        // 230 and the picture at 264, and 247 is halfway; on the right the strip runs from -34 to
        // 0, hence -17. For top and bottom it runs from 129.375 to 148.5, hence 139.
        QTest::newRow("left: the inner 34 points") << "left" << QPointF(247, 74);
        QTest::newRow("right: the inner 34 points") << "right" << QPointF(-17, 74);
        QTest::newRow("top: the lowest 19.125 points") << "top" << QPointF(132, 139);
        QTest::newRow("bottom: the lowest 19.125 points") << "bottom" << QPointF(132, 139);
    }

    void onlyTheLayoutFrameTakesTaps()
    {
        QFETCH(QString, edge);
        QFETCH(QPointF, overhang);
        QQuickItem* tile = makeTile(row("loop", {{"edge", edge}, {"tileWidth", 264.0}}), {400, 300});
        QVERIFY(tile);
        // The overhang exists only once the picture has reached 264, so the click has to wait for
        // it.
        QTRY_VERIFY(qAbs(drawn(tile).width() - 264) < 0.01);
        QVERIFY(drawn(tile).contains(overhang));
        // The C++ hit test and the QML item have to agree, so the same point is put to both. The
        // edge names come from the rows above, and each must be one that fromRawValue knows, as
        // its result is dereferenced unchecked.
        QVERIFY(!DockTileView::hits(*DockEdges::fromRawValue(edge), overhang));
        // The signal is declared in QML and QQuickItem has no such member, so the spy has to find
        // it by its text signature.
        QSignalSpy tapped(tile, SIGNAL(tapped()));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, tile->mapToScene(overhang).toPoint());
        QCOMPARE(tapped.count(), 0);
        // The click in the middle shows that the spy and the mouse path work, so the zero above
        // means the overhang was ignored.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QCOMPARE(tapped.count(), 1);
    }

    void stackBars_data()
    {
        QTest::addColumn<int>("urls");
        QTest::addColumn<int>("bars");
        // The number of bars follows the number of URLs but stays between one and three.
        QTest::newRow("no URLs: one bar") << 0 << 1;
        QTest::newRow("two URLs") << 2 << 2;
        QTest::newRow("five URLs: three bars") << 5 << 3;
    }

    void stackBars()
    {
        QFETCH(int, urls);
        QFETCH(int, bars);
        QStringList list;
        for (int i = 0; i < urls; ++i)
            list.append(QStringLiteral("https://example.com/%1.jpg").arg(i));
        QQuickItem* tile = makeTile(row("playlist", {{"thumbKind", "stack"}, {"thumbUrls", list}}), {20, 20});
        QVERIFY(tile);
        // From here on this name hides the row() helper, so the tile has to be made before it.
        QQuickItem* row = part(tile, "bars");
        int shown = 0;
        // A bar is recognised by its width of exactly 10; children of any other width are not
        // counted. A change to the bar width in QML must be made here too.
        for (QQuickItem* child : row->childItems())
            shown += child->width() == 10 ? 1 : 0;
        QCOMPARE(shown, bars);
        // Looks only at the URL handed to the image, so the result does not depend on a download.
        QCOMPARE(part(tile, "stackImage")->property("url").toUrl().isEmpty(), urls == 0);
    }

    // Every kind of tile, marked and not, on a left and a top dock, for a person to look at.
    void gallery()
    {
        const QList<QVariantMap> rows{
            row("video", {{"title", "clip.final"}, {"thumbKind", "file"}, {"checked", true}, {"on", true}, {"isSelected", true}}),
            row("addImport", {{"title", "Add Your Own"}, {"thumbKind", "action"}, {"thumbSymbol", "plus"}, {"caption", "Add Yours"},
                              {"chipAlwaysShown", true}}),
            row("playlistsHome", {{"title", "Playlists"}, {"thumbKind", "stack"}, {"chipAlwaysShown", true}, {"on", true}}),
            row("newPlaylist", {{"title", "New Playlist"}, {"thumbKind", "action"}, {"thumbSymbol", "plus"}, {"caption", "New"}}),
            row("loop", {{"checked", false}, {"showsLabel", true}}),
        };
        // Tiles are 148.5 high, so steps of 160 keep them apart; the fifth starts at 660 and ends
        // at 808.5, inside the 900 high stage.
        qreal y = 20;
        for (const QVariantMap& tile : rows) {
            QVERIFY(makeTile(tile, {20, y}));
            y += 160;
        }
        qreal x = 560;
        for (const char* edge : {"top", "bottom"}) {
            QVERIFY(makeTile(row("loop", {{"edge", edge}, {"on", true}, {"showsLabel", true}, {"tileWidth", 264.0}, {"isSelected", true}}),
                             {x, 40}));
            // A magnified tile is 264 wide, so 300 leaves a gap of 36 between the two.
            x += 300;
        }
        QVERIFY(makeTile(row("edit", {{"edge", "right"}, {"on", true}, {"thumbKind", "file"}}), {700, 300}));
        // Gives the scene time to load its images and draw before the picture is taken.
        QTest::qWait(200);
        QuickItems::keepShot(*m_view, QStringLiteral("dock-tiles"));
    }
};

QTEST_MAIN(TestDockTileView)
#include "tst_DockTileView.moc"
