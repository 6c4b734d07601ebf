/*
 * Drives one real engine, held by a shared rig, and judges it in two ways at once: by the pixels
 * the monitors show and by the engine's own account of its windows, players and rendering
 * displays. Qt Test runs the slots in the order they are declared, and the engine is shared
 * between them, so a clip started in one test may still play when the next begins; each test
 * therefore starts the clips it needs. Monitor changes, window states and playback settle
 * asynchronously, so most checks poll up to the rig's deadline, and an immediate check relies on
 * the wait just before it.
 */
#include "engine/WallpaperEngine.h"
#include "engine/WallpaperWindow.h"
#include "support/EngineRig.h"
#include "support/ScreenTools.h"
#include "theme/ThemeColors.h"

#include <QSignalSpy>
#include <QtTest>

// The real engine on an Xvfb screen split into monitors A (1920x1080 at 0,0) and B (1920x1080 at
// 1920,0) under openbox: what the displays show, hot-plug, and occlusion.
class TestWallpaperOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    // Borrowed from m_rig and never deleted here. makeEngine() points it at another engine, so a
    // window or player fetched before that call must be fetched again after it.
    WallpaperEngine* m_engine = nullptr;

    static bool monitorShows(int monitorX, const QColor& expected, QString* seen = nullptr)
    {
        return ScreenTools::monitorShows(monitorX, expected, seen);
    }

    // Look the id up again after a monitor has been removed and added: the new B need not have the
    // id of the old one.
    quint32 displayNamed(const QString& name) const { return m_rig->displayNamed(name); }

    static QUrl solid(const char* color, int width, int height) { return EngineRig::solidClip(color, width, height); }

    // A new engine in place of the old one; it reads its manual freezes afresh from the settings.
    void makeEngine()
    {
        WallpaperEngine::Dependencies deps = m_rig->dependencies();
        // The tests compare against this colour both as the same literal and as
        // ThemeColors::tavroSurface(), so a change here has to keep all three in step.
        deps.surface = QColor(26, 29, 35);
        m_engine = &m_rig->makeEngine(deps);
    }

    // Shows the frozen display's still (its centre colour) and has no player.
    bool showsStillWithoutPlayer(quint32 displayID, int monitorX, QString* seen)
    {
        const WallpaperWindow* window = m_engine->window(displayID);
        // The player is checked too, because a clip of one flat colour looks the same playing or
        // frozen; pixels alone could not tell the two apart.
        if (!window || !window->hasStill() || m_engine->player(displayID)) {
            *seen = QStringLiteral("no still, or a player");
            return false;
        }
        // The expected colour comes from the still itself, so this proves that the still is on
        // screen, not that it holds the right frame. Callers compare with the clip's colour
        // separately.
        const QImage still = window->still();
        return monitorShows(monitorX, still.pixelColor(still.rect().center()), seen);
    }

    static void keepScreenshot(const QString& name)
    {
        // Takes monitor B only, and drops the suffix: "frozen-B.png" is passed on as "frozen-B".
        EngineRig::monitorShot(1920, QFileInfo(name).completeBaseName());
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_rig = std::make_unique<EngineRig>();
        // Done before makeEngine(), which reads the rig's dependencies; hiddenDisplayPausesAlone()
        // needs occlusion to be noticed.
        m_rig->watchOcclusion();
        makeEngine();
        QCOMPARE(m_engine->connectedDisplayIDs().size(), 2);
    }

    void cleanupTestCase()
    {
        m_rig.reset();
    }

    void playsOnEveryDisplayFilledAndCropped()
    {
        m_engine->playOnAllTransient(solid("red", 1280, 720), QStringLiteral("red"), false);
        QString seen;
        QVERIFY2(EngineRig::waitUntilShown({0, 1920}, QColor(255, 0, 0), &seen), qPrintable(seen));

        // A 4:3 video on a 16:9 display fills the corners: cropped, never letterboxed.
        m_engine->playTransient(solid("blue", 640, 480), std::nullopt, displayNamed(QStringLiteral("B")), false);
        // To cover 1920x1080, 640x480 is scaled by 3 to 1920x1440 and loses 180 rows at the top
        // and at the bottom. Fitted whole it would be 1440x1080, with 240-pixel bars at the left
        // and right.
        QTRY_VERIFY2_WITH_TIMEOUT(monitorShows(1920, QColor(0, 0, 255), &seen), qPrintable(seen), EngineRig::deadline);
        // Playing on B alone must leave A's clip untouched, hence no waiting here.
        QVERIFY(monitorShows(0, QColor(255, 0, 0)));
    }

    void crossfadesToAnotherFile()
    {
        const quint32 displayA = displayNamed(QStringLiteral("A"));
        m_engine->playTransient(solid("red", 1280, 720), QStringLiteral("red"), displayA, false);
        QString seen;
        // Red has to be on screen first, or there would be no old picture to fade from.
        QTRY_VERIFY2_WITH_TIMEOUT(monitorShows(0, QColor(255, 0, 0), &seen), qPrintable(seen), EngineRig::deadline);
        m_engine->playTransient(solid("lime", 1280, 720), QStringLiteral("green"), displayA, true);
        QTRY_VERIFY2_WITH_TIMEOUT(monitorShows(0, QColor(0, 255, 0), &seen), qPrintable(seen), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->window(displayA)->layers().size(), 1, EngineRig::deadline); // the old layer went with the fade
    }

    void followsMonitorsThatComeAndGo()
    {
        m_engine->playOnAllTransient(solid("red", 1280, 720), QStringLiteral("red"), false);
        const quint32 displayB = displayNamed(QStringLiteral("B"));
        QVERIFY(m_engine->window(displayB) && m_engine->player(displayB));

        ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("B")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 1, EngineRig::deadline);
        QVERIFY(!m_engine->window(displayB));
        QVERIFY(!m_engine->player(displayB));
        QVERIFY(!m_engine->renderingDisplays().contains(displayB));

        // The geometry is width in pixels/millimetres x height in pixels/millimetres + x + y, so B
        // returns at its old place with about 96 dpi (1920 / 508 * 25.4). "none" ties the monitor
        // to no output.
        ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("B"),
                                       QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 2, EngineRig::deadline);
        QVERIFY(m_engine->window(displayNamed(QStringLiteral("B"))));
    }

    void hiddenDisplayPausesAlone()
    {
        m_engine->playOnAllTransient(solid("red", 1280, 720), QStringLiteral("red"), false);
        const quint32 displayA = displayNamed(QStringLiteral("A"));
        const quint32 displayB = displayNamed(QStringLiteral("B"));
        // Both displays must be rendering first, so that the later drop to A alone can be put down
        // to the window.
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), (QSet<quint32>{displayA, displayB}), EngineRig::deadline);

        QWindow other;
        other.setTitle(QStringLiteral("another application"));
        // Lies wholly inside B, which spans x 1920 to 3839, so that maximizing fills B and leaves
        // A uncovered.
        other.setGeometry(QRect(2100, 200, 640, 480));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, EngineRig::deadline));
        const QString id = QStringLiteral("0x%1").arg(other.winId(), 0, 16);

        ScreenTools::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                                       QStringLiteral("add,maximized_vert,maximized_horz")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), QSet<quint32>{displayA}, EngineRig::deadline);
        // The hidden display keeps its player, merely paused, unlike a frozen or unplugged one,
        // which has none.
        QVERIFY(m_engine->player(displayB)->isPaused());

        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), (QSet<quint32>{displayA, displayB}), EngineRig::deadline);

        // Activating the minimized window brings it back still maximized, so B is covered again.
        ScreenTools::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), id});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), QSet<quint32>{displayA}, EngineRig::deadline);
        // Desktops count from 0, so this sends the window to the second one. It stays maximized,
        // but off the current desktop it must no longer count as covering B.
        ScreenTools::run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-t"), QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->renderingDisplays(), (QSet<quint32>{displayA, displayB}), EngineRig::deadline);
    }

    void stoppedDisplaysShowTheSurface()
    {
        m_engine->playOnAllTransient(solid("red", 1280, 720), QStringLiteral("red"), false);
        // Follows at once, without waiting for red, so stopping must also hold for a clip that is
        // still starting.
        m_engine->stop();
        QString seen;
        QVERIFY2(EngineRig::waitUntilShown({0, 1920}, QColor(26, 29, 35), &seen), qPrintable(seen));
        QVERIFY(m_engine->renderingDisplays().isEmpty());
    }

    // A frozen display shows the frame it had, without a player, and stays frozen for a new engine
    // and through a re-plug.
    void frozenDisplayComesBackFrozen()
    {
        const quint32 displayB = displayNamed(QStringLiteral("B"));
        m_engine->play(solid("lime", 1280, 720), std::nullopt, displayB);
        QString seen;
        // The freeze keeps the frame being shown, so lime must be visible before it.
        QTRY_VERIFY2_WITH_TIMEOUT(monitorShows(1920, QColor(0, 255, 0), &seen), qPrintable(seen), EngineRig::deadline);

        QSignalSpy frozen(m_engine, &WallpaperEngine::wallpaperDisplayFrozen);
        m_engine->freezeDisplay(displayB, FreezeSource::manual);
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 1, EngineRig::deadline);
        // The still has the video's own size, not the monitor's 1920x1080.
        QCOMPARE(m_engine->window(displayB)->still().size(), QSize(1280, 720));
        QTRY_VERIFY2_WITH_TIMEOUT(showsStillWithoutPlayer(displayB, 1920, &seen), qPrintable(seen), EngineRig::deadline);
        QVERIFY(monitorShows(1920, QColor(0, 255, 0)));
        keepScreenshot(QStringLiteral("frozen-B.png"));

        // Nothing is played on the new engine: the still can only come from what the old one left
        // stored.
        makeEngine();
        QTRY_VERIFY2_WITH_TIMEOUT(showsStillWithoutPlayer(displayB, 1920, &seen), qPrintable(seen), EngineRig::deadline);
        QCOMPARE(m_engine->frozenInfo().value(displayB).source, FreezeSource::manual);

        ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("B")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 1, EngineRig::deadline);
        // An unplugged display is not listed as frozen, yet its freeze is remembered, as the
        // re-plug below shows.
        QVERIFY(m_engine->frozenDisplays().isEmpty());
        ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("B"),
                                       QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 2, EngineRig::deadline);
        const quint32 replugged = displayNamed(QStringLiteral("B"));
        QTRY_VERIFY2_WITH_TIMEOUT(showsStillWithoutPlayer(replugged, 1920, &seen), qPrintable(seen), EngineRig::deadline);
        QVERIFY(monitorShows(1920, QColor(0, 255, 0)));

        // Manual freezes outlive an engine, so without this B would stay frozen and have no player
        // for badFilesNeverCrash() to watch.
        m_engine->unfreezeAll(FreezeSource::manual);
        m_engine->stop();
    }

    void badFilesNeverCrash_data()
    {
        QTest::addColumn<QString>("path");
        // This file is never created; the test itself writes the other three, anew for each row.
        QTest::newRow("missing") << m_rig->dir.filePath(QStringLiteral("missing.mp4"));
        QTest::newRow("empty") << m_rig->dir.filePath(QStringLiteral("empty.mp4"));
        QTest::newRow("garbage") << m_rig->dir.filePath(QStringLiteral("garbage.mp4"));
        QTest::newRow("text") << m_rig->dir.filePath(QStringLiteral("notavideo.mp4"));
    }

    // A file that cannot be played leaves its displays in the surface colour, never black.
    void badFilesNeverCrash()
    {
        QFETCH(QString, path);
        QFile empty(m_rig->dir.filePath(QStringLiteral("empty.mp4")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile garbage(m_rig->dir.filePath(QStringLiteral("garbage.mp4")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        QFile text(m_rig->dir.filePath(QStringLiteral("notavideo.mp4")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is not a video.\n");
        text.close();

        // The players to watch exist only after this call, so the spies are attached right behind
        // it, before the event loop runs again. A failure emitted within the call itself would be
        // missed and the wait below would time out.
        m_engine->playOnAllTransient(QUrl::fromLocalFile(path), std::nullopt, false);
        // QSignalSpy cannot be copied, so the list holds shared pointers to the spies.
        QList<std::shared_ptr<QSignalSpy>> failures;
        for (quint32 displayID : m_engine->connectedDisplayIDs())
            failures.append(std::make_shared<QSignalSpy>(m_engine->player(displayID), &LoopPlayer::failed));
        // The file plays on both displays, and each player has to report the failure for itself.
        for (const auto& failed : failures)
            QTRY_COMPARE_WITH_TIMEOUT(failed->count(), 1, EngineRig::deadline);
        QCOMPARE(m_engine->renderingDisplays().size(), 2); // counts as playing, shows nothing
        QString seen;
        QVERIFY2(EngineRig::waitUntilShown({0, 1920}, ThemeColors::tavroSurface(), &seen), qPrintable(seen));
        keepScreenshot(QStringLiteral("unplayable-%1.png").arg(QFileInfo(path).completeBaseName()));
        m_engine->stop();
    }
};

QTEST_MAIN(TestWallpaperOnDisplays)
#include "tst_WallpaperOnDisplays.moc"
