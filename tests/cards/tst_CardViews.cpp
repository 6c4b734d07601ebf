// The cards' views drawn by the software Quick backend: call-to-action labels of every kind, the
// media frame's title, and the loop card over an engine with fake players, a still from the
// application's folder and a preview served on loopback.
#include "theme/HeroCTAStyle.h"
#include "cards/LoopPreviewPlayer.h"
#include "cards/PreviewCardModel.h"
#include "editor/AdjustSession.h"
#include "platform/core/AppPaths.h"
#include "support/EngineFixture.h"
#include "support/QuickItems.h"
#include "support/StubHttpServer.h"
#include "support/TestMedia.h"
#include "theme/Theme.h"
#include "theme/VXJColor.h"

#include <QFile>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <chrono>
#include <clocale>

namespace {

const char labels[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    width: 900
    height: 300
    color: VXJColor.bg

    Column {
        x: 40
        y: 40
        spacing: 24

        Row {
            spacing: 24
            HeroCTALabel { objectName: "empty"; kind: "primary" }
            HeroCTALabel { objectName: "short"; kind: "primary"; text: "Set" }
            HeroCTALabel { objectName: "long"; kind: "primary"; text: "Set as wallpaper on every display you have" }
            HeroCTALabel { objectName: "working"; kind: "primary"; text: "Set as wallpaper"; working: true }
        }
        Row {
            spacing: 24
            HeroCTALabel { objectName: "primary"; kind: "primary"; text: "Set on all displays"; systemName: "arrow.right" }
            HeroCTALabel { objectName: "pro"; kind: "pro"; text: "Upgrade"; systemName: "arrow.right" }
            HeroCTALabel { objectName: "destructive"; kind: "destructive"; text: "Remove wallpaper"; systemName: "arrow.right" }
        }
        Row {
            spacing: 24
            HeroCTALabel { objectName: "ghost"; kind: "ghost"; text: "Cancel"; systemName: "arrow.right" }
            HeroCTALabel { objectName: "displayActive"; kind: "displayActive"; text: "Display A"; systemName: "arrow.right" }
            HeroCTALabel { objectName: "displayTarget"; kind: "displayTarget"; text: "Display B"; systemName: "arrow.right" }
        }
    }
}
)";

const char frames[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    width: 960
    height: 1660
    color: VXJColor.bg

    // A media frame over a plain fill.
    component Framed: AuxPreviewFrame {
        id: framed
        Rectangle {
            anchors.fill: parent
            radius: framed.cornerRadius
            color: VXJColor.bgDeep
        }
    }

    Column {
        x: 40
        y: 40
        spacing: 40
        Framed { objectName: "shortTitle"; eyebrow: "My Imports"; title: "Ocean" }
        Framed { objectName: "mediumTitle"; eyebrow: "Adjusted"; title: "Northern Lights Over Quiet Fjords" }
        Framed { objectName: "longTitle"; eyebrow: ""; title: "A very long title that cannot fit on one line even at sixty percent of its size" }
    }
}
)";

const char loopCard[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    width: 1040
    height: 700
    color: VXJColor.bg
    property alias card: card

    PreviewCardView {
        id: card
        objectName: "card"
        anchors.centerIn: parent
    }
}
)";

std::unique_ptr<QQuickView> show(const char* qml, const QString& name)
{
    auto view = std::make_unique<QQuickView>();
    Theme::installInto(*view->engine());
    QQmlComponent component(view->engine());
    component.setData(qml, QUrl::fromLocalFile(QDir::temp().filePath(name + QStringLiteral(".qml"))));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return nullptr;
    }
    view->setContent(QUrl(), &component, component.create());
    view->show();
    return view;
}

QQuickItem* item(QQuickView& view, const char* name)
{
    QQuickItem* found = QuickItems::find(view.rootObject(), name);
    if (!found)
        qWarning() << "no item" << name;
    return found;
}

