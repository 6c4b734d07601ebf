// The loop card's action row and its two floating cards as a person uses them under X: the round
// buttons in their order, the picker and the popover above their buttons, clicks on them never
// reaching the layer behind the card that closes it, and the buttons that close what they opened.
#include "cards/LoopActionRowModel.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "support/PlayPathsRig.h"
#include "support/QuickItems.h"
#include "theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>
#include <functional>

namespace {

// The card over a layer that, like the preview panel's, closes the card on a click.
const char panel[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    id: panel
    width: 1040
    height: 760
    color: VXJColor.bg
    property int closeClicks: 0
    property var favorites: []

    MouseArea {
        anchors.fill: parent
        onClicked: panel.closeClicks += 1
    }

    // The card's own area takes every click that its controls leave, as in the panel.
    Item {
        anchors.centerIn: parent
        width: card.width
        height: card.height

        MouseArea {
            anchors.fill: parent
        }

        PreviewCardView {
            id: card
            objectName: "card"
            favoriteIds: panel.favorites
            onToggleFavorite: (loopId) => {
                const index = panel.favorites.indexOf(loopId)
                panel.favorites = index < 0 ? panel.favorites.concat([loopId]) : panel.favorites.filter((id) => id !== loopId)
            }
        }
    }
}
)";

QQuickItem* item(QQuickView& view, const char* name)
{
    QQuickItem* found = QuickItems::find(view.rootObject(), name);
    if (!found)
        qWarning() << "no item" << name;
    return found;
}

QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void clickAt(QQuickWindow& window, QQuickItem* item, QPointF local)
{
    QVERIFY(item);
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

// The text of the tool tip on show, empty when none is.
QString shownToolTip(QQuickItem* item)
{
    if (!item || !item->isVisible())
        return {};
    if (item->inherits("QQuickText") && item->parentItem() && item->parentItem()->inherits("QQuickPopupItem"))
        return item->property("text").toString();
    for (QQuickItem* child : item->childItems()) {
        const QString text = shownToolTip(child);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Where a control's own tool tip shows, in scene coordinates; empty while it is closed.
QRectF toolTipRect(QQuickItem* control, const char* name)
{
    auto* tip = control ? control->findChild<QObject*>(QLatin1String(name)) : nullptr;
    if (!tip || !tip->property("opened").toBool())
        return {};
    auto* content = tip->property("contentItem").value<QQuickItem*>();
    QQuickItem* popup = content ? content->parentItem() : nullptr;
    return popup ? popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())) : QRectF();
}

// Why a shown tool tip is not clear of its control, of what the control keeps open and of the
// other controls, or is off the window; empty when it is clear.
QString coveredBy(const QRectF& tip, QQuickItem* control, QQuickItem* keptOpen, const QList<QQuickItem*>& others = {})
{
    if (tip.isEmpty())
        return QStringLiteral("no tip shown");
    const auto text = [](const QRectF& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    const QRectF window(QPointF(0, 0), control->window()->size());
    if (!window.contains(tip))
        return QStringLiteral("tip %1 off the window").arg(text(tip));
    if (tip.intersects(sceneRect(control)))
        return QStringLiteral("tip %1 on its control %2").arg(text(tip), text(sceneRect(control)));
    if (keptOpen && tip.intersects(sceneRect(keptOpen)))
        return QStringLiteral("tip %1 on %2").arg(text(tip), text(sceneRect(keptOpen)));
    for (QQuickItem* other : others) {
        if (other->isVisible() && tip.intersects(sceneRect(other)))
            return QStringLiteral("tip %1 on %2").arg(text(tip), other->objectName());
    }
    return {};
}

// Keeps the pointer on `control` until `done` holds: on a busy machine the first move can come
// before the card has laid the control out where it stays. Each move shifts by a pixel, so that
// every one reaches the window as a move.
bool keepPointerOn(QQuickWindow& window, QQuickItem* control, const std::function<bool()>& done)
{
    int moves = 0;
    return QTest::qWaitFor(
        [&] {
            QTest::mouseMove(&window, sceneRect(control).center().toPoint() + QPoint(++moves % 2, 0));
            return done();
        },
        60000);
}

// Points at `control` until its tip opens.
bool pointerOpensTip(QQuickWindow& window, QQuickItem* control, const char* tipName)
{
    return keepPointerOn(window, control, [&] { return !toolTipRect(control, tipName).isEmpty(); });
}

// Points at `control` until the window shows the tool tip `expected`; answers the tip last shown.
QString pointerShowsTip(QQuickWindow& window, QQuickItem* control, const QString& expected)
{
    QString shown;
    keepPointerOn(window, control, [&] {
        shown = shownToolTip(window.contentItem());
        return shown == expected;
    });
    return shown;
}

Playlist playlist(const QString& id, const QString& name, const QStringList& loopIds)
{
    Playlist made;
    made.id = id;
    made.name = name;
    for (const QString& loopId : loopIds)
        made.items.append({PlaylistItemKind::loop, loopId, loopId});
    return made;
}

const QList<CatalogStub::Entry> catalog{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}}};

