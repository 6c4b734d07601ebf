/*
 * Starts WallpaperEngine on two fake displays and checks what its launch-time restore gives the
 * left one: a player, a still or nothing. Stored choices, the inherited default and manual freezes
 * are written through the fixture before the engine is constructed, because the restore picks them
 * up by itself afterwards. The right display is given a plain user file in each test, and its
 * player appearing shows that the restore queue has got past the left display. Results are then
 * read from the engine, from the stores by display UUID, and from the fake loop source's counters.
 */
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperWindow.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QtTest>

using Assignment = DisplayAssignments::Assignment;

// What a display gets back when its window comes up: its own choice, else the inherited default,
// from disk only, or a still of it while it is frozen by hand.
class TestEngineRestore : public QObject
{
    Q_OBJECT

    static constexpr quint32 left = 11;
    static constexpr quint32 right = 22;

    // Replaced by init() before each test function and each data row, so the list of made players
    // and the loop source's request counter start afresh.
    std::unique_ptr<EngineFixture> m_fixture;

    static QString redClip() { return TestMedia::solidColor(QStringLiteral("red"), 320, 180); }
    static QString blueClip() { return TestMedia::solidColor(QStringLiteral("blue"), 320, 180); }
    static QString missing() { return QStringLiteral("/videos/gone.mp4"); }

    // "loop:<id>", "custom:<path>", or empty for none.
    static std::optional<Assignment> parse(const QString& text)
    {
        // The prefix has five characters, so mid(5) turns "loop:red" into "red". Text with neither
        // prefix, the empty string included, falls through to nullopt, which the test uses both to
        // skip storing a choice and to expect that none is stored.
        if (text.startsWith(QLatin1String("loop:")))
            return Assignment::loop(text.mid(5));
        if (text.startsWith(QLatin1String("custom:")))
            return Assignment::custom(text.mid(7));
        return std::nullopt;
    }

    // The catalog's cache: "red" and "blue" on disk, "stale" listed with its file gone, "broken" that
    // cannot be handed out; "absent" is not cached.
    void fillCache()
    {
        m_fixture->loops.files.insert(QStringLiteral("red"), QUrl::fromLocalFile(redClip()));
        m_fixture->loops.files.insert(QStringLiteral("blue"), QUrl::fromLocalFile(blueClip()));
        // The lookup of this id succeeds and yields a path, so a failure shows up only later, when
        // something needs the file's content.
        m_fixture->loops.files.insert(QStringLiteral("stale"), QUrl::fromLocalFile(missing()));
        m_fixture->loops.failing.insert(QStringLiteral("broken"));
    }

    FakeLoopPlayer* fake(const WallpaperEngine& engine, quint32 id) { return static_cast<FakeLoopPlayer*>(engine.player(id)); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        fillCache();
    }

    void restoresEachDisplay_data()
    {
        // Written in the notation of parse(), as are "inherited" and "ownAfterwards".
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<bool>("frozenByHand");
        QTest::addColumn<QString>("plays");           // the file the left display plays; empty: none
        QTest::addColumn<QString>("restoredLoop");    // the loop id of the auto-restore signal; empty: none
        QTest::addColumn<bool>("still");
        // Differs from "own" just where the restore adopts the default: when the display's own
        // file is gone, or when it had no choice of its own.
        QTest::addColumn<QString>("ownAfterwards");

        const QString red = redClip();
        const QString blue = blueClip();
        QTest::newRow("own assignment") << "loop:red" << "loop:blue" << false << red << "red" << false << "loop:red";
        // The custom path does not exist, so the cached default blue plays, is announced as "blue"
        // and replaces the dead path as the display's own choice.
        QTest::newRow("own file deleted, cached default adopted")
            << "custom:" + missing() << "loop:blue" << false << blue << "blue" << false << "loop:blue";
        // A loop that is merely not cached keeps its place as the stored choice, unlike a deleted
        // user file.
        QTest::newRow("own loop not cached, no default") << "loop:absent" << "" << false << "" << "" << false << "loop:absent";
        QTest::newRow("own loop not cached, default not cached")
            << "loop:absent" << "loop:absent" << false << "" << "" << false << "loop:absent";
        QTest::newRow("cache cannot hand out the file") << "loop:broken" << "" << false << "" << "" << false << "loop:broken";
        QTest::newRow("user file: no signal") << "custom:" + red << "" << false << red << "" << false << "custom:" + red;
        QTest::newRow("no own choice: the default") << "" << "custom:" + blue << false << blue << "" << false
                                                    << "custom:" + blue;
        QTest::newRow("nothing at all") << "" << "" << false << "" << "" << false << "";
        QTest::newRow("frozen by hand: still, no player") << "loop:red" << "" << true << "" << "" << true << "loop:red";
        QTest::newRow("frozen by hand, user file: still") << "custom:" + blue << "" << true << "" << "" << true
                                                          << "custom:" + blue;
        // The freeze cannot be honoured because there is no file to take a still from. The engine
        // then starts a player on the listed path and announces "stale", and the display is not
        // reported as frozen.
        QTest::newRow("frozen by hand, no still possible: plays")
            << "loop:stale" << "" << true << missing() << "stale" << false << "loop:stale";
    }