// A clip served on loopback for as many requests as a player makes.
QString servedClip(StubHttpServer& server, int replies = 12)
{
    const QString clip = TestMedia::generate(QStringLiteral("card-preview-blue-640x360.mp4"),
                                             {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t", "2", "-c:v",
                                              "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    QFile file(clip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    for (int reply = 0; reply < replies; ++reply)
        server.enqueue(200, bytes, "Content-Type: video/mp4\r\n");
    return server.baseUrl() + QStringLiteral("ocean-hd.mp4");
}

// A still in the application's cache folder: a dusk gradient the video replaces.
QString stillFile()
{
    QImage still(1280, 720, QImage::Format_RGB32);
    QPainter painter(&still);
    QLinearGradient gradient(0, 0, 0, 720);
    gradient.setColorAt(0, QColor(40, 60, 120));
    gradient.setColorAt(1, QColor(230, 140, 80));
    painter.fillRect(still.rect(), gradient);
    painter.end();
    const QString path = AppPaths::cacheSubdirectory(QStringLiteral("heroStills")) + QStringLiteral("/ocean.png");
    still.save(path);
    return path;
}

// A loop with the still and one preview address for HD and SD.
Loop stillAndPreview(const QString& preview)
{
    Loop loop;
    loop.id = QStringLiteral("ocean");
    loop.title = QStringLiteral("Ocean Drift");
    loop.heroStillUrl = QUrl::fromLocalFile(stillFile()).toString();
    loop.previewHdUrl = preview;
    loop.previewUrl = preview;
    return loop;
}

// The loop card of `loop`, shown and exposed; null when it is not.
std::unique_ptr<QQuickView> showCard(const Loop& loop, const QString& name)
{
    auto view = show(loopCard, name);
    if (!view)
        return nullptr;
    QuickItems::find(view->rootObject(), "card")->setProperty("loop", QVariant::fromValue(loop));
    if (!QTest::qWaitForWindowExposed(view.get(), 60000))
        return nullptr;
    return view;
}

// Whether the picture in `region` of the two shots differs: something moves there.
bool differs(const QImage& before, const QImage& after, const QRect& region)
{
    int changed = 0;
    for (int y = region.top(); y <= region.bottom(); y += 16) {
        for (int x = region.left(); x <= region.right(); x += 16)
            changed += before.pixel(x, y) != after.pixel(x, y);
    }
    return changed > 3;
}

// The item's area in the view's pixels.
QRect pixelsOf(QQuickView& view, QQuickItem* item)
{
    const QRectF scene = item->mapRectToScene(item->boundingRect());
    return QRect((scene.topLeft() * view.devicePixelRatio()).toPoint(), (scene.size() * view.devicePixelRatio()).toSize());
}

// The picture in `region` goes on changing, shot after shot, for `span` and at least four shots: a
// preview that froze on one frame (its first, or its last after a pass) fails within a wait.
void keepsMoving(QQuickView& view, const QRect& region, std::chrono::milliseconds span)
{
    QDeadlineTimer over(span);
    QImage last = view.grabWindow();
    for (int changes = 0; changes < 4 || !over.hasExpired(); ++changes) {
        QImage next;
        QTRY_VERIFY_WITH_TIMEOUT(differs(last, next = view.grabWindow(), region), 20000);
        last = next;
    }
}

} // namespace

class tst_CardViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        std::setlocale(LC_NUMERIC, "C");
    }

    void callToActionLabels()
    {
        auto view = show(labels, QStringLiteral("Labels"));
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), 60000));
        QuickItems::keepShot(*view, QStringLiteral("cta-labels"));

        // An empty label is the two paddings wide; a long one widens without a limit.
        QCOMPARE(item(*view, "empty")->size(), QSizeF(48, 44));
        QVERIFY(item(*view, "long")->width() > 2 * item(*view, "short")->width());
        QCOMPARE(item(*view, "long")->height(), 44.0);

        // The symbol takes the kind's colour; the text is shown in capitals, the symbol is not text.
        for (const char* kind : {"primary", "pro", "destructive", "ghost", "displayActive", "displayTarget"}) {
            QQuickItem* label = item(*view, kind);
            const TextStyle style = HeroCTAStyle::look(*HeroCTAStyle::kindNamed(QString::fromLatin1(kind)));
            auto* symbol = QuickItems::find(label, "ctaSymbol");
            QVERIFY(symbol && symbol->isVisible());
            QCOMPARE(symbol->property("color").value<QColor>().rgba(), style.color.rgba());
            auto* text = QuickItems::find(label, "ctaText");
            QCOMPARE(text->property("color").value<QColor>().rgba(), style.color.rgba());
            QCOMPARE(text->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
        }

        // Working: the spinner alone.
        QQuickItem* working = item(*view, "working");
        QVERIFY(QuickItems::find(working, "ctaSpinner")->isVisible());
        QVERIFY(!QuickItems::find(working, "ctaContent")->isVisible());

        // displayActive has primary's fill but no glow around the capsule.
        const QImage shot = view->grabWindow();
        // Device pixels per logical one, from the picture itself: the software backend's grab does
        // not always carry its ratio.
        const qreal ratio = qreal(shot.width()) / view->width();
        const auto besideCapsule = [&](const char* name) {
            QQuickItem* label = item(*view, name);
            return shot.pixelColor((label->mapToScene(QPointF(label->width() / 2, label->height() + 4)) * ratio).toPoint());
        };
        const auto insideCapsule = [&](const char* name) {
            QQuickItem* label = item(*view, name);
            return shot.pixelColor((label->mapToScene(QPointF(label->width() / 2, 4)) * ratio).toPoint());
        };
        QCOMPARE(besideCapsule("displayActive"), VXJColor::bg());
        QVERIFY(besideCapsule("primary") != VXJColor::bg());
        QVERIFY(std::abs(insideCapsule("displayActive").hue() - insideCapsule("primary").hue()) < 8);
        QCOMPARE(HeroCTAStyle::look(HeroCTAStyle::Kind::displayActive).glowRadius, 0.0);
    }

    void frameTitleShrinksThenTruncates()
    {
        auto view = show(frames, QStringLiteral("Frames"));
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), 60000));
        QuickItems::keepShot(*view, QStringLiteral("frame-titles"));
        const auto title = [&](const char* frame) { return QuickItems::find(item(*view, frame), "frameTitle"); };
        const auto shownSize = [&](const char* frame) { return title(frame)->property("fontInfo").toMap().value("pixelSize").toInt(); };
        const auto eyebrow = [&](const char* frame) { return QuickItems::find(item(*view, frame), "frameEyebrow"); };

        QVERIFY(!title("shortTitle")->property("truncated").toBool());
        QVERIFY(!title("mediumTitle")->property("truncated").toBool());
        // The short title keeps 38; the medium one fits by shrinking, never below 60 % of it.
        QCOMPARE(shownSize("shortTitle"), 38);
        QVERIFY2(shownSize("mediumTitle") < 38 && shownSize("mediumTitle") >= 23, qPrintable(QString::number(shownSize("mediumTitle"))));
        QCOMPARE(shownSize("longTitle"), 23);
        QVERIFY(title("mediumTitle")->property("contentWidth").toReal() <= title("mediumTitle")->width());
        QVERIFY(title("longTitle")->property("truncated").toBool());
        QCOMPARE(title("longTitle")->property("lineCount").toInt(), 1);
        // An empty eyebrow keeps its line: the title stays where it is.
        QCOMPARE(title("longTitle")->y(), title("shortTitle")->y());
        QCOMPARE(eyebrow("shortTitle")->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
    }

    void loopCardShowsStillThenVideo()
    {
        StubHttpServer server;
        EngineFixture fixture;
        fixture.screens->setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080), QStringLiteral("A")),
                                     FakeScreenSource::display(2, QRect(1920, 0, 1920, 1080), QStringLiteral("B"))},
                                    1);
        WallpaperEngine engine(fixture.dependencies());
        engine.playTransient(QUrl::fromLocalFile("/videos/ocean.mp4"), QStringLiteral("ocean"), 2, false);

        Loop loop;
        loop.id = QStringLiteral("ocean");
        loop.title = QStringLiteral("Ocean Drift");
        loop.season = QStringLiteral("Summer");
        // A tag that opens a right-to-left override reverses itself only, not what follows it.
        loop.tags = {QStringLiteral("calm"), QStringLiteral("\u202Eblue"), QStringLiteral("water"), QStringLiteral("slow")};
        loop.heroStillUrl = QUrl::fromLocalFile(stillFile()).toString();
        loop.previewHdUrl = servedClip(server);
        loop.previewUrl = loop.previewHdUrl;

        auto view = show(loopCard, QStringLiteral("LoopCard"));
        QVERIFY(view);
        QQuickItem* card = item(*view, "card");
        card->setProperty("engine", QVariant::fromValue(&engine));
        card->setProperty("loop", QVariant::fromValue(loop));
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), 60000));
        auto* model = card->property("model").value<PreviewCardModel*>();
        QVERIFY(model);
        QCOMPARE(model->pillText(), QStringLiteral("On B"));
        QCOMPARE(model->eyebrowText(), QStringLiteral("\u2068Summer\u2069 · \u2068calm\u2069 / \u2068\u202Eblue\u2069 / \u2068water\u2069"));
        QCOMPARE(item(*view, "primaryButton")->property("text").toString(), QStringLiteral("Set on all displays"));
        QVERIFY(item(*view, "displaysPill")->isVisible());

        // The still first, then the moving preview over it.
        QTRY_VERIFY_WITH_TIMEOUT(item(*view, "heroStill")->property("loaded").toBool(), 20000);
        QuickItems::keepShot(*view, QStringLiteral("loop-card-still"));
        QTRY_VERIFY_WITH_TIMEOUT(model->previewReady(), 30000);
        QQuickItem* player = item(*view, "previewPlayer");
        QTRY_COMPARE_WITH_TIMEOUT(player->opacity(), 1.0, 5000);
        // Covered, the still is left out of the frames the video repaints.
        QTRY_VERIFY(!item(*view, "heroStill")->isVisible());
        // It moves on over several passes of the two-second clip, served over http.
        keepsMoving(*view, pixelsOf(*view, player).adjusted(40, 40, -40, -40), std::chrono::seconds(5));
        if (QTest::currentTestFailed())
            return;
        QuickItems::keepShot(*view, QStringLiteral("loop-card-video"));
    }

    // When a quick adjust ends on a loop whose preview was ready, the new player starts at full
    // opacity: the still shows beneath it until its first frame covers it again.
    void theStillShowsUntilTheNewPlayerCoversItAfterAnAdjust()
    {
        StubHttpServer server;
        const Loop loop = stillAndPreview(servedClip(server, 40));
        auto view = showCard(loop, QStringLiteral("AdjustedCard"));
        QVERIFY(view);
        QQuickItem* card = item(*view, "card");
        auto* model = card->property("model").value<PreviewCardModel*>();
        QTRY_VERIFY_WITH_TIMEOUT(model->previewReady(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!item(*view, "heroStill")->isVisible(), 5000);

        AdjustSession session(loop);
        card->setProperty("adjust", QVariant::fromValue(&session));
        QTRY_VERIFY(!QuickItems::find(view->rootObject(), "previewPlayer"));
        // The new player's first frame is held back at the server.
        server.hold();
        card->setProperty("adjust", QVariant::fromValue<AdjustSession*>(nullptr));
        QTRY_VERIFY(QuickItems::find(view->rootObject(), "previewPlayer"));
        QQuickItem* player = item(*view, "previewPlayer");
        QCOMPARE(player->opacity(), 1.0);
        QVERIFY(model->previewReady());
        QVERIFY(!player->property("readyForDisplay").toBool());
        QVERIFY(item(*view, "heroStill")->isVisible());
        QuickItems::keepShot(*view, QStringLiteral("loop-card-after-adjust-waiting"));

        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(player->property("readyForDisplay").toBool(), 30000);
        QTRY_VERIFY(!item(*view, "heroStill")->isVisible());
    }

    // A preview address that redirects where the application may not go plays nothing: the still
    // stays, and nothing is sent there.
    void aRefusedRedirectLeavesTheStill()
    {
        StubHttpServer server;
        server.enqueue(302, {}, "Location: http://10.9.9.9/p.mp4\r\n");
        auto view = showCard(stillAndPreview(server.baseUrl() + QStringLiteral("ocean-hd.mp4")), QStringLiteral("RedirectedCard"));
        QVERIFY(view);
        QQuickItem* card = item(*view, "card");
        auto* player = qobject_cast<LoopPreviewPlayer*>(item(*view, "previewPlayer"));
        QVERIFY(player && player->player());
        QTRY_VERIFY_WITH_TIMEOUT(player->player()->hasFailed(), 30000);
        QCOMPARE(server.requests.size(), 1);
        auto* model = card->property("model").value<PreviewCardModel*>();
        QVERIFY(!model->previewReady());
        QTRY_VERIFY_WITH_TIMEOUT(item(*view, "heroStill")->property("loaded").toBool(), 20000);
        QVERIFY(item(*view, "heroStill")->isVisible());
        QCOMPARE(player->opacity(), 0.0);
    }

    // Catalog text reaches a player only as a web address the application may contact: anything
    // else leaves the still, for HD and for SD after the fallback.
    void catalogTextBeyondTheWebMakesNoPlayer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("a local file") << QUrl::fromLocalFile(TestMedia::testPattern(320, 180, 30, 1)).toString();
        QTest::newRow("ftp") << "ftp://127.0.0.1/ocean.mp4";
        QTest::newRow("http elsewhere") << "http://192.0.2.1/ocean.mp4";
    }

    void catalogTextBeyondTheWebMakesNoPlayer()
    {
        QFETCH(QString, address);
        Loop loop;
        loop.id = QStringLiteral("ocean");
        loop.title = QStringLiteral("Ocean Drift");
        loop.heroStillUrl = QUrl::fromLocalFile(stillFile()).toString();
        loop.previewHdUrl = address;
        loop.previewUrl = address + QStringLiteral("?sd");

        auto view = show(loopCard, QStringLiteral("RefusedCard"));
        QVERIFY(view);
        QQuickItem* card = item(*view, "card");
        card->setProperty("loop", QVariant::fromValue(loop));
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), 60000));
        auto* model = card->property("model").value<PreviewCardModel*>();
        QTRY_VERIFY_WITH_TIMEOUT(item(*view, "heroStill")->property("loaded").toBool(), 20000);
        QVERIFY(model->previewUrl().isEmpty());
        QVERIFY(!QuickItems::find(view->rootObject(), "previewPlayer"));

        QTRY_VERIFY_WITH_TIMEOUT(model->useSdPreview(), 60000);
        QVERIFY(model->previewUrl().isEmpty());
        QVERIFY(!QuickItems::find(view->rootObject(), "previewPlayer"));
        QVERIFY(item(*view, "heroStill")->isVisible());
    }

    void adjustingShowsTheFailureOverTheAdjustedPreview()
    {
        Loop loop;
        loop.id = QStringLiteral("ocean");
        loop.title = QStringLiteral("Ocean Drift");
        AdjustSession session(loop);
        auto view = show(loopCard, QStringLiteral("AdjustCard"));
        QVERIFY(view);
        QQuickItem* card = item(*view, "card");
        card->setProperty("loop", QVariant::fromValue(loop));
        card->setProperty("adjust", QVariant::fromValue(&session));
        QVERIFY(QTest::qWaitForWindowExposed(view.get(), 60000));
        QVERIFY(item(*view, "adjustPreview"));
        QVERIFY(!item(*view, "previewPlayer"));
        QVERIFY(!item(*view, "actionRow")->isVisible());
        QVERIFY(item(*view, "cancelAdjustButton")->isVisible());
        // The loop has no preview to play.
        QTRY_VERIFY(item(*view, "adjustFailure")->isVisible());
        QCOMPARE(item(*view, "adjustFailure")->property("text").toString(), QStringLiteral("Preview unavailable"));
        QuickItems::keepShot(*view, QStringLiteral("loop-card-adjust-failure"));

        // Cancelling is the card's caller's business.
        QSignalSpy cancelled(card, SIGNAL(cancelAdjust()));
        QuickItems::click(*view, item(*view, "cancelAdjustButton"));
        QCOMPARE(cancelled.count(), 1);
    }
};

QTEST_MAIN(tst_CardViews)
#include "tst_CardViews.moc"