QList<ScreenDescriptor> twoDisplays()
{
    return PlayPathsRig::threeDisplays().mid(0, 2);
}

} // namespace

class tst_LoopCardActionViews : public QObject
{
    Q_OBJECT

    struct Shown
    {
        std::unique_ptr<PlaybackCoordinator> coordinator;
        std::unique_ptr<QQuickView> view;
        QQuickItem* card = nullptr;
        LoopActionRowModel* actions = nullptr;
    };

    static Shown show(PlayPathsRig& rig)
    {
        Shown shown;
        shown.coordinator = std::make_unique<PlaybackCoordinator>(PlaybackCoordinator::Dependencies{
            &rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.playPaths(); }});
        shown.view = std::make_unique<QQuickView>();
        Theme::installInto(*shown.view->engine());
        QQmlComponent component(shown.view->engine());
        component.setData(panel, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("LoopCardActions.qml"))));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return shown;
        }
        shown.view->setContent(QUrl(), &component, component.create());
        shown.card = QuickItems::find(shown.view->rootObject(), "card");
        shown.card->setProperty("engine", QVariant::fromValue(&rig.eng()));
        shown.card->setProperty("coordinator", QVariant::fromValue(shown.coordinator.get()));
        shown.card->setProperty("playlistLibrary", QVariant::fromValue(rig.playlists.get()));
        shown.card->setProperty("loop", QVariant::fromValue(*rig.catalog.catalog->loop("ocean")));
        shown.actions = shown.card->property("actions").value<LoopActionRowModel*>();
        shown.view->show();
        return shown;
    }

    static int closeClicks(QQuickView& view) { return view.rootObject()->property("closeClicks").toInt(); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        std::setlocale(LC_NUMERIC, "C");
    }

    void rowStandsInOrder()
    {
        PlayPathsRig rig(catalog, twoDisplays());
        Shown shown = show(rig);
        QVERIFY(shown.actions);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        qreal lastRight = -1;
        for (const char* name : {"adjustButton", "heartButton", "playlistButton", "displaysChip", "primaryButton"}) {
            QQuickItem* button = item(*shown.view, name);
            QVERIFY2(button && button->isVisible(), name);
            const QRectF rect = sceneRect(button);
            QVERIFY2(rect.left() > lastRight, name);
            lastRight = rect.right();
            if (qstrcmp(name, "primaryButton") != 0)
                QCOMPARE(rect.size(), QSizeF(44, 44));
        }
        // One display: no chip.
        rig.engine.screens->setScreens(twoDisplays().mid(0, 1), 1);
        QTRY_VERIFY(!item(*shown.view, "displaysChip")->isVisible());
    }

    void pickerFloatsAboveItsButtonAndKeepsItsClicks()
    {
        PlayPathsRig rig(catalog, twoDisplays());
        rig.playlists->upsert(playlist("p1", "Calm evenings", {"dunes", "ocean", "aurora"}));
        rig.playlists->upsert(playlist("p2", "Focus", {"dunes", "aurora", "fjord"}));
        Shown shown = show(rig);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        QQuickView& view = *shown.view;
        QQuickItem* button = item(view, "playlistButton");
        QCOMPARE(shown.actions->playlistLook().tooltip, QStringLiteral("In 1 playlist"));

        QuickItems::click(view, button);
        QTRY_VERIFY(item(view, "playlistRow1"));
        QQuickItem* picker = qobject_cast<QQuickItem*>(item(view, "playlistPicker"));
        QQuickItem* card = picker->childItems().value(0);
        QVERIFY(card);
        const QRectF buttonRect = sceneRect(button);
        const QRectF cardRect = sceneRect(card);
        QCOMPARE(cardRect.bottom(), buttonRect.bottom() - 56);
        QCOMPARE(cardRect.center().x(), buttonRect.center().x());
        QVERIFY(cardRect.width() >= 212);
        QCOMPARE(QuickItems::find(item(view, "playlistRow1"), "rowTitle")->property("text").toString(), QStringLiteral("Focus"));
        QuickItems::keepShot(view, QStringLiteral("loop-card-picker"));

        // A row adds the loop to Focus, 3 becomes 4; the picker stays open.
        QuickItems::click(view, item(view, "playlistRow1"));
        QTRY_COMPARE(rig.playlists->playlists()[1].items.size(), 4);
        QCOMPARE(shown.actions->playlistLook().tooltip, QStringLiteral("In 2 playlists"));
        QVERIFY(shown.actions->showPlaylistPopover());
        // The heading and the padding take their clicks too.
        QuickItems::click(view, item(view, "pickerHeading"));
        clickAt(view, card, QPointF(2, 2));
        QCOMPARE(closeClicks(view), 0);
        QuickItems::keepShot(view, QStringLiteral("loop-card-picker-added"));

        // Removing it again, then the button closes the picker.
        QuickItems::click(view, item(view, "playlistRow1"));
        QTRY_COMPARE(rig.playlists->playlists()[1].items.size(), 3);
        QuickItems::click(view, button);
        QTRY_VERIFY(!shown.actions->showPlaylistPopover());
        QTRY_VERIFY(!item(view, "playlistRow0"));
        QCOMPARE(closeClicks(view), 0);
    }

    void newPlaylistClosesThePickerBeforeTheBuilder()
    {
        PlayPathsRig rig(catalog, twoDisplays());
        Shown shown = show(rig);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        QQuickView& view = *shown.view;
        QuickItems::click(view, item(view, "playlistButton"));
        QTRY_VERIFY(item(view, "noPlaylists") && item(view, "noPlaylists")->isVisible());
        QVERIFY(item(view, "pickerSeparator"));
        QuickItems::keepShot(view, QStringLiteral("loop-card-picker-empty"));
        bool closedFirst = false;
        QSignalSpy asked(shown.card, SIGNAL(newPlaylist(QString, QString, QString)));
        connect(shown.actions, &LoopActionRowModel::newPlaylistRequested, this,
                [&] { closedFirst = !shown.actions->showPlaylistPopover(); });
        QuickItems::click(view, item(view, "newPlaylistRow"));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0], (QList<QVariant>{"loop", "ocean", "Ocean Drift"}));
        QVERIFY(closedFirst);
        QTRY_VERIFY(!item(view, "newPlaylistRow"));
        QCOMPARE(closeClicks(view), 0);
    }

    void popoverActsAndKeepsItsClicks()
    {
        // Display 2 shows "dunes", a catalog loop in the cache, so that it plays again when unfrozen.
        PlayPathsRig rig(catalog + QList<CatalogStub::Entry>{{"dunes", "Dunes", false, {{"1080", "https://example.com/1080.mp4"}}}},
                         twoDisplays());
        rig.cacheLoop("dunes");
        rig.playPaths()->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), PlaySource::hero);
        Shown shown = show(rig);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        QQuickView& view = *shown.view;
        QQuickItem* chip = item(view, "displaysChip");
        QuickItems::click(view, chip);
        QTRY_VERIFY(item(view, "displayRow1"));
        QCOMPARE(QuickItems::find(item(view, "displayRow1"), "rowTitle")->property("text").toString(), QStringLiteral("Display 2"));
        QQuickItem* popover = item(view, "displaysPopover")->childItems().value(0);
        QCOMPARE(sceneRect(popover).bottom(), sceneRect(chip).bottom() - 56);
        QuickItems::keepShot(view, QStringLiteral("loop-card-popover"));

        // Display 2's freeze button freezes it as the user's choice, then unfreezes it.
        rig.storeHeroStill(QStringLiteral("dunes"));
        QQuickItem* freeze = QuickItems::find(item(view, "displayRow1"), "freezeButton");
        QVERIFY(freeze && freeze->isVisible());
        QSignalSpy stillShown(&rig.eng(), &WallpaperEngine::wallpaperDisplayFrozen);
        QuickItems::click(view, freeze);
        QTRY_VERIFY(rig.eng().frozenDisplays().contains(2));
        QCOMPARE(rig.eng().frozenInfo().value(2).source, FreezeSource::manual);
        QTRY_COMPARE(QuickItems::find(freeze, "freezeSymbol")->property("name").toString(), QStringLiteral("play.fill"));
        QuickItems::keepShot(view, QStringLiteral("loop-card-popover-frozen"));
        // Unfrozen once the still has replaced its player: the display plays its loop again.
        QTRY_COMPARE_WITH_TIMEOUT(stillShown.count(), 1, 60000);
        QuickItems::click(view, freeze);
        QTRY_VERIFY(!rig.eng().frozenDisplays().contains(2));
        QTRY_COMPARE_WITH_TIMEOUT(rig.loopOn(2), QStringLiteral("dunes"), 60000);

        // Display 1's row sets the loop there alone.
        rig.cacheLoop("ocean");
        QuickItems::click(view, item(view, "displayRow0"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.loopOn(1), QStringLiteral("ocean"), 60000);
        // Display 2 keeps its loop.
        QCOMPARE(rig.loopOn(2), QStringLiteral("dunes"));
        QTRY_COMPARE(QuickItems::find(item(view, "displayRow0"), "checkmark")->opacity(), 1.0);
        QVERIFY(shown.actions->showDisplaysPopover());
        QCOMPARE(closeClicks(view), 0);

        // The chip closes it.
        QuickItems::click(view, chip);
        QTRY_VERIFY(!item(view, "displayRow0"));
        QCOMPARE(closeClicks(view), 0);
    }

    // A button's tip stays clear of the popover the button opens, also when the tip was open
    // before the click that opened it; a freeze button's tip stays clear of the whole popover, so
    // of the other rows' buttons.
    void toolTipsKeepClearOfTheirPopovers()
    {
        PlayPathsRig rig(catalog, twoDisplays());
        rig.playPaths()->playLoop(PlayPathsRig::file("dunes.mp4"), QStringLiteral("dunes"), PlaySource::hero);
        rig.playlists->upsert(playlist("p1", "Calm evenings", {"dunes"}));
        Shown shown = show(rig);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        QQuickView& view = *shown.view;

        QList<QQuickItem*> actionRow;
        for (const char* name : {"adjustButton", "heartButton", "playlistButton", "displaysChip", "primaryButton"})
            actionRow.append(item(view, name));
        for (const char* name : {"playlistButton", "displaysChip"}) {
            QQuickItem* button = item(view, name);
            const bool picker = qstrcmp(name, "playlistButton") == 0;
            // Nothing open: the tip shows above its button, as tips do.
            QVERIFY(pointerOpensTip(view, button, "toolTip"));
            QVERIFY(toolTipRect(button, "toolTip").bottom() <= sceneRect(button).top());
            // Clicked with the tip open: the popover opens over the button, the tip moves clear.
            QuickItems::click(view, button);
            QQuickItem* loader = item(view, picker ? "playlistPicker" : "displaysPopover");
            QTRY_VERIFY(loader->childItems().value(0));
            QQuickItem* popover = loader->childItems().value(0);
            // Where it settles, over the button.
            QTRY_COMPARE(sceneRect(popover).bottom(), sceneRect(button).bottom() - 56);
            QTRY_COMPARE_WITH_TIMEOUT(coveredBy(toolTipRect(button, "toolTip"), button, popover, actionRow), QString(), 60000);
            QuickItems::keepShot(view, QStringLiteral("loop-card-%1-tip").arg(picker ? "picker" : "popover"));
            // Closed again, the tip goes back above the button.
            QuickItems::click(view, button);
            QTRY_VERIFY(!loader->childItems().value(0));
            QTRY_VERIFY_WITH_TIMEOUT(toolTipRect(button, "toolTip").bottom() <= sceneRect(button).top(), 60000);
            // Opened by a click as the pointer arrives, before its tip opens.
            QTest::mouseMove(&view, QPoint(5, 5));
            QTRY_VERIFY(toolTipRect(button, "toolTip").isEmpty());
            QuickItems::click(view, button);
            QTRY_VERIFY(loader->childItems().value(0));
            QTRY_COMPARE(sceneRect(loader->childItems().value(0)).bottom(), sceneRect(button).bottom() - 56);
            QTRY_COMPARE_WITH_TIMEOUT(coveredBy(toolTipRect(button, "toolTip"), button, loader->childItems().value(0), actionRow), QString(), 60000);
            if (picker) {
                QuickItems::click(view, button);
                QTRY_VERIFY(!loader->childItems().value(0));
            }
        }

        // Each display's freeze button: its tip beside the popover, clear of every row.
        QQuickItem* popover = item(view, "displaysPopover")->childItems().value(0);
        QVERIFY(popover);
        for (const char* row : {"displayRow0", "displayRow1"}) {
            QQuickItem* freeze = QuickItems::find(item(view, row), "freezeButton");
            QTRY_VERIFY(freeze && freeze->isVisible());
            QVERIFY(pointerOpensTip(view, freeze, "freezeToolTip"));
            QTRY_COMPARE_WITH_TIMEOUT(coveredBy(toolTipRect(freeze, "freezeToolTip"), freeze, popover, actionRow), QString(), 60000);
            QuickItems::keepShot(view, QStringLiteral("loop-card-freeze-tip-%1").arg(row));
        }
        QCOMPARE(closeClicks(view), 0);
    }

    void heartTwiceRestoresSetAndLook()
    {
        PlayPathsRig rig(catalog, twoDisplays());
        Shown shown = show(rig);
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get(), 60000));
        QQuickView& view = *shown.view;
        QQuickItem* heart = item(view, "heartButton");
        const QImage before = view.grabWindow();
        // Clicked as the pointer arrives, before its tool tip opens: the tip opens with the new text.
        QuickItems::click(view, heart);
        QTRY_VERIFY(shown.actions->isFavorite());
        QCOMPARE(QuickItems::find(heart, "symbol")->property("name").toString(), QStringLiteral("heart.fill"));
        QCOMPARE(pointerShowsTip(view, heart, QStringLiteral("Remove from favorites")), QStringLiteral("Remove from favorites"));
        QuickItems::keepShot(view, QStringLiteral("loop-card-favourite"));
        // Clicked again while the tip is open: it follows.
        QuickItems::click(view, heart);
        QTRY_VERIFY(!shown.actions->isFavorite());
        QCOMPARE(pointerShowsTip(view, heart, QStringLiteral("Save to favorites")), QStringLiteral("Save to favorites"));
        QCOMPARE(view.rootObject()->property("favorites").toStringList(), QStringList());
        QCOMPARE(QuickItems::find(heart, "symbol")->property("name").toString(), QStringLiteral("heart"));
        const QRect heartPixels = (sceneRect(heart).toRect());
        const qreal ratio = view.devicePixelRatio();
        const QRect scaled(heartPixels.topLeft() * ratio, heartPixels.size() * ratio);
        QTRY_COMPARE(view.grabWindow().copy(scaled), before.copy(scaled));
        QCOMPARE(closeClicks(view), 0);
    }
};

QTEST_MAIN(tst_LoopCardActionViews)
#include "tst_LoopCardActionViews.moc"