    void restoresEachDisplay()
    {
        QFETCH(QString, own);
        QFETCH(QString, inherited);
        QFETCH(bool, frozenByHand);
        QFETCH(QString, plays);
        QFETCH(QString, restoredLoop);
        QFETCH(bool, still);
        QFETCH(QString, ownAfterwards);

        // The displays have to be there first: choices and freezes are set by display id but read
        // back by UUID.
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        const QString leftUuid = m_fixture->screens->screens().at(0).uuid;
        // The empty display set stores only the inherited default and gives no display a choice of
        // its own, which the rows with an empty "own" depend on.
        if (const auto assignment = parse(inherited))
            m_fixture->assignments->setForAll(*assignment, {});
        if (const auto assignment = parse(own))
            m_fixture->assignments->set(*assignment, left);
        // The right display's restore starts after the left one's and tells when the queue has run.
        m_fixture->assignments->set(Assignment::custom(redClip()), right);
        // This store shares the fixture's defaults and is gone before the engine exists, so the
        // engine finds the freeze the way it would find one from an earlier launch.
        if (frozenByHand) {
            FrozenDisplayStore store(*m_fixture->defaults, DisplayAssignments::resolverFor(*m_fixture->screens));
            store.setFrozen(true, left);
        }

        // Has to exist before the engine, so that messages from the whole restore are caught.
        LogCapture log;
        WallpaperEngine engine(m_fixture->dependencies());
        // The spy can be attached only once the constructor has returned. An expected count of 1
        // therefore also shows that the restore announces its result later, from the event loop.
        QSignalSpy restored(&engine, &WallpaperEngine::wallpaperPlaybackAutoRestored);
        QTRY_VERIFY(engine.player(right));
        // The left display's still or player may arrive after the right one's player, so these
        // rows wait for it separately. Rows that expect neither need no further wait.
        if (still)
            QTRY_VERIFY_WITH_TIMEOUT(engine.window(left)->hasStill(), 20000);
        else if (!plays.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(engine.player(left), 20000);

        // A display without a player compares as an empty path, matching the empty "plays" column.
        QCOMPARE(engine.player(left) ? engine.player(left)->filePath() : QString(), plays);
        QCOMPARE(engine.window(left)->hasStill(), still);
        QCOMPARE(engine.frozenDisplays().contains(left), still);
        if (still) {
            QCOMPARE(engine.frozenInfo().value(left).source, FreezeSource::manual);
            // Only a loop's still reports an id. For "custom:" rows the map has no entry and
            // value() returns an empty string.
            QCOMPARE(engine.loopIdsPerDisplay().value(left), parse(own)->isLoop() ? parse(own)->value : QString());
        }
        // The right display's user file sends no signal, so the left display alone accounts for
        // the count.
        QCOMPARE(restored.count(), restoredLoop.isEmpty() ? 0 : 1);
        if (!restoredLoop.isEmpty()) {
            QCOMPARE(restored[0][0].value<quint32>(), left);
            QCOMPARE(restored[0][1].toString(), restoredLoop);
        }
        QCOMPARE(m_fixture->assignments->assignment(leftUuid), parse(ownAfterwards));
        // A freeze made by hand stays stored even when this launch could not show it as a still.
        QCOMPARE(FrozenDisplayStore(*m_fixture->defaults, DisplayAssignments::resolverFor(*m_fixture->screens)).contains(leftUuid),
                 frozenByHand);
        if (own == QLatin1String("loop:broken"))
            QVERIFY(log.contains(QStringLiteral("[WallpaperEngine] resolve loop broken failed: The cached file of this loop is missing.")));
        // Finding out that a loop is not cached must not ask the catalog for a playable file.
        if (own == QLatin1String("loop:absent"))
            QCOMPARE(m_fixture->loops.playbackRequests, 0);
    }

    // The user's choice made while the restore waited wins.
    void aPlayMadeMeanwhileWins()
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        m_fixture->assignments->set(Assignment::loop(QStringLiteral("red")), left);
        m_fixture->assignments->set(Assignment::custom(redClip()), right);
        WallpaperEngine engine(m_fixture->dependencies());
        QSignalSpy restored(&engine, &WallpaperEngine::wallpaperPlaybackAutoRestored);
        // Called before the event loop has run since construction, so the left display's restore
        // is still waiting in the queue.
        engine.playTransient(QUrl::fromLocalFile(blueClip()), QStringLiteral("blue"), left, false);
        QTRY_VERIFY(engine.player(right));
        QCOMPARE(engine.player(left)->filePath(), blueClip());
        // One player for blue on the left and one for the right display. A third would mean that
        // the restore had also started red.
        QCOMPARE(m_fixture->made.size(), 2);
        QCOMPARE(restored.count(), 0);
    }

    // Restoring all displays skips the playing ones and restores those that only show a still.
    void restoreAllDisplaysSkipsPlayingDisplays()
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        m_fixture->assignments->set(Assignment::loop(QStringLiteral("red")), left);
        m_fixture->assignments->set(Assignment::custom(redClip()), right);
        FrozenDisplayStore(*m_fixture->defaults, DisplayAssignments::resolverFor(*m_fixture->screens)).setFrozen(true, left);
        // A fixed clock makes frozenAt exact, so two stills can be told apart by their time.
        const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
        m_fixture->clock = start;
        WallpaperEngine engine(m_fixture->dependencies());
        QTRY_VERIFY_WITH_TIMEOUT(engine.window(left)->hasStill() && engine.player(right), 20000);
        QCOMPARE(m_fixture->made.size(), 1);

        // Moved on before the call, so that a still made by it carries start plus 5 seconds while
        // the launch still carries start.
        m_fixture->clock = start + std::chrono::seconds(5);
        engine.restoreAllDisplays();
        // hasStill() was already true before the call, so only the new time proves that the left
        // display was restored again.
        QTRY_COMPARE_WITH_TIMEOUT(engine.frozenInfo().value(left).frozenAt, start + std::chrono::seconds(5), 20000);
        QCOMPARE(m_fixture->made.size(), 1); // the playing display was left alone
        QVERIFY(!engine.player(left));
    }
};

// The engine opens windows, so this test needs the application object of QTEST_MAIN and not the
// core-only one.
QTEST_MAIN(TestEngineRestore)
#include "tst_EngineRestore.moc"
