// The imported-video card and the saved-version card as a person sees them under X: the frame's
// texts, the row's buttons in order and their texts per state, the saved version's pill once it
// plays, the video card's primary button turning to "Remove wallpaper" once the video shows
// everywhere, and its picker closing before a new playlist is asked for.
#include "cards/EditPreviewCardModel.h"
#include "cards/VideoPreviewCardModel.h"
#include "support/EditLibraryFixture.h"
#include "support/PlayPathsRig.h"
#include "support/QuickItems.h"
#include "support/RecordingCardHost.h"
#include "support/StubCloudFunctions.h"
#include "theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>

namespace {

// Milliseconds, and only an upper bound: each wait ends as soon as its condition holds, so a long
// deadline costs time only when a test fails.
constexpr int eventDeadline = 60000;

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

    MouseArea {
        anchors.fill: parent
        onClicked: panel.closeClicks += 1
    }

    Item {
        anchors.centerIn: parent
        width: card.width
        height: card.height

        MouseArea {
            anchors.fill: parent
        }

        %1 {
            id: card
            objectName: "card"
        }
    }
}
)";

// Searches from the root item by name. The warning says which item was missing, which a null
// pointer alone would not tell in the log.
QQuickItem* item(QQuickView& view, const char* name)
{
    QQuickItem* found = QuickItems::find(view.rootObject(), name);
    if (!found)
        qWarning() << "no item" << name;
    return found;
}

// A missing item yields a text such as "<no frameTitle>", so the comparison fails with the item's
// name in its message instead of looking like an empty text.
QString textOf(QQuickItem* within, const char* name)
{
    QQuickItem* found = QuickItems::find(within, name);
    return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Scene coordinates let items with different parents be compared, as the row order and the pill's
// place inside the frame need.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Puts the card type in place of %1 in the panel and loads the result into a view that is not
// shown yet, so that callers can set the card's properties first. The theme goes into the engine
// before the QML is loaded, because the panel uses its colours. If the component has errors they
// are logged and the view comes back without a root item.
std::unique_ptr<QQuickView> showCard(const char* type)
{
    auto view = std::make_unique<QQuickView>();
    Theme::installInto(*view->engine());
    QQmlComponent component(view->engine());
    // The QML comes from memory; the URL only gives it a base address and a name for error
    // messages, so no such file has to exist.
    component.setData(QByteArray(panel).replace("%1", type), QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("CardViews.qml"))));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return view;
    }
    view->setContent(QUrl(), &component, component.create());
    return view;
}

// The buttons stand left to right in this order, the round ones 44 × 44.
void checkRowOrder(QQuickView& view, const QList<const char*>& names)
{
    // Starts left of the scene, so that a first button standing at x = 0 still passes the strict
    // comparison.
    qreal lastRight = -1;
    for (const char* name : names) {
        QQuickItem* button = item(view, name);
        // A failed check returns from this helper only: the test is marked as failed, but its
        // caller carries on with the next line.
        QVERIFY2(button && button->isVisible(), name);
        const QRectF rect = sceneRect(button);
        // Strictly greater: buttons that overlap or merely touch fail. With a button from 100 to
        // 144, the next one has to start beyond 144.
        QVERIFY2(rect.left() > lastRight, name);
        lastRight = rect.right();
        if (qstrcmp(name, "primaryButton") != 0)
            QCOMPARE(rect.size(), QSizeF(44, 44));
    }
}

// Gives an empty string both when the symbol does not exist and when it is hidden, so comparing
// with QString() means that no arrow is on show, however the card achieves that.
QString primarySymbol(QQuickView& view)
{
    QQuickItem* symbol = QuickItems::find(item(view, "primaryButton"), "ctaSymbol");
    return symbol && symbol->isVisible() ? symbol->property("name").toString() : QString();
}

// Keeps the pictures of a run at double scale apart from those at normal scale. The variable is
// compared as text, so only exactly "2" counts.
QString suffix()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR") == "2" ? QStringLiteral("-scale2") : QString();
}

} // namespace

