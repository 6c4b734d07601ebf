// The loop card's model: what it derives from the engine's displays (pill, label, arrow, kind),
// its eyebrow, the switch to the standard-definition preview on a clock the test moves, and the
// primary button acting on the value it was drawn with.
#include "cards/PreviewCardModel.h"
#include "catalog/CatalogText.h"
#include "support/EngineFixture.h"
#include "support/PlayPathsRig.h"

#include <QSignalSpy>
#include <QTextLayout>
#include <QtTest>

#include <clocale>

namespace {

using namespace std::chrono_literals;

// Fire-once calls scheduled on a clock that only the test moves.
struct ManualClock
{
    // Shared between the clock's list and the cancel function it hands out, so either may outlast
    // the other.
    struct Pending
    {
        qint64 dueMs;
        std::function<void()> fire;
        bool cancelled = false;
        bool fired = false;
    };
    // Time in milliseconds since the clock was made; it moves only through advanceTo.
    qint64 nowMs = 0;
    // Entries stay here after they fire or are cancelled; their flags tell which still count.
    QList<std::shared_ptr<Pending>> scheduled;

    // The returned function points back to this clock, so the clock has to outlive the model using
    // it. The tests declare the clock first for that reason.
    PreviewCardModel::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) -> std::function<void()> {
            // The due time is absolute: a delay of 3500 asked for at 3000 is due at 6500.
            auto pending = std::make_shared<Pending>(Pending{nowMs + delay.count(), std::move(fire)});
            scheduled.append(pending);
            // Cancelling only sets a flag. It can be called after the entry has fired, and then
            // changes nothing that matters.
            return [pending] { pending->cancelled = true; };
        };
    }

    // Takes a point in time, not a step. Entries that are due fire in the order they were
    // scheduled, not by due time.
    void advanceTo(qint64 ms)
    {
        nowMs = ms;
        // Walks over a copy, because a callback may schedule again and append to the list. Such a
        // new entry is not fired in the same pass, even if it is already due.
        for (const std::shared_ptr<Pending>& pending : QList(scheduled)) {
            // An entry fires at exactly its due time, not only after it; the checks at 3500 and
            // 6500 depend on that.
            if (!pending->cancelled && !pending->fired && pending->dueMs <= nowMs) {
                // Marked before the call, so moving the clock from inside the callback cannot fire
                // the entry twice.
                pending->fired = true;
                pending->fire();
            }
        }
    }

    // Counts the calls still to come, which lets a test see that a switch was scheduled, dropped
    // or never asked for.
    int live() const
    {
        return int(std::count_if(scheduled.cbegin(), scheduled.cend(),
                                 [](const auto& pending) { return !pending->cancelled && !pending->fired; }));
    }
};

const QString hd = QStringLiteral("https://cdn.example.com/ocean-hd.mp4");
const QString sd = QStringLiteral("https://cdn.example.com/ocean-sd.mp4");

// Another id gives a loop with the same addresses and title, so a test that changes only the id
// shows that the id decides whether the card starts over.
Loop oceanLoop(const QString& id = QStringLiteral("ocean"))
{
    Loop loop;
    loop.id = id;
    loop.title = QStringLiteral("Ocean Drift");
    loop.previewHdUrl = hd;
    loop.previewUrl = sd;
    loop.heroStillUrl = QStringLiteral("https://cdn.example.com/ocean.jpg");
    return loop;
}

} // namespace

