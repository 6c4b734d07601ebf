/*
 * Runs WallpaperEngine on fake screens and fake players and checks display tracking, playback, the
 * hand-over from one video to the next, pauses and stored choices. Screen changes reach the engine
 * through the event loop, so tests wait for their effect, while most results of play and stop
 * calls are checked at once. The fixture keeps each created player in "made", in order of creation
 * and left before right when a call covers both displays. Tests use those indexes to report a
 * first frame or a failure, and use counts to see whether the engine has let a player go.
 */
#include "engine/WallpaperWindow.h"
#include "platform/EdidFixture.h"
#include "platform/display/DisplayUuid.h"
#include "platform/display/EdidInfo.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/WallpaperEngineTestAccess.h"

#include <QSignalSpy>
#include <QtTest>

using Reason = WallpaperEngine::SystemPauseReason;
using Access = WallpaperEngineTestAccess;

// Only the engine's own sources decide its pauses: a caller cannot lift a lock's pause.
template<typename Engine>
concept feedsPausesFromOutside = requires(Engine& engine, const QSet<quint32>& displays) {
    engine.insertSystemPauseReason(Reason::screenLocked);
} || requires(Engine& engine) { engine.removeSystemPauseReason(Reason::screenLocked); }
  || requires(Engine& engine, const QSet<quint32>& displays) { engine.setOccludedDisplays(displays); }
  || requires(Engine& engine) { engine.reassertWindowFrames(); };
// The concept holds as soon as one of the four calls compiles from outside, so making any of them
// public breaks the build. It has to be a template, because only there does an inaccessible member
// count as false and not as an error. A method that does not exist counts as false too, so the
// names in the concept must follow a rename.
static_assert(!feedsPausesFromOutside<WallpaperEngine>);

// The engine against fake displays and fake players: display tracking, per-display playback and
// the play-or-pause decision.
class TestWallpaperEngine : public QObject
{
    Q_OBJECT

    static constexpr quint32 left = 11;
    static constexpr quint32 right = 22;

    std::unique_ptr<EngineFixture> m_fixture;

    // The screens are set before the engine is constructed, so its windows are there on return and
    // tests need not wait for them.
    std::unique_ptr<WallpaperEngine> makeEngine(const QList<ScreenDescriptor>& screens, quint32 mainID = left)
    {
        m_fixture->screens->setScreens(screens, mainID);
        return std::make_unique<WallpaperEngine>(m_fixture->dependencies());
    }

    static QList<ScreenDescriptor> twoDisplays() { return EngineFixture::twoDisplays(left, right); }

    // The cast is unchecked. It holds because the engine's players come from the fixture's
    // dependencies, which make FakeLoopPlayer objects. It gives null for a display without a
    // player.
    FakeLoopPlayer* fake(const WallpaperEngine& engine, quint32 id) { return static_cast<FakeLoopPlayer*>(engine.player(id)); }

    static QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/videos/") + QLatin1String(name)); }

    // Looks at all players made so far, not just the current ones, so a replaced player that was
    // left running is found too. With no players made it is true.
    bool nothingPlays() const
    {
        return std::all_of(m_fixture->made.cbegin(), m_fixture->made.cend(),
                           [](const auto& player) { return player->isPaused(); });
    }

    // Other kinds of layer are left out. A count of 2 means that a change is pending, with the old
    // and the new video both in the window.
    static int playerLayerCount(const WallpaperWindow& window)
    {
        int count = 0;
        for (QQuickItem* layer : window.layers())
            count += qobject_cast<PlayerLayer*>(layer) != nullptr;
        return count;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
    }

