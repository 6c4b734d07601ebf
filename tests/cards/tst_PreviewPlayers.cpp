// The inline preview players over real mpv and ffmpeg clips: which addresses become players
// (files of the application's own folders, web addresses it may contact, nothing from the catalog
// but the web), ready reported once per player, the fit mode's bands, and playing only while the
// window is shown.
#include "cards/AdjustPreviewPlayer.h"
#include "cards/LoopPreviewPlayer.h"
#include "catalog/CatalogMediaUrl.h"
#include "editor/EditorPreviewController.h"
#include "platform/core/AppPaths.h"
#include "platform/media/MpvLoopPlayer.h"
#include "support/FakeLoopPlayer.h"
#include "support/StubHttpServer.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <clocale>

namespace {

// A one-second clip whose index sits at its start, so that one plain GET serves it.
QString streamableClip()
{
    // The clip is one solid colour so that isRed() can tell the picture from bands, rounded
    // corners and an empty window by a single pixel. Its 16:9 shape is what the letterbox rows
    // compute their bands from, and its one-second length is what lets the looping check see the
    // position wrap soon.
    return TestMedia::generate(QStringLiteral("streamable-red-320x180.mp4"),
                               {"-f", "lavfi", "-i", "color=c=red:size=320x180:rate=30", "-t", "1", "-c:v", "libx264",
                                "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check
// isEmpty() before they serve the bytes.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `clip` copied into the application's data folder.
QUrl ownCopy(const QString& clip, const QString& name)
{
    const QString target = AppPaths::subdirectory(QStringLiteral("previews")) + QLatin1Char('/') + name;
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first. A
    // failed copy yields an empty URL, which is not valid.
    QFile::remove(target);
    if (!QFile::copy(clip, target))
        return {};
    return QUrl::fromLocalFile(target);
}

// A window of the software scene graph holding one item over its whole area.
struct Viewer
{
    explicit Viewer(QQuickItem* item, QSize size = {320, 180})
        : item(item)
    {
        // Parenting and sizing come before show(), so the first frame already has the item over
        // the whole window; nothing here resizes the item afterwards. The default size equals the
        // clip's own, so at that size the picture is neither cropped nor banded.
        window.resize(size);
        item->setParentItem(window.contentItem());
        item->setSize(size);
        window.show();
    }
    QQuickWindow window;
    QQuickItem* item;
};

// The bounds are loose because the clip goes through lossy yuv420p encoding and back, which does
// not return pure red exactly. They still share no colour with isBlack(), since red has to be
// above 200 here and below 30 there.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 30 && qGreen(pixel) < 30 && qBlue(pixel) < 30;
}

} // namespace

// The long timeouts are upper bounds, not delays: QSignalSpy::wait() and the QTRY macros return as
// soon as their condition holds, so the time is spent in full just when something fails.
class tst_PreviewPlayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first QQuickWindow exists. libmpv refuses
        // to create a player unless LC_NUMERIC is "C", and the application object may already have
        // taken over the user's locale. Generating the clip here makes a missing encoder fail
        // once, up front, instead of in each test that plays it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(!streamableClip().isEmpty());
    }

