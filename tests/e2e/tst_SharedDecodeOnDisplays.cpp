/*
 * Runs the real engine and checks how many players it creates against what each display goes on
 * showing. The rig's player factory is replaced by one that counts each call and still returns a
 * real mpv player, so the count stands for the number of decodes. Whether a display is live is
 * judged by new frames reaching its video item, not by the player's state alone. One engine serves
 * all tests: init stops it and zeroes the count before each of them.
 */
#include "engine/WallpaperEngine.h"
#include "engine/WallpaperWindow.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/SoftwareVideoItem.h"
#include "support/EngineRig.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"
#include "support/WallpaperEngineTestAccess.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

// Displays that show the same file share one decode: the real engine on an Xvfb screen split into
// monitors A and B, mpv players counted where the engine makes them.
class TestSharedDecodeOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    // Set once in initTestCase from the engine m_rig makes, and not to be used after
    // cleanupTestCase has reset the rig.
    WallpaperEngine* m_engine = nullptr;
    int m_made = 0;
    quint32 m_displayA = 0;
    quint32 m_displayB = 0;

    static QUrl moving() { return QUrl::fromLocalFile(TestMedia::testPattern(1280, 720, 30, 2)); }
    static QUrl other() { return EngineRig::solidClip("lime", 1280, 720); }

    // Frames handed to the display's video item from now on, counted on the drawing thread.
    class FrameCount
    {
    public:
        // Only the video items in the window at this moment are watched; one added later is not
        // counted. Without a window the count stays 0.
        FrameCount(WallpaperEngine& engine, quint32 displayID)
        {
            if (WallpaperWindow* window = engine.window(displayID))
                watch(window->contentItem());
        }
        int count() const { return m_count.load(); }

    private:
        // Video items hang in the item tree, not among QObject children.
        void watch(QQuickItem* item)
        {
            if (auto* video = qobject_cast<SoftwareVideoItem*>(item)) {
                // The receiver lives in the test's thread, so a default connection would queue
                // each frame until that thread's event loop ran. The direct one counts at once on
                // the thread that emits, which is why m_count is atomic.
                QObject::connect(video, &SoftwareVideoItem::frameRendered, &m_receiver, [this] { ++m_count; },
                                 Qt::DirectConnection);
            }
            for (QQuickItem* child : item->childItems())
                watch(child);
        }

        QObject m_receiver;
        std::atomic<int> m_count{0};
    };

    // The display's window goes on changing its picture: a few frames arrive within a minute.
    bool keepsChanging(quint32 displayID)
    {
        // A fresh count starts at 0, so frames drawn before the call prove nothing: five more have
        // to arrive.
        const FrameCount frames(*m_engine, displayID);
        return QTest::qWaitFor([&] { return frames.count() >= 5; }, EngineRig::deadline);
    }

    // Adds or removes B as an xrandr monitor while the engine runs. The geometry reads as 1920
    // pixels over 508 mm by 1080 pixels over 286 mm, at x 1920 and y 0; "none" ties it to no
    // output.
    static void setMonitorB(bool present)
    {
        if (present)
            ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("B"),
                                                        QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
        else
            ScreenTools::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("B")});
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_rig = std::make_unique<EngineRig>();
        WallpaperEngine::Dependencies deps = m_rig->dependencies();
        // Has to be in place before makeEngine is given the dependencies.
        deps.makePlayer = [this](const QUrl& url) {
            ++m_made;
            return MpvLoopPlayer::create(url.toLocalFile());
        };
        m_engine = &m_rig->makeEngine(deps);
        QCOMPARE(m_engine->connectedDisplayIDs().size(), 2);
        m_displayA = m_rig->displayNamed(QStringLiteral("A"));
        m_displayB = m_rig->displayNamed(QStringLiteral("B"));
        QVERIFY(!moving().isEmpty() && !other().isEmpty());
    }

    void init()
    {
        // Stopped first, so that a test does not start with the previous one's wallpaper still
        // playing, which could hide a decode it should have counted.
        m_engine->stop();
        m_made = 0;
    }

    void cleanupTestCase() { m_rig.reset(); }

    void twoDisplaysOfOneFileShareOneDecode()
    {
        m_engine->playOnAllTransient(moving(), QStringLiteral("pattern"), false);
        QCOMPARE(m_made, 1);
        QVERIFY(m_engine->player(m_displayA) && m_engine->player(m_displayB));
        // The decode is shared but the player objects are not: each display has its own, which
        // lets one be paused without the other.
        QVERIFY(m_engine->player(m_displayA) != m_engine->player(m_displayB));
        QVERIFY(keepsChanging(m_displayA));
        QVERIFY(keepsChanging(m_displayB));
    }

    void pausesAndFreezesStayWithTheirDisplay()
    {
        m_engine->playOnAllTransient(moving(), QStringLiteral("pattern"), false);
        QCOMPARE(m_made, 1);

        // Occluded, B's player pauses alone; A plays on from the shared decode.
        WallpaperEngineTestAccess::setOccludedDisplays(*m_engine, {m_displayB});
        QVERIFY(m_engine->player(m_displayB)->isPaused());
        QVERIFY(!m_engine->player(m_displayA)->isPaused());
        QVERIFY(keepsChanging(m_displayA));
        WallpaperEngineTestAccess::setOccludedDisplays(*m_engine, {});
        QVERIFY(keepsChanging(m_displayB));

        // Frozen, B shows its still and has no player; A still plays.
        QSignalSpy frozen(m_engine, &WallpaperEngine::wallpaperDisplayFrozen);
        // The spy above has to exist before this call, or a signal sent during it would be missed.
        m_engine->freezeDisplay(m_displayB, FreezeSource::manual);
        QTRY_COMPARE_WITH_TIMEOUT(frozen.count(), 1, EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->window(m_displayB)->hasStill() && !m_engine->player(m_displayB), EngineRig::deadline);
        QVERIFY(keepsChanging(m_displayA));
        QCOMPARE(m_made, 1);
        m_engine->unfreezeDisplay(m_displayB);
    }

    void anotherFileOnOneDisplayGetsItsOwnDecode()
    {
        m_engine->playOnAllTransient(moving(), QStringLiteral("pattern"), false);
        const LoopPlayer* playerA = m_engine->player(m_displayA);
        m_engine->playTransient(other(), QStringLiteral("lime"), m_displayB, false);
        // One for the pattern on both displays, one for the lime clip on B.
        QCOMPARE(m_made, 2);
        // Compared before the next line uses playerA, which shows that the pointer is still the
        // engine's current player for A.
        QCOMPARE(m_engine->player(m_displayA), playerA);
        QVERIFY(!playerA->isPaused());
        QVERIFY(keepsChanging(m_displayA));
        QString seen;
        // 1920 is the x offset at which setMonitorB places B, and pure green is the colour of the
        // lime clip.
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(1920, QColor(0, 255, 0), &seen), qPrintable(seen),
                                  EngineRig::deadline);
    }

    void hotPlugKeepsOneDecode()
    {
        m_engine->playOnAll(moving(), std::nullopt); // remembered: the display that comes back restores it
        const LoopPlayer* playerA = m_engine->player(m_displayA);
        // Each round waits until the engine reports one display and then two, so a removal cannot
        // go unnoticed by being undone too quickly.
        for (int round = 0; round < 20; ++round) {
            setMonitorB(false);
            QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 1, EngineRig::deadline);
            QVERIFY(keepsChanging(m_displayA));
            setMonitorB(true);
            QTRY_COMPARE_WITH_TIMEOUT(m_engine->connectedDisplayIDs().size(), 2, EngineRig::deadline);
            // Looked up anew each round, since the returning monitor need not have the ID stored
            // in m_displayB.
            const quint32 displayB = m_rig->displayNamed(QStringLiteral("B"));
            QTRY_VERIFY_WITH_TIMEOUT(m_engine->player(displayB), EngineRig::deadline);
            QVERIFY(keepsChanging(m_displayA));
            QCOMPARE(m_engine->player(m_displayA), playerA);
        }
        // Covers the first start and all 20 returns of B: had each return opened its own decode,
        // this would be 21.
        QCOMPARE(m_made, 1);
        QVERIFY(keepsChanging(m_rig->displayNamed(QStringLiteral("B"))));
    }
};

QTEST_MAIN(TestSharedDecodeOnDisplays)
#include "tst_SharedDecodeOnDisplays.moc"