// There is no shared fixture: each test builds its own engine, clock or rig, and declares it
// before the model that borrows it.
class tst_PreviewCardModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Decimal text must not follow the user's locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void derivedFromTheDisplays_data()
    {
        QTest::addColumn<int>("displays");
        // Per display: the loop it shows ("-" nothing from the catalog).
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("perDisplay");

        // With no displays the loop is not "on all of them": the button still offers to set it and
        // does not turn into a removal.
        QTest::newRow("no display") << 0 << QStringList{} << "" << "Set as wallpaper" << true << "primary" << false;
        QTest::newRow("one display not showing it") << 1 << QStringList{"dunes"} << "" << "Set as wallpaper" << true << "primary" << false;
        QTest::newRow("one display showing it") << 1 << QStringList{"ocean"} << "On Display 1" << "Remove wallpaper" << false
                                                << "destructive" << false;
        // One of two is not enough for removal: the button offers to set the rest until every
        // display shows the loop. The layout per display begins at two displays.
        QTest::newRow("two, one showing it") << 2 << QStringList{"-", "ocean"} << "On Display 2" << "Set on all displays" << true
                                             << "primary" << true;
        // The pill names the first display and counts the others: three displays give "Display 1"
        // and +2.
        QTest::newRow("three, all showing it") << 3 << QStringList{"ocean", "ocean", "ocean"} << "On Display 1 +2"
                                               << "Remove from all displays" << false << "destructive" << true;
        // The ids differ only in case, and they count as different loops.
        QTest::newRow("a display with another loop of a similar id") << 2 << QStringList{"ocean", "Ocean"} << "On Display 1"
                                                                     << "Set on all displays" << true << "primary" << true;
    }

    void derivedFromTheDisplays()
    {
        QFETCH(int, displays);
        QFETCH(QStringList, shows);
        QFETCH(QString, pill);
        QFETCH(QString, label);
        QFETCH(bool, arrow);
        QFETCH(QString, kind);
        QFETCH(bool, perDisplay);

        EngineFixture fixture;
        QList<ScreenDescriptor> screens;
        // Displays stand side by side, with ids from 1, so index 1 becomes display 2 with its left
        // edge at 1920.
        for (int index = 0; index < displays; ++index)
            screens.append(FakeScreenSource::display(quint32(index + 1), QRect(index * 1920, 0, 1920, 1080)));
        fixture.screens->setScreens(screens, screens.isEmpty() ? 0 : 1);
        WallpaperEngine engine(fixture.dependencies());
        for (int index = 0; index < shows.size(); ++index) {
            // A dash leaves that display without any wallpaper, which is not the same as showing
            // another loop.
            if (shows[index] != "-")
                engine.playTransient(QUrl::fromLocalFile("/videos/" + shows[index] + ".mp4"), shows[index], quint32(index + 1), false);
        }

        PreviewCardModel model;
        model.setEngine(&engine);
        model.setLoop(oceanLoop());
        QCOMPARE(model.showsPill(), !pill.isEmpty());
        QCOMPARE(model.pillText(), pill);
        QCOMPARE(model.primaryLabel(), label);
        QCOMPARE(model.showsArrow(), arrow);
        QCOMPARE(model.primaryKind(), kind);
        // The destructive style and allActive must agree, or the button would look like one action
        // and do the other.
        QCOMPARE(model.allActive(), kind == "destructive");
        QCOMPARE(model.perDisplayLayout(), perDisplay);

        // The card follows the engine: once nothing shows the loop, the pill goes.
        QSignalSpy changed(&model, &PreviewCardModel::stateChanged);
        engine.stop();
        // A change is expected whenever a row has displays, even if they show another loop and the
        // card's own values stay the same. Without displays nothing was playing, so stopping must
        // stay silent.
        QCOMPARE(changed.count() > 0, !shows.isEmpty());
        QVERIFY(!model.showsPill());
        QVERIFY(!model.allActive());
    }

    void eyebrow_data()
    {
        // Each season and tag is expected inside its own direction isolate, while the separators
        // and the fallback word stay outside.
        const auto iso = [](const char* text) { return CatalogText::isolated(QString::fromUtf8(text)); };
        QTest::addColumn<QString>("season");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no season, no tags") << "" << QStringList{} << "TAVRO";
        QTest::newRow("season alone") << "Winter" << QStringList{} << iso("Winter");
        QTest::newRow("no season, two tags") << "" << QStringList{"calm", "blue"} << "TAVRO · " + iso("calm") + " / " + iso("blue");
        // Tags beyond the third are left out without a sign that there were more.
        QTest::newRow("five tags show three") << "Summer" << QStringList{"a", "b", "c", "d", "e"}
                                              << iso("Summer") + " · " + iso("a") + " / " + iso("b") + " / " + iso("c");
        // An empty tag is dropped along with its separator, so no dot is left hanging after the
        // season.
        QTest::newRow("empty tags") << "Summer" << QStringList{""} << iso("Summer");
    }

    void eyebrow()
    {
        QFETCH(QString, season);
        QFETCH(QStringList, tags);
        QFETCH(QString, expected);
        Loop loop = oceanLoop();
        loop.season = season;
        loop.tags = tags;
        QCOMPARE(PreviewCardModel::eyebrowText(loop), expected);
    }

    // A hostile tag that opens a right-to-left override (and one that also ends an isolate it never
    // started, or starts one it never ends) reverses nothing outside itself: laid out as the card
    // draws it, the season and the following tag still read left to right.
    void eyebrowDirectionControlsStayInTheirTag_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Ehostile");
        QTest::newRow("stray isolate end, then the override") << QStringLiteral("\u2069\u202Ehostile");
        QTest::newRow("right-to-left isolate left open") << QStringLiteral("\u2067\u202Ehostile");
        QTest::newRow("right-to-left embedding") << QStringLiteral("\u202Bhostile \u05e9\u05dc\u05d5\u05dd");
    }

    void eyebrowDirectionControlsStayInTheirTag()
    {
        QFETCH(QString, hostile);
        Loop loop = oceanLoop();
        loop.season = QStringLiteral("SEASON");
        loop.tags = {hostile, QStringLiteral("calm")};
        const QString text = PreviewCardModel::eyebrowText(loop);
        // QTextLayout applies the Unicode direction rules as it lays out the line, so positions on
        // screen can be compared and not just the order of characters in the string.
        QTextLayout layout(text);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        QVERIFY(line.isValid());
        // Gives the horizontal position of a character, counted from the start of a word. In text
        // that runs right to left it falls as the offset grows, so a reversed word fails the
        // comparisons below.
        const auto x = [&](const QString& word, int offset) { return line.cursorToX(text.indexOf(word) + offset); };
        // Each word runs left to right, the season first and "calm" last.
        QVERIFY(x("SEASON", 0) < x("SEASON", 5));
        QVERIFY(x("calm", 0) < x("calm", 3));
        QVERIFY(x("SEASON", 5) < x("calm", 0));
        // The tag itself may be drawn reversed, so either end of its word can be the left one; it
        // is enough that one of the two lies to the right of the season.
        QVERIFY(x("SEASON", 5) < x("hostile", 0) || x("SEASON", 5) < x("hostile", 6));
    }

    // Twelve displays make a count of two digits: the first is named and the other 11 are counted.
    void pillCountsInDecimal()
    {
        QList<DisplayInfo> assigned;
        for (quint32 id = 1; id <= 12; ++id)
            assigned.append(DisplayInfo{id, QStringLiteral("D%1").arg(id), id == 1});
        QCOMPARE(PreviewCardModel::onDesktopPill(assigned), QStringLiteral("On D1 +11"));
    }

    // The limit is 3.5 s. The rows lie on both sides of it, and two more cover the addresses:
    // equal ones and an HD address that is not accepted.
    void fallback_data()
    {
        QTest::addColumn<QString>("sdUrl");
        QTest::addColumn<QString>("hdUrl");
        // Milliseconds after the card was shown at which the HD preview reports ready; -1 never.
        QTest::addColumn<int>("readyAtMs");
        QTest::addColumn<bool>("switched");
        QTest::newRow("ready at 3.4 s") << sd << hd << 3400 << false;
        QTest::newRow("not ready at 3.5 s") << sd << hd << -1 << true;
        QTest::newRow("ready only after 3.5 s") << sd << hd << 3600 << true;
        // With one address for both there is nothing to switch to, so no call is scheduled at all.
        QTest::newRow("equal addresses") << hd << hd << -1 << false;
        // The HD address is not a web address, so the card has no preview until the switch brings
        // in the SD one.
        QTest::newRow("HD address refused") << sd << "file:///etc/passwd" << -1 << true;
    }

    void fallback()
    {
        QFETCH(QString, sdUrl);
        QFETCH(QString, hdUrl);
        QFETCH(int, readyAtMs);
        QFETCH(bool, switched);

        ManualClock clock;
        PreviewCardModel model;
        // Has to come before setLoop, which is what schedules the switch.
        model.setScheduler(clock.scheduler());
        Loop loop = oceanLoop();
        loop.previewUrl = sdUrl;
        loop.previewHdUrl = hdUrl;
        model.setLoop(loop);
        QCOMPARE(model.previewUrl(), hdUrl.startsWith("https") ? QUrl(hdUrl) : QUrl());
        QCOMPARE(clock.live(), sdUrl == hdUrl ? 0 : 1);

        // Kept because a ready report must carry the address it is about, and previewUrl changes
        // after the switch.
        const QUrl hdShown = model.previewUrl();
        // A report due after 3500 is not made here; the switched branch below makes it once the
        // card has moved to SD.
        if (readyAtMs >= 0 && readyAtMs < 3500) {
            clock.advanceTo(readyAtMs);
            model.previewBecameReady(hdShown);
            QVERIFY(model.previewReady());
        }
        clock.advanceTo(3500);
        // In the row ready at 3.4 s the scheduled call still fires at 3500, finds the preview
        // ready and changes nothing.
        QCOMPARE(model.useSdPreview(), switched);
        QCOMPARE(model.previewUrl(), QUrl(switched ? sdUrl : hdShown));
        if (switched) {
            // The HD player's late report is stale; the SD player's is not.
            model.previewBecameReady(QUrl(hdUrl));
            QVERIFY(!model.previewReady());
            model.previewBecameReady(QUrl(sdUrl));
            QVERIFY(model.previewReady());
        }
        // Nothing may be left pending: the call has fired, or was never made when the addresses
        // are equal.
        QCOMPARE(clock.live(), 0);
    }

    void fallbackIsCancelledWithTheCard()
    {
        ManualClock clock;
        auto model = std::make_unique<PreviewCardModel>();
        model->setScheduler(clock.scheduler());
        model->setLoop(oceanLoop());
        QCOMPARE(clock.live(), 1);
        clock.advanceTo(2000);
        // Destroying the card must cancel its pending switch, as the callback would otherwise
        // reach into a model that no longer exists.
        model.reset();
        QCOMPARE(clock.live(), 0);
        // Moves past the due time to show that the cancelled call does not run.
        clock.advanceTo(3500);
    }

    void anotherLoopStartsOverTheSameLoopDoesNot()
    {
        ManualClock clock;
        PreviewCardModel model;
        model.setScheduler(clock.scheduler());
        model.setLoop(oceanLoop());
        clock.advanceTo(1000);
        model.previewBecameReady(QUrl(hd));
        QVERIFY(model.previewReady());

        // A catalog refresh of the same loop keeps the state and the pending switch.
        Loop renamed = oceanLoop();
        renamed.title = QStringLiteral("Ocean Drift II");
        // The id is the same, so only the text changes. Starting over here would show the loading
        // state again on every catalog refresh.
        model.setLoop(renamed);
        QVERIFY(model.previewReady());
        QCOMPARE(clock.live(), 1);

        // Another loop: not ready, HD again, and a new switch 3.5 s from now.
        clock.advanceTo(3000);
        // At 3000 the old call is cancelled and the new one is due at 3000 + 3500 = 6500. The
        // count stays at one because the first is dropped, not added to.
        model.setLoop(oceanLoop(QStringLiteral("dunes")));
        QVERIFY(!model.previewReady());
        QVERIFY(!model.useSdPreview());
        QCOMPARE(clock.live(), 1);
        // This is when the first loop's call would have fired; it must not switch the new loop.
        clock.advanceTo(3500);
        QVERIFY(!model.useSdPreview());
        // One millisecond before the new due time, which pins the limit from below.
        clock.advanceTo(6499);
        QVERIFY(!model.useSdPreview());
        clock.advanceTo(6500);
        QVERIFY(model.useSdPreview());
    }

    void pressActsOnTheValueItWasDrawnWith()
    {
        PlayPathsRig rig({{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}}}});
        // The coordinator borrows the rig's cache, screens and defaults, so the rig is declared
        // first and outlives it.
        PlaybackCoordinator coordinator{{&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.delegate.get(); }}};
        // With the file already in the cache, the press can set the wallpaper without a download.
        rig.cacheLoop("ocean");
        PreviewCardModel model;
        model.setEngine(&rig.eng());
        model.setCoordinator(&coordinator);
        model.setCache(&rig.cache());
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        QVERIFY(!model.allActive());

        // The argument is the allActive value the button was drawn with: false asks to set, true
        // asks to remove. The work goes on after the call returns, hence the waits.
        model.pressPrimary(false);
        QTRY_VERIFY(model.allActive());
        QCOMPARE(model.primaryLabel(), QStringLiteral("Remove from all displays"));
        QCOMPARE(model.pillText(), QStringLiteral("On Display 1 +2"));

        // Drawn before the engine changed: a press on "Set" sets again, it never removes.
        model.pressPrimary(false);
        QTRY_VERIFY(!model.working());
        QVERIFY(model.allActive());

        // Only a press drawn as a removal removes, and it clears the loop from each of the three
        // displays.
        model.pressPrimary(true);
        QTRY_VERIFY(!model.showsPill());
        QCOMPARE(model.primaryLabel(), QStringLiteral("Set on all displays"));
        QVERIFY(rig.eng().loopIdsPerDisplay().isEmpty());
    }

    // The error shows on the card of the loop that failed, and on no other loop's card.
    void workingAndErrorsFollowTheCoordinator()
    {
        PlayPathsRig rig({{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}},
                           {"dunes", "Dunes", false, {{"1080", "https://example.com/dunes.mp4"}}}}});
        PlaybackCoordinator coordinator{{&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&rig] { return rig.delegate.get(); }}};
        PreviewCardModel model;
        model.setEngine(&rig.eng());
        model.setCoordinator(&coordinator);
        model.setCache(&rig.cache());
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        // Shares the coordinator but has no engine, which is enough to show whether another loop's
        // error leaks onto it.
        PreviewCardModel otherCard;
        otherCard.setCoordinator(&coordinator);
        otherCard.setLoop(*rig.catalog.catalog->loop("dunes"));

        // The loop is not cached here, so the press has to download, and the queued 404 makes that
        // fail.
        rig.files.enqueue(404, "missing");
        model.pressPrimary(false);
        // The card must count as working before pressPrimary returns, or a second quick press
        // would get through.
        QVERIFY(model.working());
        // While it works, presses are ignored.
        model.pressPrimary(true);
        QTRY_VERIFY(!model.working());
        QVERIFY2(model.errorMessage().contains("404"), qPrintable(model.errorMessage()));
        // The title is put into the message inside a direction isolate, like the parts of the
        // eyebrow.
        QVERIFY(model.errorMessage().contains(CatalogText::isolated("Ocean Drift")));
        QVERIFY(!model.allActive());
        QCOMPARE(otherCard.errorMessage(), QString());

        // The same card showing another loop does not show it either, and shows it again on return.
        QSignalSpy changed(&model, &PreviewCardModel::stateChanged);
        model.setLoop(*rig.catalog.catalog->loop("dunes"));
        QVERIFY(changed.count() > 0);
        QCOMPARE(model.errorMessage(), QString());
        model.setLoop(*rig.catalog.catalog->loop("ocean"));
        // The error belongs to the loop, not to the card, so it is back once the card shows ocean
        // again without a new attempt.
        QVERIFY(model.errorMessage().contains("404"));
    }
};

// Supplies main() with an application object and its event loop, which the waiting checks need for
// asynchronous work to go on. The moc file is included below because the Q_OBJECT class is
// declared in a source file.
QTEST_MAIN(tst_PreviewCardModel)
#include "tst_PreviewCardModel.moc"