    void catalogAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("playable");
        QTest::newRow("https") << "https://cdn.example.com/loops/ocean-hd.mp4?token=a%2Fb" << true;
        QTest::newRow("http to loopback") << "http://127.0.0.1:9180/loops/ocean.mp4" << true;
        QTest::newRow("http to localhost") << "http://localhost:9180/ocean.mp4" << true;
        // Scheme and host count together: plain http passes for the two loopback spellings above
        // and fails for another host, while ftp fails even to loopback.
        QTest::newRow("http elsewhere") << "http://cdn.example.com/ocean.mp4" << false;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("a bare path") << "/home/user/video.mp4" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/ocean.mp4" << false;
        QTest::newRow("a downloader scheme") << "ytdl://ocean" << false;
        QTest::newRow("mpv's own protocol") << "av://lavfi:testsrc" << false;
        QTest::newRow("https without a host") << "https:///ocean.mp4" << false;
        // QUrl's tolerant parsing would repair the space and the broken percent escape; the row
        // expects such text to be turned down instead.
        QTest::newRow("not parseable") << "https://cdn.example.com/a b%zz" << false;
        QTest::newRow("empty") << "" << false;
    }

    void catalogAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, playable);
        // What the catalog's rule lets through must also pass the player's own check, otherwise a
        // loop would be offered whose preview then refuses to open. The reverse is not asked here.
        const std::optional<QUrl> url = CatalogMediaUrl::playable(text);
        QCOMPARE(url.has_value(), playable);
        if (url)
            QVERIFY(MpvLoopPlayer::acceptsUrl(*url));
    }

    void playsOnlyWhatItMayOpen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("plays");
        // "own", "http", "elsewhere" and "link" are keywords that playsOnlyWhatItMayOpen() turns
        // into addresses; the other rows hold the address itself.
        QTest::newRow("a file in the data folder") << "own" << true;
        QTest::newRow("loopback http") << "http" << true;
        QTest::newRow("a file elsewhere") << "elsewhere" << false;
        QTest::newRow("a link in the data folder to a file elsewhere") << "link" << false;
        QTest::newRow("http elsewhere") << "http://192.0.2.1/ocean.mp4" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/ocean.mp4" << false;
        QTest::newRow("another protocol") << "av://lavfi/testsrc" << false;
    }

    void playsOnlyWhatItMayOpen()
    {
        QFETCH(QString, source);
        QFETCH(bool, plays);
        const QString clip = streamableClip();
        StubHttpServer server;
        QUrl url;
        if (source == "own") {
            url = ownCopy(clip, QStringLiteral("own.mp4"));
        } else if (source == "http") {
            const QByteArray bytes = bytesOf(clip);
            QVERIFY(!bytes.isEmpty());
            // One load takes more than one request, the client's look for redirects and then mpv's
            // own reading, and the exact number is up to mpv. Eight replies leave room for that.
            for (int reply = 0; reply < 8; ++reply)
                server.enqueue(200, bytes, "Content-Type: video/mp4\r\n");
            url = QUrl(server.baseUrl() + QStringLiteral("ocean.mp4"));
        } else if (source == "elsewhere") {
            url = QUrl::fromLocalFile(clip);
        } else if (source == "link") {
            // The link's own path lies in the data folder, so a check on the path alone would let
            // it through. The row holds acceptsUrl() to where the link leads. An old link is
            // removed first because QFile::link() does not replace an existing name.
            const QString link = AppPaths::subdirectory(QStringLiteral("previews")) + QStringLiteral("/link.mp4");
            QFile::remove(link);
            QVERIFY(QFile::link(clip, link));
            url = QUrl::fromLocalFile(link);
        } else {
            url = QUrl(source);
        }
        QVERIFY(url.isValid());
        QCOMPARE(MpvLoopPlayer::acceptsUrl(url), plays);

        auto* preview = new LoopPreviewPlayer;
        // This spy is attached before setUrl(), so no report can be missed. The one for failed has
        // to wait until the preview has its player. A refusal must therefore arrive through the
        // event loop: QSignalSpy::wait() counts just what is emitted while it waits.
        QSignalSpy ready(preview, &LoopPreviewPlayer::ready);
        preview->setUrl(url);
        Viewer viewer(preview);
        QVERIFY(preview->player());
        QSignalSpy failed(preview->player().get(), &LoopPlayer::failed);
        if (plays) {
            QVERIFY(ready.wait(30000));
            QCOMPARE(ready.first().first().toUrl(), url);
            QVERIFY(!preview->player()->isPaused());
            // It loops on: the one-second clip passes its end twice more, with no second report.
            QTRY_VERIFY_WITH_TIMEOUT(preview->player()->currentTime() > 0.5, 20000);
            // A position under 0.3 after one above 0.5 is the sign of a wrap back to the start,
            // and the next wait sees the new pass run on. Polling may miss the short window in one
            // pass and catch it in a later one.
            QTRY_VERIFY_WITH_TIMEOUT(preview->player()->currentTime() < 0.3, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(preview->player()->currentTime() > 0.5, 20000);
            QCOMPARE(ready.count(), 1);
            QCOMPARE(failed.count(), 0);
        } else {
            QVERIFY(failed.wait(10000));
            QVERIFY2(failed.first().first().toString().contains("refused"), qPrintable(failed.first().first().toString()));
            QCOMPARE(ready.count(), 0);
            QVERIFY(server.requests.isEmpty());
        }
    }

    // The preview's redirects are followed by HttpClient's rule before mpv reads from where they
    // end; mpv follows none itself, not even one that only its own request gets.
    void redirectsAreHeldToTheClientsRule_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<bool>("plays");
        QTest::newRow("to another loopback server") << "allowed" << true;
        QTest::newRow("to an address the client refuses") << "refused" << false;
        QTest::newRow("only to the player's own request") << "late" << false;
    }

    void redirectsAreHeldToTheClientsRule()
    {
        QFETCH(QString, redirect);
        QFETCH(bool, plays);
        const QByteArray clip = bytesOf(streamableClip());
        QVERIFY(!clip.isEmpty());
        StubHttpServer first;
        StubHttpServer second;
        // Both servers are on loopback, so the destination itself is permitted; what differs
        // between the rows is who gets the redirect, HttpClient or mpv.
        const QByteArray toSecond = "Location: " + second.baseUrl().toUtf8() + "moved.mp4\r\n";
        if (redirect == "allowed") {
            first.enqueue(302, {}, toSecond);
            for (int reply = 0; reply < 8; ++reply)
                second.enqueue(200, clip, "Content-Type: video/mp4\r\n");
        } else if (redirect == "refused") {
            first.enqueue(302, {}, "Location: http://10.9.9.9/p.mp4\r\n");
        } else {
            // The client's look finds the file; the player's own request is sent on.
            first.enqueue(200, clip, "Content-Type: video/mp4\r\n");
            // How often the player tries is not fixed here, so several redirects are queued and
            // the check below asks for at least two requests: the client's look and one by the
            // player.
            for (int reply = 0; reply < 4; ++reply)
                first.enqueue(302, {}, toSecond);
        }
        const QUrl url(first.baseUrl() + QStringLiteral("ocean.mp4"));

        auto* preview = new LoopPreviewPlayer;
        QSignalSpy ready(preview, &LoopPreviewPlayer::ready);
        preview->setUrl(url);
        Viewer viewer(preview);
        QSignalSpy failed(preview->player().get(), &LoopPlayer::failed);
        if (plays) {
            QVERIFY(ready.wait(30000));
            QTRY_VERIFY_WITH_TIMEOUT(preview->player()->currentTime() > 0.5, 20000);
            // mpv went straight to where the redirect led.
            QCOMPARE(first.requests.size(), 1);
            // The single request at the first server was the client's look; the bytes that play
            // came from the second.
            QVERIFY(!second.requests.isEmpty());
            QCOMPARE(failed.count(), 0);
            return;
        }
        QVERIFY(failed.wait(30000));
        const QString message = failed.first().first().toString();
        if (redirect == "refused") {
            // Refused by the rule before anything was sent there; mpv was never given an address.
            QVERIFY2(message.contains("Refused to follow a redirect") && message.contains("10.9.9.9"), qPrintable(message));
            QCOMPARE(first.requests.size(), 1);
        } else {
            QVERIFY(first.requests.size() >= 2);
        }
        QCOMPARE(ready.count(), 0);
        // Connections are counted rather than requests, so even a connection opened and dropped
        // without asking for anything would fail the row.
        QCOMPARE(second.connections, 0);
    }

    void fitModeLetterboxes_data()
    {
        QTest::addColumn<bool>("fit");
        QTest::newRow("fill crops") << false;
        QTest::newRow("fit shows bands") << true;
    }

    void fitModeLetterboxes()
    {
        QFETCH(bool, fit);
        std::shared_ptr<LoopPlayer> player =
            MpvLoopPlayer::createForUrl(ownCopy(streamableClip(), QStringLiteral("fit.mp4")), VideoRenderer::Software);
        Loop loop;
        loop.previewHdUrl = QStringLiteral("https://cdn.example.com/fit.mp4");
        // The factory ignores the address it is given and hands over the player made above, so the
        // https address of the loop is not opened. The player is held by a shared pointer declared
        // before the controller, which the lambda captures by reference.
        EditorPreviewController controller(loop, {[&](const QUrl&) { return player; }});
        auto* view = new AdjustPreviewPlayer;
        Viewer viewer(view, {200, 200});
        view->setController(&controller);
        // The adjust preview fits its player; the other row sets it back to the wallpapers' fill.
        if (!fit)
            player->setFitMode(LoopPlayer::FitMode::fill);
        QCOMPARE(player->fitMode(), fit ? LoopPlayer::FitMode::fit : LoopPlayer::FitMode::fill);
        QCOMPARE(view->player(), player);

        // 16:9 in a square: fitted, about 44 rows of band above and below the picture.
        QTRY_VERIFY_WITH_TIMEOUT(isRed(viewer.window.grabWindow().pixel(100, 100)), 30000);
        // At 200 wide, 16:9 is 112.5 high, which leaves (200 - 112.5) / 2 = 43.75 rows at each
        // end, so rows 10 and 190 lie in the bands and row 100 in the picture. Filled, the picture
        // is 200 high and its sides are cropped, so both rows are red. The edge is polled
        // separately from the centre, as the mode may show a frame later.
        QTRY_VERIFY_WITH_TIMEOUT(fit ? isBlack(viewer.window.grabWindow().pixel(100, 10)) : isRed(viewer.window.grabWindow().pixel(100, 10)),
                                 10000);
        const QImage shot = viewer.window.grabWindow();
        QVERIFY(fit ? isBlack(shot.pixel(100, 190)) : isRed(shot.pixel(100, 190)));
    }

    void roundsItsCorners()
    {
        auto* preview = new LoopPreviewPlayer;
        preview->setCornerRadius(18);
        preview->setUrl(ownCopy(streamableClip(), QStringLiteral("round.mp4")));
        Viewer viewer(preview);
        // Blue is neither the clip's red nor the black of a band, so a corner that shows it can be
        // nothing but the window beneath.
        viewer.window.setColor(Qt::blue);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(viewer.window.grabWindow().pixel(160, 90)), 30000);
        // With radius 18 the curve's centre is (18, 18). Pixel (1, 1) is 17 * 1.41 = 24 away from
        // it and so outside the curve, while (160, 1) lies on the straight part of the top edge. A
        // square corner would fail the first check, an inset picture the last.
        const QImage shot = viewer.window.grabWindow();
        // The corner shows what lies beneath; just inside the curve the video shows.
        QCOMPARE(qBlue(shot.pixel(1, 1)) > 200 && qRed(shot.pixel(1, 1)) < 60, true);
        QVERIFY(isRed(shot.pixel(18, 18)));
        QVERIFY(isRed(shot.pixel(160, 1)));
    }

    void playsOnlyWhileItsWindowIsShown()
    {
        auto player = FakeLoopPlayer::make();
        auto* view = new PreviewLayerView;
        view->setPlayer(player);
        // Not in a window yet, so the view holds the player paused; the window's showing is what
        // starts it.
        QVERIFY(player->isPaused());
        Viewer viewer(view);
        QVERIFY(QTest::qWaitForWindowExposed(&viewer.window, 60000));
        QTRY_VERIFY(!player->isPaused());

        viewer.window.hide();
        QTRY_VERIFY(player->isPaused());

        // A pause by the owner is not remembered: shown again, it plays.
        viewer.window.show();
        QTRY_VERIFY(!player->isPaused());

        // Out of its window, the view leaves the player as it is.
        view->setParentItem(nullptr);
        viewer.window.hide();
        // Nothing is expected to happen, so there is no condition to wait for; the fixed pause
        // gives a late and unwanted pause() time to show itself.
        QTest::qWait(50);
        QVERIFY(!player->isPaused());
        // Taken out of the scene and created without a parent, the view has no other owner.
        delete view;
    }

    void clicksPassThrough()
    {
        QQuickWindow window;
        window.resize(200, 200);
        auto* beneath = new QQuickItem(window.contentItem());
        beneath->setSize({200, 200});
        // A QQuickItem accepts no mouse buttons by default, so without this the press would not be
        // delivered to the item beneath and the count would stay 0 whatever the view does.
        beneath->setAcceptedMouseButtons(Qt::LeftButton);
        struct Counter : QObject
        {
            int presses = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::MouseButtonPress)
                    ++presses;
                // Returning false lets the press go on to the item, so counting it does not change
                // its delivery.
                return false;
            }
        } counter;
        beneath->installEventFilter(&counter);
        // As the later sibling the view is stacked above the item beneath and covers the clicked
        // point. One press counted means it neither swallowed the click nor passed it on twice.
        auto* view = new PreviewLayerView(window.contentItem());
        view->setSize({200, 200});
        view->setPlayer(FakeLoopPlayer::make());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(counter.presses, 1);
    }
};

// A GUI application is needed because the tests open windows. The include below brings in moc's
// output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(tst_PreviewPlayers)
#include "tst_PreviewPlayers.moc"