    void tracksDisplays()
    {
        // Starts without displays, so the first change below is a pure addition.
        auto engine = makeEngine({});
        QVERIFY(engine->connectedDisplays().isEmpty());
        QVERIFY(!engine->window(left));

        QSignalSpy published(engine.get(), &WallpaperEngine::connectedDisplaysChanged);
        m_fixture->screens->setScreens(twoDisplays(), right);
        // Two displays arriving together are published as one change.
        QTRY_COMPARE(published.count(), 1);
        // The list has the left display first even though the right one is the main display.
        QCOMPARE(engine->connectedDisplayIDs(), (QList<quint32>{left, right}));
        QCOMPARE(engine->connectedDisplays().at(1).isPrimary, true);
        QCOMPARE(engine->connectedDisplays().at(0).isPrimary, false);
        QCOMPARE(engine->window(right)->geometry(), QRect(1920, 0, 2560, 1440));

        // Re-framed in place: the same window follows its display.
        WallpaperWindow* rightWindow = engine->window(right);
        auto moved = twoDisplays();
        moved[1].bounds = moved[1].frame = QRect(1920, 0, 3840, 2160);
        // The main id 0 matches no display, so neither may be marked as primary afterwards.
        m_fixture->screens->setScreens(moved, 0);
        QTRY_COMPARE(published.count(), 2);
        // Same pointer as before: a new size must not cost the window and what plays in it.
        QCOMPARE(engine->window(right), rightWindow);
        QCOMPARE(rightWindow->geometry(), QRect(1920, 0, 3840, 2160));
        QVERIFY(!engine->connectedDisplays().at(0).isPrimary && !engine->connectedDisplays().at(1).isPrimary);

        m_fixture->screens->setScreens({moved[0]}, left);
        QTRY_COMPARE(published.count(), 3);
        QVERIFY(!engine->window(right));
        QCOMPARE(engine->connectedDisplayIDs(), QList<quint32>{left});
    }

    void windowServerBoundsWinOverTheScreenFrame()
    {
        // The two rectangles differ on purpose: bounds of 1920 by 1080 against a frame of 1280 by
        // 720.
        auto screen = FakeScreenSource::display(left, QRect(0, 0, 1920, 1080));
        screen.frame = QRect(0, 0, 1280, 720);
        // Created before the engine, because the mismatch is logged while the first windows are
        // set up.
        LogCapture log;
        auto engine = makeEngine({screen});
        QCOMPARE(engine->window(left)->geometry(), QRect(0, 0, 1920, 1080));
        QVERIFY2(log.contains(QStringLiteral("[WallpaperEngine] display %1: QScreen.frame {{0, 0}, {1280, 720}} != "
                                             "RandR bounds {{0, 0}, {1920, 1080}} — using RandR bounds")
                                  .arg(left)),
                 qPrintable(log.lines().join(u'\n')));

        // With empty bounds the frame is all there is to go by, so the window shrinks to 1280 by
        // 720.
        screen.bounds = QRect();
        m_fixture->screens->setScreens({screen}, left);
        QTRY_COMPARE(engine->window(left)->geometry(), QRect(0, 0, 1280, 720));
    }

    void screensWithoutIdAreSkipped()
    {
        // Id 0 stands for a screen without an id; it gets neither a window nor an entry in the
        // list.
        auto engine = makeEngine({FakeScreenSource::display(0, QRect(0, 0, 800, 600)), FakeScreenSource::display(left, QRect(800, 0, 800, 600))});
        QCOMPARE(engine->connectedDisplayIDs(), QList<quint32>{left});
    }

    void playsOnePlayerPerDisplay()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playOnAllTransient(file("a.mp4"), QStringLiteral("aurora"), false);
        QCOMPARE(m_fixture->made.size(), 2);
        QVERIFY(engine->player(left) != engine->player(right));
        // Both displays show the same file, but through separate players, as the line above
        // checks.
        QCOMPARE(engine->urlPerDisplay().value(right), file("a.mp4"));
        QCOMPARE(engine->loopIdsPerDisplay().value(left), QStringLiteral("aurora"));
        QCOMPARE(engine->renderingDisplays(), (QSet<quint32>{left, right}));
        QVERIFY(engine->isPlaybackActivityHeld());
        QVERIFY(!fake(*engine, left)->isPaused());

