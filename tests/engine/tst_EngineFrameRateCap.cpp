/*
 * Plays generated clips on two displays and checks which players a WallpaperEngine caps at 30 fps.
 * The decision is asynchronous, because the clip is probed first, so the tests count the log lines
 * that end an application of the cap and look at the players once enough have come. That works
 * only if the LogCapture exists before the call that starts those applications. The fixture made
 * by init() carries the setting, the displays and the list of players, in the order the engine
 * made them.
 */
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QtTest>

// The 30 fps cap over real clips: which videos get it, and that the last setting wins.
class TestEngineFrameRateCap : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineFixture> m_fixture;

    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(), 1);
        return std::make_unique<WallpaperEngine>(m_fixture->dependencies());
    }

    // An empty path from the generator gives an empty URL, which is how a test can tell that no
    // clip could be made.
    static QUrl clip(double fps) { return QUrl::fromLocalFile(TestMedia::testPattern(160, 90, fps, 1.0)); }

    // Every application of the cap ends with one line saying what it did, whatever the probe took.
    static int capApplicationsDone(const LogCapture& log)
    {
        return int(std::count_if(log.lines().cbegin(), log.lines().cend(), [](const QString& line) {
            return line.startsWith(QLatin1String("[WallpaperEngine] frame-rate cap"));
        }));
    }

private slots:
    void init()
    {
        // Runs before each data row too, so made.at(0) and made.at(1) are players of the current
        // row.
        m_fixture = std::make_unique<EngineFixture>();
    }

    void capsOnlyVideosAbove31fps_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("capped");
        QTest::newRow("24") << 24.0 << false;
        QTest::newRow("29.97") << 29.97 << false;
        QTest::newRow("30") << 30.0 << false;
        // 31 and 32 enclose the limit: a clip slightly above 30 fps is left as it is, and 32 is
        // the first rate here that gets the cap.
        QTest::newRow("31") << 31.0 << false;
        QTest::newRow("32") << 32.0 << true;
        QTest::newRow("60") << 60.0 << true;
    }

    void capsOnlyVideosAbove31fps()
    {
        QFETCH(double, fps);
        QFETCH(bool, capped);
        const QUrl file = clip(fps);
        QVERIFY(!file.isEmpty());
        // Stored before the engine exists, so the cap has to come from the saved setting and not
        // from a call to setFrameRateCap().
        m_fixture->defaults->setValue(QStringLiteral("frameRateCap30"), true);
        auto engine = makeEngine();
        LogCapture log;
        engine->playOnAllTransient(file, std::nullopt, false);
        // Two displays make two players and so two lines, also when the outcome is to leave the
        // clip alone.
        QTRY_COMPARE_WITH_TIMEOUT(capApplicationsDone(log), 2, 20000);
        QCOMPARE(m_fixture->made.at(0)->isFrameRateCapped(), capped);
        QCOMPARE(m_fixture->made.at(1)->isFrameRateCapped(), capped);
        if (!capped)
            QCOMPARE(m_fixture->made.at(0)->capCalls + m_fixture->made.at(1)->capCalls, 0);
    }

    void switchingTheSettingReappliesAndAnnounces()
    {
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(60), std::nullopt, false);
        QSignalSpy changed(engine.get(), &WallpaperEngine::wallpaperFrameRateCapChanged);
        engine->setFrameRateCap(true);
        // The setting is saved within the call, while the players follow later, after the probe;
        // hence the wait on the next line.
        QVERIFY(m_fixture->defaults->boolValue(QStringLiteral("frameRateCap30")));
        QTRY_VERIFY(m_fixture->made.at(0)->isFrameRateCapped() && m_fixture->made.at(1)->isFrameRateCapped());
        engine->setFrameRateCap(false);
        QTRY_VERIFY(!m_fixture->made.at(0)->isFrameRateCapped() && !m_fixture->made.at(1)->isFrameRateCapped());
        engine->setFrameRateCap(false); // announced even when nothing changes
        // Three calls, three signals: on, off, and the repeated off.
        QCOMPARE(changed.count(), 3);
    }

    void quickTogglesEndInTheLastSetting_data()
    {
        QTest::addColumn<QList<bool>>("toggles");
        QTest::newRow("on, off") << QList<bool>{true, false};
        QTest::newRow("on, off, on") << QList<bool>{true, false, true};
        QTest::newRow("off, on") << QList<bool>{false, true};
    }

    void quickTogglesEndInTheLastSetting()
    {
        QFETCH(QList<bool>, toggles);
        auto engine = makeEngine();
        engine->playTransient(clip(60), std::nullopt, 1, false);
        LogCapture log;
        for (bool on : toggles)
            engine->setFrameRateCap(on); // back to back: probes finish after the last toggle
        // Overtaken toggles write their line too. For "on, off, on" the test waits for three, so
        // no late probe result can still change the player after the check.
        QTRY_COMPARE_WITH_TIMEOUT(capApplicationsDone(log), int(toggles.size()), 20000);
        QCOMPARE(m_fixture->made.at(0)->isFrameRateCapped(), toggles.last());
    }

    void replacedPlayerIsLeftAlone()
    {
        m_fixture->defaults->setValue(QStringLiteral("frameRateCap30"), true);
        auto engine = makeEngine();
        LogCapture log;
        engine->playTransient(clip(60), std::nullopt, 1, false);
        // Kept here because made.last() is the replacement after the next playback.
        auto first = m_fixture->made.last();
        engine->playTransient(clip(30), std::nullopt, 1, false); // replaced before the probe ends
        // The replaced 60 fps clip still reports its end. Its result must reach neither the old
        // player nor the new one, whose 30 fps clip needs no cap.
        QTRY_COMPARE_WITH_TIMEOUT(capApplicationsDone(log), 2, 20000);
        QVERIFY(!first->isFrameRateCapped());
        QVERIFY(!m_fixture->made.last()->isFrameRateCapped());
    }
};

QTEST_MAIN(TestEngineFrameRateCap)
#include "tst_EngineFrameRateCap.moc"
