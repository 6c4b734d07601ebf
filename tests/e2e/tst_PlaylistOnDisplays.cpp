// A playlist rotating on the real engine with mpv players, on an Xvfb screen split into monitors
// A (1920x1080 at 0,0) and B (1920x1080 at 1920,0); the X screen saver stands in for sleeping
// displays. The test fires the rotation timer itself.
#include "catalog/UserVideoLibrary.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "engine/WallpaperWindow.h"
#include "playlists/PlaylistItemPlayer.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "playlists/PlaylistLibrary.h"
#include "playback/PlaylistItemPlayback.h"
#include "support/AwaitTask.h"
#include "support/EngineRig.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"
#include "support/FakeRotationTimers.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The application's play path for playlist items over the test's engine and user videos.
class RealPlaylistPlayer : public PlaylistItemPlayer
{
public:
    PlaylistItemPlayback::Dependencies deps;
    // Counts play requests, not successes: it goes up before playback starts, so a play that fails
    // or is overtaken is counted too.
    int plays = 0;

    QCoro::Task<bool> playPlaylistItem(PlaylistItem item, bool crossfade, std::function<bool()> stillValid) override
    {
        ++plays;
        // The item is a by-value parameter, so it lives in this coroutine's frame until the
        // awaited playback ends. stillValid is handed on by move and must not be used here
        // afterwards.
        QCoro::Task<bool> playing = PlaylistItemPlayback::play(deps, item, crossfade, std::move(stillValid));
        co_return co_await std::move(playing);
    }