// Each test builds its own rig, fixtures and card window, so none depends on what another left
// behind. The objects a card points to are declared before its view and therefore outlive it.
class tst_ImportedAndSavedCardViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without an X display the scene is drawn in software. The graphics API has to be chosen
        // before the first Quick window exists, hence here and not in showCard.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // On Unix the Qt application takes over the environment's locale when it is constructed,
        // which may bring a decimal comma to C number functions. This runs after that and puts the
        // point back.
        std::setlocale(LC_NUMERIC, "C");
    }

    void videoCardTextsAndPrimary()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, PlayPathsRig::threeDisplays().mid(0, 2));
        // The play paths are passed as a function, so the coordinator asks the rig for them when
        // it needs them instead of keeping a pointer from this moment.
        PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.playPaths(); }});
        auto view = showCard("VideoPreviewCard");
        QQuickItem* card = item(*view, "card");
        QVERIFY(card);
        UserVideo video;
        video.filename = QStringLiteral("Beach Day.mov");
        video.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        video.fileURL = PlayPathsRig::file(video.filename);
        // Properties are set by name, before the window shows. Qt takes a misspelt name as a new
        // dynamic property without failing the test, so such a slip only surfaces in the checks
        // further down.
        card->setProperty("engine", QVariant::fromValue(&rig.eng()));
        card->setProperty("coordinator", QVariant::fromValue(&coordinator));
        card->setProperty("playlistLibrary", QVariant::fromValue(rig.playlists.get()));
        card->setProperty("video", QVariant::fromValue(video));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), eventDeadline));

        QQuickItem* frame = item(*view, "videoMediaFrame");
        // Upper-cased before comparing, so the check holds whether the text is stored in capitals
        // or only drawn so.
        QCOMPARE(textOf(frame, "frameEyebrow").toUpper(), QStringLiteral("MY IMPORTS"));
        // The title drops the extension: "Beach Day.mov" reads "Beach Day".
        QCOMPARE(textOf(frame, "frameTitle"), QStringLiteral("Beach Day"));
        checkRowOrder(*view, {"trashButton", "playlistButton", "primaryButton"});
        QCOMPARE(QuickItems::find(item(*view, "trashButton"), "symbol")->property("name").toString(), QStringLiteral("trash"));
        QCOMPARE(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Set as wallpaper"));
        QCOMPARE(primarySymbol(*view), QStringLiteral("arrow.right"));
        QuickItems::keepShot(*view, QStringLiteral("video-card") + suffix());

        QuickItems::click(*view, item(*view, "primaryButton"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Remove wallpaper"), eventDeadline);
        QCOMPARE(item(*view, "primaryButton")->property("kind").toString(), QStringLiteral("destructive"));
        QCOMPARE(primarySymbol(*view), QString());
        // The second display is the one checked, since a press that reached only the first would
        // leave it without the video.
        QCOMPARE(rig.playing(2), video.fileURL.toLocalFile());
        QuickItems::keepShot(*view, QStringLiteral("video-card-everywhere") + suffix());

        // The same button now does the opposite: it stops the video, and its text goes back once
        // the display state has changed.
        QuickItems::click(*view, item(*view, "primaryButton"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Set as wallpaper"), eventDeadline);
        QCOMPARE(rig.playing(1), QString());
        // The panel counts clicks that land outside the card, so zero shows that neither press
        // fell through to the layer that would close it.
        QCOMPARE(view->rootObject()->property("closeClicks").toInt(), 0);
    }

    void videoCardNewPlaylistClosesThePickerFirst()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, PlayPathsRig::threeDisplays().mid(0, 1));
        auto view = showCard("VideoPreviewCard");
        QQuickItem* card = item(*view, "card");
        UserVideo video;
        video.filename = QStringLiteral("clip.mp4");
        video.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        video.fileURL = PlayPathsRig::file(video.filename);
        card->setProperty("engine", QVariant::fromValue(&rig.eng()));
        card->setProperty("playlistLibrary", QVariant::fromValue(rig.playlists.get()));
        card->setProperty("video", QVariant::fromValue(video));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), eventDeadline));
        auto* model = card->property("model").value<VideoPreviewCardModel*>();
        QVERIFY(model);

        QuickItems::click(*view, item(*view, "playlistButton"));
        // The row is looked up anew on each try, because the picker's content does not exist until
        // the picker has opened.
        QTRY_VERIFY_WITH_TIMEOUT(item(*view, "newPlaylistRow") && item(*view, "newPlaylistRow")->isVisible(), eventDeadline);
        QuickItems::keepShot(*view, QStringLiteral("video-card-picker") + suffix());
        bool closedFirst = false;
        // The string form of the signal is needed because newPlaylist is looked up on the QML card
        // by name, with no C++ member to point to.
        QSignalSpy asked(card, SIGNAL(newPlaylist(QString, QString, QString)));
        // Reads the picker's state at the moment the request is sent. Checking after the click
        // would also pass if the picker closed only after the request.
        connect(model, &VideoPreviewCardModel::newPlaylistRequested, this, [&] { closedFirst = !model->showPlaylistPopover(); });
        QuickItems::click(*view, item(*view, "newPlaylistRow"));
        QCOMPARE(asked.count(), 1);
        // The id goes out in capitals and without braces, unlike QUuid's own toString(), and the
        // name keeps its extension, unlike the frame's title.
        QCOMPARE(asked[0], (QList<QVariant>{"userVideo", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "clip.mp4"}));
        QVERIFY(closedFirst);
        // Uses the plain search, as item() would log a warning for the very absence that is
        // awaited here.
        QTRY_VERIFY_WITH_TIMEOUT(!QuickItems::find(view->rootObject(), "newPlaylistRow"), eventDeadline);
        QCOMPARE(view->rootObject()->property("closeClicks").toInt(), 0);
    }

    // Ready: the arrow and a press that plays; unlisted (pending): "Preparing…", no arrow, and a
    // press that does nothing. The trash button asks first.
    void editCardPerState()
    {
        StubCloudFunctions functions;
        LibraryFixture f;
        functions.startWithStoredVersions(f, {StubCloudFunctions::version(QStringLiteral("V1"), QStringLiteral("Warm <b>Ocean</b>"))});
        // Failed checks inside the fixture's start only leave that function, so the test has to
        // stop here itself; otherwise it would go on to take the first of a list that may be
        // empty.
        if (QTest::currentTestFailed())
            return;

        PlayPathsRig rig(QList<CatalogStub::Entry>{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}}},
                         PlayPathsRig::threeDisplays().mid(0, 2));
        PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.playPaths(); }});
        QStringList journal;
        RecordingCardHost host(journal);
        auto view = showCard("EditPreviewCard");
        QQuickItem* card = item(*view, "card");
        card->setProperty("editLibrary", QVariant::fromValue(f.library.get()));
        card->setProperty("catalog", QVariant::fromValue(rig.catalog.catalog.get()));
        card->setProperty("stills", QVariant::fromValue(f.stills.get()));
        card->setProperty("coordinator", QVariant::fromValue(&coordinator));
        card->setProperty("editPlayback", QVariant::fromValue(&rig.editPlayback));
        card->setProperty("engine", QVariant::fromValue(&rig.eng()));
        // A QVariant records the static type it is given. Without the cast it would hold a
        // RecordingCardHost pointer rather than the CardHost pointer named here.
        card->setProperty("host", QVariant::fromValue(static_cast<CardHost*>(&host)));
        card->setProperty("edit", QVariant::fromValue(f.library->edits().first()));
        auto* model = card->property("model").value<EditPreviewCardModel*>();
        QVERIFY(model);
        model->setEditStore(f.store.get());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), eventDeadline));

        QQuickItem* frame = item(*view, "editMediaFrame");
        QCOMPARE(textOf(frame, "frameEyebrow").toUpper(), QStringLiteral("ADJUSTED"));
        QCOMPARE(textOf(frame, "frameTitle"), QStringLiteral("Warm <b>Ocean</b>"));
        // The text property returns the raw string in any format, so the comparison above cannot
        // tell whether the tags would be drawn or interpreted; the format can.
        QCOMPARE(QuickItems::find(frame, "frameTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        checkRowOrder(*view, {"trashButton", "primaryButton"});
        QCOMPARE(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Set as wallpaper"));
        QCOMPARE(item(*view, "primaryButton")->property("kind").toString(), QStringLiteral("primary"));
        QCOMPARE(primarySymbol(*view), QStringLiteral("arrow.right"));
        // The still arrives on its own time, so it is awaited before the picture is kept.
        QTRY_VERIFY_WITH_TIMEOUT(f.stills->url("V1"), eventDeadline);
        QVERIFY(!item(*view, "displaysPill")->isVisible());
        QuickItems::keepShot(*view, QStringLiteral("edit-card-ready") + suffix());

        // Once the version plays, the card names the displays that show it.
        QuickItems::click(*view, item(*view, "primaryButton"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.playing(2), f.store->storedFilePath("V1"), eventDeadline);
        QTRY_VERIFY_WITH_TIMEOUT(item(*view, "displaysPill")->isVisible(), eventDeadline);
        // With both displays showing the version, the pill names the first and counts the rest:
        // two displays give "Display 1" and "+1".
        QCOMPARE(textOf(item(*view, "displaysPill"), "pillText"), QStringLiteral("On Display 1 +1"));
        const QRectF pill = sceneRect(item(*view, "displaysPill"));
        QVERIFY(sceneRect(frame).contains(pill));
        // Together with the containment check, this puts the pill's top left corner in the frame's
        // upper left quarter without fixing exact margins.
        QVERIFY(pill.top() < sceneRect(frame).center().y() && pill.left() < sceneRect(frame).center().x());
        QuickItems::keepShot(*view, QStringLiteral("edit-card-on") + suffix());
        // Stops display 1 alone. One display is left, so the pill has to switch to its name and
        // drop the count.
        rig.playPaths()->stopLoop(1, QStringLiteral("test"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(item(*view, "displaysPill"), "pillText"), QStringLiteral("On Display 2"), eventDeadline);

        QuickItems::click(*view, item(*view, "trashButton"));
        QCOMPARE(host.questions.size(), 1);
        QCOMPARE(host.questions[0].title, QStringLiteral("Delete this version?"));

        // A version the library does not hold yet, whose source loop left the catalog: a plain fill.
        LoopEdit unlisted;
        unlisted.id = QStringLiteral("V2");
        unlisted.sourceLoopId = QStringLiteral("gone");
        unlisted.name = QStringLiteral("Cold Dunes");
        card->setProperty("edit", QVariant::fromValue(unlisted));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Preparing…"), eventDeadline);
        QCOMPARE(primarySymbol(*view), QString());
        QVERIFY(item(*view, "plainMedia")->isVisible());
        QuickItems::keepShot(*view, QStringLiteral("edit-card-preparing") + suffix());
        // Display 2 was still playing V1. This call names no display, unlike the one above, and
        // clears playback before the press, so that anything playing afterwards would come from
        // the press.
        rig.playPaths()->stopLoop(QStringLiteral("user"));
        QuickItems::click(*view, item(*view, "primaryButton"));
        // Lets pending events run once, so that a reaction queued by the click would have happened
        // before the check that nothing plays.
        QTest::qWait(0);
        QCOMPARE(rig.playing(1), QString());
        QCOMPARE(view->rootObject()->property("closeClicks").toInt(), 0);
    }

    // A render held at its start reads "Rendering 0%", a failed one "Render failed"; neither has
    // the arrow or plays.
    void editCardWhileRenderingAndFailed()
    {
        StubCloudFunctions functions;
        LibraryFixture f;
        f.addCachedLoop(QStringLiteral("ocean"));
        f.renderers.holding = true;
        // The renderer is told which output to fail by file name, which carries the version's id:
        // FAILS gives edit-render-FAILS.mp4.
        f.renderers.failing = {QStringLiteral("edit-render-FAILS.mp4")};
        f.make();
        // The order matters: the test later takes HELD as the first of the library's edits and
        // FAILS as the last.
        const QJsonArray list{StubCloudFunctions::version(QStringLiteral("HELD"), QStringLiteral("Held")),
                              StubCloudFunctions::version(QStringLiteral("FAILS"), QStringLiteral("Fails"))};
        // Queued before the library starts, so that the answer is ready when it asks for the list.
        functions.server.enqueue(200, QJsonDocument(QJsonObject{{"edits", list}}).toJson(QJsonDocument::Compact));
        f.library->start(QStringLiteral("user-1"));
        // With the renderer holding, progress stays at 0, so the button's text can be compared
        // further down without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(f.library->state().value("HELD"), EditState::makeRendering(0), eventDeadline);

        PlayPathsRig rig(QList<CatalogStub::Entry>{}, PlayPathsRig::threeDisplays().mid(0, 1));
        PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.playPaths(); }});
        auto view = showCard("EditPreviewCard");
        QQuickItem* card = item(*view, "card");
        card->setProperty("editLibrary", QVariant::fromValue(f.library.get()));
        card->setProperty("coordinator", QVariant::fromValue(&coordinator));
        card->setProperty("edit", QVariant::fromValue(f.library->edits().first()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), eventDeadline));
        QCOMPARE(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Rendering 0%"));
        QCOMPARE(primarySymbol(*view), QString());
        checkRowOrder(*view, {"trashButton", "primaryButton"});
        QuickItems::keepShot(*view, QStringLiteral("edit-card-rendering") + suffix());

        // The held render goes first; the second then fails.
        f.renderers.releaseAll();
        // The same card is handed the other version and has to follow that one's state from here
        // on.
        card->setProperty("edit", QVariant::fromValue(f.library->edits().last()));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(item(*view, "primaryButton"), "ctaText"), QStringLiteral("Render failed"), eventDeadline);
        QCOMPARE(primarySymbol(*view), QString());
        // A failed version can still be deleted, so its trash button has to stay.
        QVERIFY(item(*view, "trashButton")->isVisible());
        QuickItems::click(*view, item(*view, "primaryButton"));
        QTest::qWait(0);
        QCOMPARE(rig.playing(1), QString());
        QuickItems::keepShot(*view, QStringLiteral("edit-card-failed") + suffix());
    }
};

QTEST_MAIN(tst_ImportedAndSavedCardViews)
#include "tst_ImportedAndSavedCardViews.moc"
