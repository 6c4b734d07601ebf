/*
 * Freezes and unfreezes displays of a WallpaperEngine and checks the still, the player, the stored
 * list and the signals. A freeze works in two stages: within the call the display is marked
 * frozen, its player paused and a manual freeze stored; later a grabbed frame, or else the loop's
 * hero still, is put up, the player goes and wallpaperDisplayFrozen is sent. Without a picture the
 * freeze is taken back and playback goes on. The tests therefore check the first stage straight
 * after the call and wait on signal counts for the second.
 */
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperWindow.h"
#include "support/EngineFixture.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

// Freezing displays to stills, with fake players on real files (the frame grabber reads them) and
// hero stills served from a loopback server.
class TestEngineFreeze : public QObject
{
    Q_OBJECT

    static constexpr quint32 left = 11;
    static constexpr quint32 right = 22;

    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<StubHttpServer> m_server;

    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        return std::make_unique<WallpaperEngine>(m_fixture->dependencies());
    }

    // Stored freezes name displays by uuid, not by the numeric id the engine's calls take. The
    // rectangle is left empty because nothing but the uuid is read.
    static QString uuidOf(quint32 id) { return FakeScreenSource::display(id, {}).uuid; }

    // The raw JSON text. An empty string means no freeze was ever written, while "[]" means a list
    // was written and has since been emptied; the tests tell the two apart.
    QString storedFreezes() const
    {
        return m_fixture->defaults->stringValue(QLatin1String(FrozenDisplayStore::storageKey));
    }

    static QUrl redClip() { return QUrl::fromLocalFile(TestMedia::solidColor(QStringLiteral("red"), 320, 180)); }
    // Playback is accepted although there is no such file, since the players are fakes. The grab
    // does read the file, so it is the step that comes back without a frame.
    static QUrl missingClip() { return QUrl::fromLocalFile(QStringLiteral("/videos/missing.mp4")); }

    // Both halves are needed: the loop's entry gives the engine the address, and the queued reply
    // answers one request for it. Without this call the lookup of a hero still has nothing to
    // return.
    void serveHeroStill(const QString& loopId, const QColor& colour)
    {
        m_fixture->loops.heroStills.insert(loopId, m_server->baseUrl() + QStringLiteral("stills/hero.png"));
        m_server->enqueue(200, TestFiles::png(colour));
    }

    // Compares the centre pixel with a tolerance below 40 per channel, because video encoding
    // shifts colours a little. For pure red (255, 0, 0) that accepts a red above 215 with green
    // and blue below 40. A missing still counts as not showing the colour.
    static bool stillShows(const WallpaperEngine& engine, quint32 id, const QColor& colour)
    {
        const QImage still = engine.window(id)->still();
        if (still.isNull())
            return false;
        const QColor seen = still.pixelColor(still.rect().center());
        return qAbs(seen.red() - colour.red()) < 40 && qAbs(seen.green() - colour.green()) < 40
               && qAbs(seen.blue() - colour.blue()) < 40;
    }

    // Records the freeze's grabs; each finishes on a later turn of the event loop.
    struct GrabRecorder
    {
        // Filled in by makeRecordedEngine() after the engine is built. grab() dereferences it, so
        // no freeze may start earlier.
        const WallpaperEngine* engine = nullptr;
        int inFlight = 0;
        int mostInFlight = 0;
        QList<int> playersAtEachGrab;

        // The request is taken by value so that it lives in the coroutine's frame and is still
        // there after the wait.
        QCoro::Task<QImage> grab(FrameGrabber::Request request)
        {
            // Counted before the wait, so a second grab that starts while this one is suspended
            // raises the maximum to 2.
            mostInFlight = std::max(mostInFlight, ++inFlight);
            // Tells how far the freeze has come when a grab starts: 2 while both displays still
            // have their players, 1 once one of them has shown its still and lost its player.
            playersAtEachGrab.append(int(engine->player(left) != nullptr) + int(engine->player(right) != nullptr));
            QTimer nextTurn;
            nextTurn.setSingleShot(true);
            nextTurn.start(0);
            // Gives the event loop a turn while the grab counts as in flight. If the frame were
            // taken straight away, overlapping grabs could not be noticed.
            co_await nextTurn;
            --inFlight;
            co_return FrameGrabber::grab(request);
        }
    };

    std::unique_ptr<WallpaperEngine> makeRecordedEngine(GrabRecorder& recorder, const QList<ScreenDescriptor>& screens)
    {
        m_fixture->screens->setScreens(screens, left);
        WallpaperEngine::Dependencies deps = m_fixture->dependencies();
        // The engine keeps a reference to the recorder, so the recorder has to outlive it. Callers
        // declare the recorder first, and locals are destroyed in reverse order.
        deps.grabFrame = [&recorder](FrameGrabber::Request request) { return recorder.grab(std::move(request)); };
        auto engine = std::make_unique<WallpaperEngine>(std::move(deps));
        recorder.engine = engine.get();
        return engine;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_server = std::make_unique<StubHttpServer>();
    }

    void freezeOutcomes_data()
    {
        QTest::addColumn<QUrl>("file");
        QTest::addColumn<QString>("loopId"); // empty: the user's own file
        QTest::addColumn<bool>("heroServed");
        QTest::addColumn<QColor>("still"); // invalid: no still, the display plays on unfrozen
        // A hero still is on offer here too, in blue. The red result shows that the grabbed frame
        // is preferred.
        QTest::newRow("grabbed frame") << redClip() << QStringLiteral("loop1") << true << QColor(Qt::red);
        QTest::newRow("no frame: hero still") << missingClip() << QStringLiteral("loop1") << true << QColor(Qt::blue);
        QTest::newRow("neither: plays on") << missingClip() << QString() << false << QColor();
        QTest::newRow("no frame, hero still fails") << missingClip() << QStringLiteral("loop1") << false << QColor();
        QTest::newRow("id with a slash: hero still, never on disk") << missingClip() << QStringLiteral("a/b") << true
                                                                    << QColor(Qt::blue);
    }

    void freezeOutcomes()
    {
        QFETCH(QUrl, file);
        QFETCH(QString, loopId);
        QFETCH(bool, heroServed);
        QFETCH(QColor, still);
        QVERIFY(!file.toLocalFile().isEmpty());
        // Blue differs from the red clip, so the colour on the window tells which source the
        // picture came from.
        if (heroServed)
            serveHeroStill(loopId, Qt::blue);
        auto engine = makeEngine();
        const std::optional<QString> id = loopId.isEmpty() ? std::nullopt : std::optional<QString>(loopId);
        engine->playTransient(file, id, left, false);
        // The right display plays along as a control: freezing the left one must not pause it,
        // whatever the outcome.
        engine->playTransient(redClip(), std::nullopt, right, false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);

        // Counts the changes of the frozen set. A freeze that finds no picture makes two: the
        // display is marked, then released again.
        QSignalSpy frozenChanges(engine.get(), &WallpaperEngine::frozenDisplaysChanged);
        engine->freezeDisplay(left, FreezeSource::manual);
        // These checks run before the event loop turns, so they see the freeze while its still is
        // pending: marked, paused and stored, but with the player kept in case no picture comes.
        QVERIFY(engine->frozenDisplays().contains(left));
        QCOMPARE(engine->frozenInfo().value(left).source, FreezeSource::manual);
        QVERIFY(engine->player(left)->isPaused());
        QCOMPARE(storedFreezes(), QStringLiteral(R"(["%1"])").arg(uuidOf(left)));

        if (!still.isValid()) {
            // No picture to show: the wallpaper keeps playing and the display is not frozen.
            QTRY_COMPARE_WITH_TIMEOUT(frozenChanges.count(), 2, 20000);
            QVERIFY(engine->frozenDisplays().isEmpty());
            QVERIFY(!engine->frozenInfo().contains(left));
            // The failed freeze leaves no trace: no still, a running player, an emptied stored
            // list and no wallpaperDisplayFrozen.
            QVERIFY(!engine->window(left)->hasStill());
            QVERIFY(engine->player(left) && !engine->player(left)->isPaused());
            QCOMPARE(storedFreezes(), QStringLiteral("[]"));
            QCOMPARE(frozen.count(), 0);
            QVERIFY(!engine->player(right)->isPaused());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 1, 20000);
        // The signal carries the display, the source as text and the loop id, which is null for a
        // user's own file.
        QCOMPARE(frozen[0][0].value<quint32>(), left);
        QCOMPARE(frozen[0][1].toString(), QStringLiteral("manual"));
        QCOMPARE(frozen[0][2].isNull(), loopId.isEmpty());
        if (!loopId.isEmpty())
            QCOMPARE(frozen[0][2].toString(), loopId);

        QVERIFY(stillShows(*engine, left, still));
        // The player is given up only now that the still is up. During the wait it was paused,
        // ready to go on.
        QVERIFY(!engine->player(left));
        QVERIFY(engine->frozenDisplays().contains(left));
        QVERIFY(!engine->player(right)->isPaused()); // the other display plays on
        // The loop id outlives the player, so the display still knows what it was showing.
        QCOMPARE(engine->loopIdsPerDisplay().value(left), loopId);
        // A slash in the id would turn a file name made from it into a path, so the still is shown
        // without being saved to the directory.
        if (loopId.contains(QLatin1Char('/')))
            QVERIFY(QDir(m_fixture->heroStillsDirectory()).entryList(QDir::Files).isEmpty());
    }

    void unfreezeSaysWhetherToReplay_data()
    {
        QTest::addColumn<QUrl>("file");
        QTest::addColumn<bool>("needsReplay");
        QTest::newRow("still shown, no player") << redClip() << true;
        // A paused player that is kept (its still still pending) resumes: unfrozenWhileTheStillIsPendingKeepsPlaying.
    }

    void unfreezeSaysWhetherToReplay()
    {
        QFETCH(QUrl, file);
        QFETCH(bool, needsReplay);
        auto engine = makeEngine();
        engine->playTransient(file, std::nullopt, left, false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);
        QSignalSpy unfrozen(engine.get(), &WallpaperEngine::wallpaperDisplayUnfrozen);
        engine->freezeDisplay(left, FreezeSource::manual);
        // Waiting for the signal makes sure the still is up and the player gone, which is the case
        // that needs a replay.
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 1, 20000);

        engine->unfreezeDisplay(left);
        QCOMPARE(unfrozen.count(), 1);
        // The arguments are display, source, frozen time in milliseconds, and whether the caller
        // has to start playback again.
        QCOMPARE(unfrozen[0][1].toString(), QStringLiteral("manual"));
        QCOMPARE(unfrozen[0][3].toBool(), needsReplay);
        QVERIFY(engine->frozenDisplays().isEmpty() && engine->frozenInfo().isEmpty());
        QCOMPARE(storedFreezes(), QStringLiteral("[]"));
        // Unfreezing does not start a new player by itself. The still stays up, so the display has
        // a picture until the caller plays something.
        if (needsReplay)
            QVERIFY(engine->window(left)->hasStill() && !engine->player(left));
        else
            QVERIFY(!engine->player(left)->isPaused());

        engine->unfreezeDisplay(left); // not frozen: nothing
        QCOMPARE(unfrozen.count(), 1);
    }

    void unfrozenWhileTheStillIsPendingKeepsPlaying()
    {
        auto engine = makeEngine();
        engine->playTransient(redClip(), QStringLiteral("loop1"), left, false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);
        // Both calls come in one turn of the event loop, so the freeze is lifted before its grab
        // can finish.
        engine->freezeDisplay(left, FreezeSource::manual);
        engine->unfreezeDisplay(left);
        // Wait until the grab is surely done: a freeze of the other display, made afterwards, ends.
        engine->playTransient(redClip(), std::nullopt, right, false);
        engine->freezeDisplay(right, FreezeSource::manual);
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 1, 20000);
        QTRY_VERIFY(!engine->player(right));
        // The single signal belongs to the right display. The left one's late picture was dropped:
        // it neither froze the display nor replaced the running player.
        QCOMPARE(frozen[0][0].value<quint32>(), right);
        QVERIFY(engine->player(left) && !engine->player(left)->isPaused());
        QVERIFY(!engine->window(left)->hasStill());
    }

    // Freezing every display makes the stills one after the other, each display's player going as
    // soon as its still is up: never two grabs, each with its decoder and frames, at once. Displays
    // of one file at one time and size share one grab.
    void freezingEveryDisplayGrabsOneStillAtATime_data()
    {
        QTest::addColumn<QSize>("rightSize");
        QTest::addColumn<QList<int>>("playersAtEachGrab");
        // Different sizes need different frames. The first grab starts with both players there,
        // the second after the first display's player has gone, hence 2 and then 1.
        QTest::newRow("displays of two sizes: a grab each") << QSize(2560, 1440) << QList<int>{2, 1};
        // With file, time and size equal, the one frame serves both displays, so there is a single
        // entry, taken while both players are still there.
        QTest::newRow("displays of one size: one grab") << QSize(1920, 1080) << QList<int>{2};
    }

    void freezingEveryDisplayGrabsOneStillAtATime()
    {
        QFETCH(QSize, rightSize);
        QFETCH(QList<int>, playersAtEachGrab);
        // Declared before the engine, which refers to it until it is destroyed.
        GrabRecorder recorder;
        auto engine = makeRecordedEngine(recorder, {FakeScreenSource::display(left, QRect(0, 0, 1920, 1080)),
                                                    FakeScreenSource::display(right, QRect(QPoint(1920, 0), rightSize))});
        engine->playTransient(redClip(), std::nullopt, left, false);
        engine->playTransient(redClip(), std::nullopt, right, false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);

        engine->freezeAll(FreezeSource::battery);
        // A signal comes for both displays, also when they share a grab.
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 2, 60000);
        QCOMPARE(recorder.mostInFlight, 1);
        QCOMPARE(recorder.playersAtEachGrab, playersAtEachGrab);
        QVERIFY(stillShows(*engine, left, Qt::red) && stillShows(*engine, right, Qt::red));
        QVERIFY(!engine->hasPlayers());
    }

    void batteryFreezeLeavesAManualOneAlone()
    {
        auto engine = makeEngine();
        // Neither display can get a picture, so these freezes would be taken back later. The
        // checks below run without a turn of the event loop, while the freezes still stand.
        engine->playTransient(missingClip(), std::nullopt, left, false);
        engine->playTransient(missingClip(), std::nullopt, right, false);
        engine->freezeDisplay(left, FreezeSource::manual);
        // The left display is frozen already and keeps its manual source, so this adds the right
        // one alone.
        engine->freezeAll(FreezeSource::battery);
        QCOMPARE(engine->frozenInfo().value(left).source, FreezeSource::manual);
        QCOMPARE(engine->frozenInfo().value(right).source, FreezeSource::battery);
        QCOMPARE(storedFreezes(), QStringLiteral(R"(["%1"])").arg(uuidOf(left))); // battery freezes are never stored

        QSignalSpy unfrozen(engine.get(), &WallpaperEngine::wallpaperDisplayUnfrozen);
        // Ends only the freezes of the given source. The manual one on the left stays until it is
        // lifted by its own source below.
        engine->unfreezeAll(FreezeSource::battery);
        QCOMPARE(engine->frozenDisplays(), QSet<quint32>{left});
        QCOMPARE(unfrozen.count(), 1);
        QCOMPARE(unfrozen[0][1].toString(), QStringLiteral("battery"));
        engine->unfreezeAll(FreezeSource::manual);
        QVERIFY(engine->frozenDisplays().isEmpty());
        QCOMPARE(unfrozen.count(), 2);
    }

    void clearFreezeForExplicitPlaybackDropsEveryFreezeSilently()
    {
        auto engine = makeEngine();
        engine->playTransient(redClip(), std::nullopt, right, false);
        engine->playTransient(redClip(), std::nullopt, left, false);
        QSignalSpy frozen(engine.get(), &WallpaperEngine::wallpaperDisplayFrozen);
        QSignalSpy unfrozen(engine.get(), &WallpaperEngine::wallpaperDisplayUnfrozen);
        // Right before left, the reverse of the order expected in the stored list.
        engine->freezeDisplay(right, FreezeSource::manual);
        engine->freezeDisplay(left, FreezeSource::manual);
        // Sorted whatever the order of the freezes.
        QCOMPARE(storedFreezes(), QStringLiteral(R"(["%1","%2"])").arg(uuidOf(left), uuidOf(right)));
        // Both stills are up before the freezes are cleared, so the check for a remaining still at
        // the end has something to find.
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 2, 20000);

        engine->clearFreezeForExplicitPlayback();
        QVERIFY(engine->frozenDisplays().isEmpty() && engine->frozenInfo().isEmpty());
        QCOMPARE(storedFreezes(), QStringLiteral("[]"));
        // Unlike unfreezeDisplay() and unfreezeAll(), this path sends no signal, although it ends
        // two freezes and empties the stored list.
        QCOMPARE(unfrozen.count(), 0);
        QVERIFY(engine->window(left)->hasStill()); // until the playback that follows replaces it
    }

    void newPlaybackAndRemovalEndTheFreeze()
    {
        auto engine = makeEngine();
        engine->playTransient(missingClip(), std::nullopt, left, false);
        engine->playTransient(missingClip(), std::nullopt, right, false);
        engine->freezeAll(FreezeSource::manual);

        // Playing on a frozen display ends its freeze and takes it out of the stored list; the
        // right display's entry is untouched.
        engine->playTransient(missingClip(), std::nullopt, left, false);
        QVERIFY(!engine->frozenDisplays().contains(left) && !engine->frozenInfo().contains(left));
        QCOMPARE(storedFreezes(), QStringLiteral(R"(["%1"])").arg(uuidOf(right)));

        // Unplugged: the freeze goes from memory, the stored one stays for the display's return.
        m_fixture->screens->setScreens({FakeScreenSource::display(left, QRect(0, 0, 1920, 1080))}, left);
        // The window goes on a later turn of the event loop, so the frozen state is read after it
        // has gone.
        QTRY_VERIFY(!engine->window(right));
        QVERIFY(!engine->frozenDisplays().contains(right) && !engine->frozenInfo().contains(right));
        QCOMPARE(storedFreezes(), QStringLiteral(R"(["%1"])").arg(uuidOf(right)));
    }

    void frozenDurationIsTruncatedToMilliseconds()
    {
        const auto start = std::chrono::system_clock::time_point(1'700'000'000s);
        // The engine reads its time from the fixture's clock, so two seconds of freeze can pass
        // without waiting.
        m_fixture->clock = start;
        auto engine = makeEngine();
        engine->playTransient(missingClip(), std::nullopt, left, false);
        engine->freezeDisplay(left, FreezeSource::battery);
        QSignalSpy unfrozen(engine.get(), &WallpaperEngine::wallpaperDisplayUnfrozen);
        // 1999600 microseconds are 1999.6 milliseconds. Truncated they give the 1999 expected
        // below; rounding would give 2000.
        m_fixture->clock = start + 1999600us;
        engine->unfreezeDisplay(left);
        QCOMPARE(unfrozen.count(), 1);
        QCOMPARE(unfrozen[0][1].toString(), QStringLiteral("battery"));
        QCOMPARE(unfrozen[0][2].toLongLong(), 1999);
    }

    void freezeNeedsAPlayerAndIsNotRepeated()
    {
        auto engine = makeEngine();
        QSignalSpy changed(engine.get(), &WallpaperEngine::frozenDisplaysChanged);
        // Without a player there is nothing to freeze, so both calls leave the set as it is and
        // send no change.
        engine->freezeAll(FreezeSource::manual); // nothing plays
        engine->freezeDisplay(left, FreezeSource::manual);
        QVERIFY(engine->frozenDisplays().isEmpty());
        QCOMPARE(changed.count(), 0);

        engine->playTransient(missingClip(), std::nullopt, left, false);
        engine->freezeDisplay(left, FreezeSource::battery);
        // A second freeze does not take over the first one's source. It stays a battery freeze, so
        // nothing is written and the stored text is still empty, not "[]".
        engine->freezeDisplay(left, FreezeSource::manual);
        QCOMPARE(engine->frozenInfo().value(left).source, FreezeSource::battery);
        QCOMPARE(storedFreezes(), QString());
    }
};

QTEST_MAIN(TestEngineFreeze)
#include "tst_EngineFreeze.moc"