    void clearFreezeForExplicitPlayback() override
    {
        // The engine pointer stays null until initTestCase fills in deps.
        if (deps.engine)
            deps.engine->clearFreezeForExplicitPlayback();
    }
};

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, so the rotation case can rely on the
// engine, the video library and the player being wired together.
class tst_PlaylistOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<DisplaySleepMonitor> m_displaySleep;
    // Declared after m_displaySleep, so it is destroyed first: the engine made by the rig is given
    // a raw pointer to that monitor.
    std::unique_ptr<EngineRig> m_rig;
    // Borrowed from the rig; it must not be used once cleanupTestCase has reset m_rig.
    WallpaperEngine* m_engine = nullptr;
    std::unique_ptr<UserVideoLibrary> m_videos;
    EditPlaybackState m_editPlayback;
    RealPlaylistPlayer m_player;
    // Makes the library's timers: fire() delivers a tick without waiting, and periods grows as
    // timers are made, which lets the test count them.
    FakeRotationTimers m_timers;

    // "activate" turns the X screen saver on at once, "reset" turns it off again.
    static void xset(const QString& argument) { ScreenTools::run(QStringLiteral("xset"), {QStringLiteral("s"), argument}); }

    quint32 displayNamed(const QString& name) const { return m_rig->displayNamed(name); }

    UserVideo import(const char* color)
    {
        const QString clip = TestMedia::solidColor(QLatin1String(color), 1280, 720, 30, 2);
        const auto video = awaitTask(m_videos->importVideo(QUrl::fromLocalFile(clip)));
        // QVERIFY returns without a value on failure, which a function returning a UserVideo
        // cannot do, so a failed import aborts the whole run.
        if (!video)
            qFatal("import failed");
        return *video;
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A screen saver left active would hold the players paused from the start.
        xset(QStringLiteral("reset"));
        m_rig = std::make_unique<EngineRig>();
        m_displaySleep = std::make_unique<DisplaySleepMonitor>();
        WallpaperEngine::Dependencies deps = m_rig->dependencies();
        // Must be set before makeEngine, which receives these dependencies.
        deps.displaySleep = m_displaySleep.get();
        m_engine = &m_rig->makeEngine(deps);
        QCOMPARE(m_engine->connectedDisplayIDs().size(), 2);
        m_videos = std::make_unique<UserVideoLibrary>();
        m_player.deps.engine = m_engine;
        m_player.deps.userVideos = m_videos.get();
        m_player.deps.editPlayback = &m_editPlayback;
    }

    void cleanupTestCase()
    {
        xset(QStringLiteral("reset"));
        // The last item may still be fading in: the engine goes in the middle of a crossfade.
        m_rig.reset();
    }

    void rotatesAroundAFrozenDisplayAndWaitsForTheScreenSaver()
    {
        const UserVideo red = import("red");
        const UserVideo blue = import("blue");
        const quint32 monitorB = displayNamed(QStringLiteral("B"));
        // An id of 0 means that no monitor has this name.
        QVERIFY(monitorB);

        PlaylistLibrary::Dependencies deps;
        deps.defaults = m_rig->defaults.get();
        deps.player = [this]() -> PlaylistItemPlayer* { return &m_player; };
        deps.makeTimer = m_timers.factory();
        // A constant draw keeps chance out of the rotation.
        deps.draw = [](qint64) { return qint64(0); };
        PlaylistLibrary library(deps);
        library.observe(*m_engine);
        library.upsert(Playlist{QStringLiteral("P"), QStringLiteral("Colours"),
                                {{PlaylistItemKind::userVideo, red.idText(), QStringLiteral("Red")},
                                 {PlaylistItemKind::userVideo, blue.idText(), QStringLiteral("Blue")}},
                                1, false, true});
        library.activate(QStringLiteral("P"), true);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, Qt::red, &seen) && ScreenTools::monitorShows(1920, Qt::red, &seen), qPrintable(seen), EngineRig::deadline);

        m_engine->freezeDisplay(monitorB, FreezeSource::manual);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->player(monitorB) && m_engine->window(monitorB)->hasStill(), EngineRig::deadline);

        // The tick is fired only after the previous advance has finished, so that it starts a step
        // of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!library.isAdvancing(), EngineRig::deadline);
        m_timers.fire();
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, Qt::blue, &seen), qPrintable(seen), EngineRig::deadline);
        // Checked without waiting: once A has turned blue, B must still hold its red still.
        QVERIFY2(ScreenTools::monitorShows(1920, Qt::red, &seen), qPrintable(seen));
        QVERIFY(!m_engine->player(monitorB));
        QCOMPARE(library.currentItemId(), std::optional(QStringLiteral("userVideo:") + blue.idText()));
        ScreenTools::monitorShot(0, QStringLiteral("playlist-A-second-item"));
        ScreenTools::monitorShot(1920, QStringLiteral("playlist-B-frozen"));

        // The screen saver pauses every player: the tick is held back, then made up at once.
        xset(QStringLiteral("activate"));
        // Ticking before every display has stopped rendering could start an ordinary advance
        // instead of a missed one.
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->renderingDisplays().isEmpty(), EngineRig::deadline);
        const int playsBefore = m_player.plays;
        m_timers.fire();
        QTRY_VERIFY_WITH_TIMEOUT(library.hasMissedTick(), EngineRig::deadline);
        // Meaningful only after hasMissedTick: by then the tick has been handled, so an unchanged
        // count shows that it played nothing.
        QCOMPARE(m_player.plays, playsBefore);
        const qsizetype timersBefore = m_timers.periods.size();

        xset(QStringLiteral("reset"));
        // One missed tick gives one play: with playsBefore at 2, the count must reach 3.
        QTRY_COMPARE_WITH_TIMEOUT(m_player.plays, playsBefore + 1, EngineRig::deadline);
        // The playlist has two items, so the step after blue wraps round to red.
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(0, Qt::red, &seen), qPrintable(seen), EngineRig::deadline);
        QVERIFY2(ScreenTools::monitorShows(1920, Qt::red, &seen), qPrintable(seen)); // still the frozen frame
        // Red is now the current item as well, so colour alone cannot tell a frozen B from a
        // playing one; the absent player does.
        QVERIFY(!m_engine->player(monitorB));
        // Waking starts exactly one new timer, and its period is the full 60,000, not a remainder
        // of the missed one.
        QCOMPARE(m_timers.periods.size(), timersBefore + 1);
        QCOMPARE(m_timers.periods.last(), 60'000);
        QVERIFY(!m_rig->assignments->inheritedDefault()); // the displays' stored choices never changed
    }
};

QTEST_MAIN(tst_PlaylistOnDisplays)
#include "tst_PlaylistOnDisplays.moc"