        // A user file has no loop id; the replaced player stops looping and pauses at once.
        auto* replaced = fake(*engine, left);
        engine->playTransient(file("mine.mov"), std::nullopt, left, false);
        QVERIFY(!engine->loopIdsPerDisplay().contains(left));
        // value() gives nullopt for a missing key as well, so this says only that no loop id is
        // live here; hasContent() below shows that something is loaded.
        QCOMPARE(engine->liveContentPerDisplay().value(left), std::nullopt);
        QCOMPARE(engine->liveContentPerDisplay().value(right), std::optional<QString>(QStringLiteral("aurora")));
        // No player was reported ready, so there is no picture worth keeping and the old player is
        // dropped at once.
        QVERIFY(replaced->isPaused() && !replaced->looping);
        QVERIFY(engine->hasContent(left));
    }

    void playOnUnknownDisplayChangesNothing()
    {
        auto engine = makeEngine(twoDisplays());
        // No display has the id 999. The call must not even create a player.
        engine->playTransient(file("a.mp4"), QStringLiteral("aurora"), 999, true);
        QVERIFY(m_fixture->made.isEmpty());
        QVERIFY(engine->loopIdsPerDisplay().isEmpty());
    }

    // A change without fade over a shown video, for all displays or one: the old player plays on
    // under the new one until the new one's first frame is there, then pauses and goes.
    void aChangeKeepsTheOldPlayerUntilTheNewFrame_data()
    {
        QTest::addColumn<bool>("onAll");
        QTest::newRow("all displays") << true;
        QTest::newRow("one display") << false;
    }

    void aChangeKeepsTheOldPlayerUntilTheNewFrame()
    {
        QFETCH(bool, onAll);
        auto engine = makeEngine(twoDisplays());
        engine->playOnAll(file("a.mp4"), QStringLiteral("a"));
        // Copying the list adds a second owner for each player, which the use count of 2 at the
        // end relies on.
        const QList<std::shared_ptr<FakeLoopPlayer>> old = m_fixture->made;
        // Marks the first frames as there. Without a shown picture the change would replace the
        // players at once and there would be nothing to hold on to.
        for (const auto& player : old)
            player->setReady(true);
        const QList<quint32> changed = onAll ? QList<quint32>{left, right} : QList<quint32>{left};
        if (onAll)
            engine->playOnAll(file("b.mp4"), QStringLiteral("b"));
        else
            engine->play(file("b.mp4"), QStringLiteral("b"), left);
        // Two new players for all displays, one for a single display.
        QCOMPARE(m_fixture->made.size(), old.size() + changed.size());
        for (quint32 display : changed) {
            // The engine already reports the new loop while the window still shows the old one.
            QCOMPARE(engine->loopIdsPerDisplay().value(display), QStringLiteral("b"));
            QCOMPARE(playerLayerCount(*engine->window(display)), 2);
            QVERIFY(!fake(*engine, display)->isPaused());
        }
        for (const auto& player : old)
            QVERIFY(!player->isPaused() && player->looping); // on screen until the new frame

        // Players from index old.size() onwards are the new ones: 2 and 3 for all displays, 2
        // alone for one.
        for (qsizetype i = old.size(); i < m_fixture->made.size(); ++i)
            m_fixture->made.at(i)->setReady(true);
        for (quint32 display : changed) {
            // The old layer goes through the event loop and not inside setReady(), hence the wait.
            QTRY_COMPARE(playerLayerCount(*engine->window(display)), 1);
            QCOMPARE(engine->window(display)->playerLayer()->player().get(), engine->player(display));
        }
        for (qsizetype i = 0; i < changed.size(); ++i) {
            QVERIFY(old.at(i)->isPaused() && !old.at(i)->looping);
            // One reference in "made" and one in "old". A third would mean that the engine or the
            // window still holds the replaced player.
            QCOMPARE(old.at(i).use_count(), 2); // this test's copies only
        }
        // With a single display changed, old.at(1) belongs to the right display, which nothing may
        // touch.
        if (!onAll)
            QVERIFY(!old.at(1)->isPaused()); // the other display plays on
    }

    void crossfadeKeepsTheOldPlayerUntilTheFadeEnds()
    {
        auto engine = makeEngine(twoDisplays());
        // Asks for a crossfade, but with nothing underneath there is nothing to fade from.
        engine->playTransient(file("a.mp4"), QStringLiteral("a"), left, true); // nothing shown: at once
        auto old = m_fixture->made.last();
        engine->playTransient(file("b.mp4"), QStringLiteral("b"), left, true);
        auto fresh = m_fixture->made.last();
        // player() names the incoming player from the start, not the one still visible.
        QCOMPARE(engine->player(left), fresh.get());
        QVERIFY(!old->isPaused() && old->looping); // plays on under the fade
        // The fade starts only with the first frame, so until here the old player has to keep
        // running.
        fresh->setReady(true);
        QTRY_VERIFY(old->isPaused());
        QVERIFY(!old->looping);
        QVERIFY(!fresh->isPaused());
    }

    // The first fade waits for its first frame, the second is ready at once and ends first: the first
    // fade's completion still runs, so its old player never plays on out of reach of the engine.
    void overlappingCrossfadesLeaveOnePlayer()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playTransient(file("a.mp4"), QStringLiteral("a"), left, false);
        // Player b never gets its frame before c arrives, so two fades are pending over a.
        engine->playTransient(file("b.mp4"), QStringLiteral("b"), left, true);
        auto waiting = m_fixture->made.last();
        engine->playTransient(file("c.mp4"), QStringLiteral("c"), left, true);
        auto latest = m_fixture->made.last();
        latest->setReady(true);
        // Gives c time to get going before b's frame arrives, so that the fades run in the
        // opposite order to their calls.
        QTest::qWait(50);
        waiting->setReady(true);

        // The player at index 0 is a. Both a and b must end up paused, however the two fades
        // overlap.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->made.at(0)->isPaused() && waiting->isPaused(), 4000);
        WallpaperWindow* window = engine->window(left);
        QTRY_COMPARE(playerLayerCount(*window), 1);
        QCOMPARE(window->playerLayer()->player().get(), latest.get());
        // Only the fixture's list still owns a, since this test made no copy of that pointer.
        QCOMPARE(m_fixture->made.at(0).use_count(), 1);
        QCOMPARE(waiting.use_count(), 2); // the test's two copies
        QVERIFY(!latest->isPaused());

        // Calls stop() after the overlap to show that no player is left running where the engine
        // no longer reaches it.
        engine->stop();
        QVERIFY(nothingPlays());
    }

    // A play without crossfade during a pending one shows at once: the pending fade ends now.
    void playWithoutCrossfadeEndsThePendingOne()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playTransient(file("a.mp4"), QStringLiteral("a"), left, false);
        engine->playTransient(file("b.mp4"), QStringLiteral("b"), left, true); // waits for its first frame
        // Neither a nor b was ever ready, yet the window must be down to c's layer as soon as this
        // call returns.
        engine->playTransient(file("c.mp4"), QStringLiteral("c"), left, false);

        WallpaperWindow* window = engine->window(left);
        QCOMPARE(playerLayerCount(*window), 1);
        QCOMPARE(window->playerLayer()->player().get(), m_fixture->made.last().get());
        // A layer that had been prepared for a fade could be left partly transparent; a direct
        // change must show it fully opaque.
        QCOMPARE(window->playerLayer()->opacity(), 1.0);
        // a was fading out and b was waiting to fade in; both count as old once c plays.
        QVERIFY(m_fixture->made.at(0)->isPaused() && m_fixture->made.at(1)->isPaused());
        QVERIFY(!m_fixture->made.at(2)->isPaused());

        engine->playTransient(file("d.mp4"), QStringLiteral("d"), left, true); // pending again
        // Stopping during a pending fade has to reach both of its players, not just the current
        // one.
        engine->stop();
        QVERIFY(nothingPlays());
        // The window outlives stop(), since its display is still connected, so the pointer can be
        // used here.
        QCOMPARE(playerLayerCount(*window), 1);
    }

    void stopReconcilesAtOnce()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playOnAllTransient(file("a.mp4"), QStringLiteral("a"), false);
        // Attached after the start, so it counts only the changes made by the two stop calls.
        QSignalSpy rendering(engine.get(), &WallpaperEngine::renderingDisplaysChanged);

        engine->stop(left);
        QCOMPARE(engine->renderingDisplays(), QSet<quint32>{right});
        QVERIFY(!engine->hasContent(left) && !engine->urlPerDisplay().contains(left));
        // The right display still renders, and one rendering display is enough to hold the
        // activity.
        QVERIFY(engine->isPlaybackActivityHeld());

        engine->stop();
        QVERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(!engine->isPlaybackActivityHeld());
        QVERIFY(engine->loopIdsPerDisplay().isEmpty());
        // One signal for each call: first from both displays to the right one, then from the right
        // one to none.
        QCOMPARE(rendering.count(), 2);
        QVERIFY(m_fixture->made.at(0)->isPaused() && m_fixture->made.at(1)->isPaused());
    }

    void disconnectAnnouncesOnlyCatalogLoopsBeforeTeardown()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playTransient(file("a.mp4"), QStringLiteral("aurora"), left, false);
        // No loop id, so this display's removal must not be announced.
        engine->playTransient(file("mine.mov"), std::nullopt, right, false);

        bool hadPlayerWhenAnnounced = false;
        QList<QPair<quint32, QString>> interrupted;
        // The lambda runs inside the emission, so engine->player(id) shows the state at that
        // moment. A listener can thus still ask the engine what was playing.
        connect(engine.get(), &WallpaperEngine::wallpaperLoopInterruptedByDisconnect, this,
                [&](quint32 id, const QString& loopId) {
                    interrupted.append({id, loopId});
                    hadPlayerWhenAnnounced = engine->player(id) != nullptr;
                });
        m_fixture->screens->setScreens({}, 0);
        QTRY_VERIFY(engine->connectedDisplays().isEmpty());
        // The left display appears once, with its id and loop; the right one's user file is
        // missing from the list.
        QCOMPARE(interrupted, (QList<QPair<quint32, QString>>{{left, QStringLiteral("aurora")}}));
        QVERIFY(hadPlayerWhenAnnounced);
        QVERIFY(!engine->window(left) && !engine->window(right));
        QVERIFY(engine->renderingDisplays().isEmpty());
        QVERIFY(!engine->isPlaybackActivityHeld());
    }

    void pauseReasonsAndOcclusionDecidePlayback()
    {
        auto engine = makeEngine(twoDisplays());
        // The engine keeps these methods from callers, so the tests reach them through the Access
        // helper.
        Access::insertSystemPauseReason(*engine, Reason::lowPower);
        engine->playOnAllTransient(file("a.mp4"), QStringLiteral("a"), false);
        // The play goes through and the player exists, but it must come up paused.
        QVERIFY(fake(*engine, left)->isPaused()); // started while the reason held
        QVERIFY(engine->renderingDisplays().isEmpty());
        // Loaded but paused content does not count as live.
        QVERIFY(engine->liveContentPerDisplay().isEmpty());

        // The second reason is added before the first is removed, so at no point is the engine
        // without one. Playback may resume only when the last reason goes.
        Access::insertSystemPauseReason(*engine, Reason::screensAsleep);
        Access::removeSystemPauseReason(*engine, Reason::lowPower);
        QVERIFY(engine->renderingDisplays().isEmpty()); // reasons are independent
        Access::removeSystemPauseReason(*engine, Reason::screensAsleep);
        QCOMPARE(engine->renderingDisplays(), (QSet<quint32>{left, right}));

        // Attached after the pause reasons are gone, so it counts only what occlusion changes.
        QSignalSpy rendering(engine.get(), &WallpaperEngine::renderingDisplaysChanged);
        // 999 is not a connected display and is dropped from the set, as the next line shows.
        Access::setOccludedDisplays(*engine, {right, 999});
        QCOMPARE(engine->occludedDisplays(), QSet<quint32>{right});
        QCOMPARE(engine->renderingDisplays(), QSet<quint32>{left});
        QVERIFY(fake(*engine, right)->isPaused() && !fake(*engine, left)->isPaused());
        QVERIFY(!engine->liveContentPerDisplay().contains(right));
        // Equal to the set the engine kept after dropping 999, so nothing changes and the count
        // stays at 1.
        Access::setOccludedDisplays(*engine, {right}); // unchanged inputs publish nothing
        QCOMPARE(rendering.count(), 1);
    }

    // Views bind to the published state: every field is a property whose signal tells of its changes.
    void publishedStateIsBindable()
    {
        auto engine = makeEngine(twoDisplays());
        const QMetaObject* meta = engine->metaObject();
        for (const char* name : {"connectedDisplays", "frozenDisplays", "renderingDisplays", "loopIdsPerDisplay"}) {
            const QMetaProperty property = meta->property(meta->indexOfProperty(name));
            // The message names the property, as the loop would otherwise not tell which one
            // failed.
            QVERIFY2(property.isValid() && property.hasNotifySignal(), name);
        }
        QSignalSpy rendering(engine.get(), &WallpaperEngine::renderingDisplaysChanged);
        QSignalSpy loopIds(engine.get(), &WallpaperEngine::loopIdsPerDisplayChanged);
        // Right is started first so that the order of the list checked below cannot come from the
        // order of the calls.
        engine->playTransient(file("a.mp4"), QStringLiteral("aurora"), right, false);
        engine->playTransient(file("b.mp4"), QStringLiteral("borealis"), left, false);
        QCOMPARE(rendering.count(), 2);
        // Only a lower bound: at least one signal for each play, while further ones are allowed.
        QVERIFY(loopIds.count() >= 2);
        // The C++ side is an unordered set; the property gives a list with the left display first.
        QCOMPARE(engine->property("renderingDisplays").toList(), (QVariantList{left, right}));
        // A QVariantMap has string keys, so display 11 appears as "11".
        QCOMPARE(engine->property("loopIdsPerDisplay").toMap(),
                 (QVariantMap{{QString::number(left), QStringLiteral("borealis")},
                              {QString::number(right), QStringLiteral("aurora")}}));
        QCOMPARE(engine->property("frozenDisplays").toList(), QVariantList());
        QCOMPARE(engine->property("connectedDisplays").toList().size(), 2);
    }

    // A change to a file that cannot be opened or decoded, over a shown video: each display keeps
    // the old player playing and showing, the stored choice goes back to it, and a cached loop's
    // file leaves the cache once however many displays failed on it.
    void aChangeThatFailsKeepsTheOldPlayer_data()
    {
        QTest::addColumn<bool>("onAll");
        QTest::addColumn<bool>("cachedLoop");
        QTest::newRow("all displays, a cached loop") << true << true;
        QTest::newRow("one display, a cached loop") << false << true;
        QTest::newRow("all displays, a file of the user's") << true << false;
    }

    void aChangeThatFailsKeepsTheOldPlayer()
    {
        using Assignment = DisplayAssignments::Assignment;
        QFETCH(bool, onAll);
        QFETCH(bool, cachedLoop);
        const QString broken = QStringLiteral("broken");
        // Listed in the cache for all rows. Whether the engine treats the file as a cached loop
        // depends on the id passed with the play, not on its path.
        m_fixture->loops.files.insert(broken, file("broken.mp4"));
        auto engine = makeEngine(twoDisplays());
        engine->playOnAll(file("a.mp4"), QStringLiteral("a"));
        const QList<std::shared_ptr<FakeLoopPlayer>> old = m_fixture->made;
        // The old video has to be shown, or there would be nothing to fall back to.
        for (const auto& player : old)
            player->setReady(true);
        QSignalSpy unplayable(engine.get(), &WallpaperEngine::cachedLoopUnplayable);
        const QList<quint32> changed = onAll ? QList<quint32>{left, right} : QList<quint32>{left};
        // Without an id the same path counts as the user's own file, which the engine must not
        // remove from any cache.
        const std::optional<QString> loopId = cachedLoop ? std::optional<QString>(broken) : std::nullopt;
        if (onAll)
            engine->playOnAll(file("broken.mp4"), loopId);
        else
            engine->play(file("broken.mp4"), loopId, left);
        // Fails only the new players; the first old.size() entries are the ones expected to
        // survive.
        for (qsizetype i = old.size(); i < m_fixture->made.size(); ++i)
            m_fixture->made.at(i)->fail();

        for (qsizetype i = 0; i < changed.size(); ++i) {
            const quint32 display = changed.at(i);
            // Here old.at(i) belongs to changed.at(i), as left comes first in both lists. The
            // engine has to hand the old player back, not make another one for the same file.
            QTRY_COMPARE(engine->player(display), old.at(i).get());
            QCOMPARE(engine->window(display)->playerLayer()->player(), old.at(i));
            QCOMPARE(playerLayerCount(*engine->window(display)), 1);
            QCOMPARE(engine->loopIdsPerDisplay().value(display), QStringLiteral("a"));
            QCOMPARE(engine->urlPerDisplay().value(display), file("a.mp4"));
            QVERIFY(!old.at(i)->isPaused() && old.at(i)->looping);
            // Index i fits the screens as well, because twoDisplays() lists the left one first.
            const QString uuid = m_fixture->screens->screens().at(i).uuid;
            QCOMPARE(m_fixture->assignments->assignment(uuid), Assignment::loop(QStringLiteral("a")));
        }
        // With all displays changed the default had moved to the failed choice and has to come
        // back; with one changed it never moved.
        QCOMPARE(m_fixture->assignments->inheritedDefault(), Assignment::loop(QStringLiteral("a")));
        // Two displays can fail on the same loop, but its file is discarded once.
        QCOMPARE(m_fixture->loops.discarded, cachedLoop ? QStringList{broken} : QStringList());
        // The signal, unlike the discard, comes once for each display that failed.
        QCOMPARE(unplayable.size(), cachedLoop ? changed.size() : 0);
        QCOMPARE(engine->unplayableLoopIds().contains(broken), cachedLoop);

        // The loop downloaded again plays, and is no longer reported.
        engine->playOnAll(file("broken-again.mp4"), QStringLiteral("broken"));
        // The play itself clears the report; the new players have not shown a frame yet.
        QVERIFY(engine->unplayableLoopIds().isEmpty());
    }

    // A stored loop whose cached file fails at launch: the display is left without a player (for
    // the loop's still and a new download), its stored choice stays, and the file leaves the cache.
    void aRestoredLoopThatFailsLeavesTheCache()
    {
        using Assignment = DisplayAssignments::Assignment;
        m_fixture->screens->setScreens(twoDisplays(), left);
        // Stores the loop as the default and as the own choice of both displays, so neither has
        // anything else to fall back on.
        m_fixture->assignments->setForAll(Assignment::loop(QStringLiteral("broken")), {left, right});
        m_fixture->loops.files.insert(QStringLiteral("broken"), file("broken.mp4"));
        auto engine = std::make_unique<WallpaperEngine>(m_fixture->dependencies());
        QSignalSpy unplayable(engine.get(), &WallpaperEngine::cachedLoopUnplayable);
        // The restore makes the players from the event loop, so they have to exist before they can
        // fail.
        QTRY_COMPARE(m_fixture->made.size(), 2);
        for (const auto& player : m_fixture->made)
            player->fail();
        QTRY_COMPARE(unplayable.size(), 2);
        for (quint32 display : {left, right}) {
            // Nothing played before the launch, so there is no old player to return to, unlike a
            // failed change during playback.
            QCOMPARE(engine->player(display), nullptr);
            QVERIFY(!engine->loopIdsPerDisplay().contains(display));
        }
        // Both displays used the one cached file, which is discarded a single time.
        QCOMPARE(m_fixture->loops.discarded, QStringList{QStringLiteral("broken")});
        // The choice survives although its file is gone, so the display still knows which loop it
        // wants.
        for (const ScreenDescriptor& screen : m_fixture->screens->screens())
            QCOMPARE(m_fixture->assignments->assignment(screen.uuid), Assignment::loop(QStringLiteral("broken")));
    }

    void rememberingPlaysRecordTheChoice()
    {
        using Assignment = DisplayAssignments::Assignment;
        auto engine = makeEngine(twoDisplays());
        const QString leftUuid = m_fixture->screens->screens().at(0).uuid;
        const QString rightUuid = m_fixture->screens->screens().at(1).uuid;

        engine->playOnAll(file("a.mp4"), QStringLiteral("aurora"));
        QCOMPARE(m_fixture->made.size(), 2);
        QCOMPARE(m_fixture->assignments->assignment(leftUuid), Assignment::loop(QStringLiteral("aurora")));
        QCOMPARE(m_fixture->assignments->assignment(rightUuid), Assignment::loop(QStringLiteral("aurora")));
        // A play on all displays also sets the default that displays without a choice of their own
        // inherit.
        QCOMPARE(m_fixture->assignments->inheritedDefault(), Assignment::loop(QStringLiteral("aurora")));

        engine->play(file("mine.mov"), std::nullopt, right);
        // A user file is stored by its local path, not as a URL.
        QCOMPARE(m_fixture->assignments->assignment(rightUuid), Assignment::custom(QStringLiteral("/videos/mine.mov")));
        QCOMPARE(m_fixture->assignments->assignment(leftUuid), Assignment::loop(QStringLiteral("aurora")));
        // A play on one display leaves the default alone.
        QCOMPARE(m_fixture->assignments->inheritedDefault(), Assignment::loop(QStringLiteral("aurora")));
    }

    // Two identical monitors whose EDIDs carry one placeholder serial: each keeps its own choice, and
    // unplugging one leaves the other's UUID and choice as they were.
    void twinMonitorsKeepTheirOwnChoiceAcrossUnplug()
    {
        using Assignment = DisplayAssignments::Assignment;
        const EdidInfo twin = *EdidInfo::parse(EdidFixture::make("DEL", 0xA0C4, 0x01010101, "U2720Q"));
        auto twins = twoDisplays();
        // Both UUIDs come from the same EDID, so only the connector name can tell the monitors
        // apart.
        twins[0].uuid = DisplayUuid::fromEdid(twin, QStringLiteral("DP-1"));
        twins[1].uuid = DisplayUuid::fromEdid(twin, QStringLiteral("DP-2"));
        auto engine = makeEngine(twins);
        engine->play(file("a.mp4"), QStringLiteral("aurora"), left);
        engine->play(file("b.mp4"), QStringLiteral("borealis"), right);

        // Keeps just the second twin and makes it the main display.
        m_fixture->screens->setScreens({twins[1]}, right);
        QTRY_VERIFY(!engine->window(left));
        // Derived again from EDID and connector, the UUID is the same as before, although the
        // monitor is now the first and only one in the list.
        QCOMPARE(m_fixture->screens->screens().constFirst().uuid, DisplayUuid::fromEdid(twin, QStringLiteral("DP-2")));
        QCOMPARE(m_fixture->assignments->assignment(twins[1].uuid), Assignment::loop(QStringLiteral("borealis")));
        // The unplugged monitor's choice stays stored under its UUID and is there when it returns.
        QCOMPARE(m_fixture->assignments->assignment(twins[0].uuid), Assignment::loop(QStringLiteral("aurora")));
        // The remaining display also plays on with its own loop and does not take over its twin's.
        QCOMPARE(engine->loopIdsPerDisplay().value(right), QStringLiteral("borealis"));
    }

    void endOfLifeStopsPlayersAndClosesWindows()
    {
        auto engine = makeEngine(twoDisplays());
        engine->playOnAllTransient(file("a.mp4"), QStringLiteral("a"), false);
        // Destroys the engine while the fixture's list keeps the players alive, so their final
        // state can still be read.
        engine.reset();
        for (const auto& player : m_fixture->made)
            QVERIFY(player->isPaused() && !player->looping);
    }
};

QTEST_MAIN(TestWallpaperEngine)
#include "tst_WallpaperEngine.moc"
