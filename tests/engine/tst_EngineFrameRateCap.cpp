#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "support/FakeLoopPlayer.h"
#include "support/FakeScreenSource.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The 30 fps cap over real clips: which videos get it, and that the last setting wins.
class TestEngineFrameRateCap : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<FakeScreenSource> m_screens;
    std::unique_ptr<DisplayAssignments> m_assignments;
    QList<std::shared_ptr<FakeLoopPlayer>> m_made;

    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        m_screens->setScreens({FakeScreenSource::display(1, QRect(0, 0, 640, 360)),
                               FakeScreenSource::display(2, QRect(640, 0, 640, 360))},
                              1);
        WallpaperEngine::Dependencies deps;
        deps.screens = m_screens.get();
        deps.defaults = m_defaults.get();
        deps.assignments = m_assignments.get();
        deps.makePlayer = [this](const QUrl& url) {
            m_made.append(FakeLoopPlayer::make(url.toLocalFile()));
            return m_made.last();
        };
        return std::make_unique<WallpaperEngine>(deps);
    }

    static QUrl clip(double fps) { return QUrl::fromLocalFile(TestMedia::testPattern(160, 90, fps, 1.0)); }

private slots:
    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_defaults->removeObject(QStringLiteral("frameRateCap30"));
        m_screens = std::make_unique<FakeScreenSource>();
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_made.clear();
    }

    void capsOnlyVideosAbove31fps_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("capped");
        QTest::newRow("24") << 24.0 << false;
        QTest::newRow("29.97") << 29.97 << false;
        QTest::newRow("30") << 30.0 << false;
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
        m_defaults->setBool(QStringLiteral("frameRateCap30"), true);
        auto engine = makeEngine();
        if (!capped)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("source is <= 30fps or unreadable, no-op")));
        engine->playOnAllTransient(file, std::nullopt, false);
        if (capped) {
            QTRY_VERIFY(m_made.at(0)->isFrameRateCapped() && m_made.at(1)->isFrameRateCapped());
        } else {
            QTest::qWait(300);
            QCOMPARE(m_made.at(0)->capCalls + m_made.at(1)->capCalls, 0);
        }
    }

    void switchingTheSettingReappliesAndAnnounces()
    {
        auto engine = makeEngine();
        engine->playOnAllTransient(clip(60), std::nullopt, false);
        QSignalSpy changed(engine.get(), &WallpaperEngine::wallpaperFrameRateCapChanged);
        engine->setFrameRateCap(true);
        QVERIFY(m_defaults->boolForKey(QStringLiteral("frameRateCap30")));
        QTRY_VERIFY(m_made.at(0)->isFrameRateCapped() && m_made.at(1)->isFrameRateCapped());
        engine->setFrameRateCap(false);
        QTRY_VERIFY(!m_made.at(0)->isFrameRateCapped() && !m_made.at(1)->isFrameRateCapped());
        engine->setFrameRateCap(false); // announced even when nothing changes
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
        for (bool on : toggles)
            engine->setFrameRateCap(on); // back to back: probes finish after the last toggle
        QTest::qWait(500);
        QCOMPARE(m_made.at(0)->isFrameRateCapped(), toggles.last());
    }

    void replacedPlayerIsLeftAlone()
    {
        m_defaults->setBool(QStringLiteral("frameRateCap30"), true);
        auto engine = makeEngine();
        engine->playTransient(clip(60), std::nullopt, 1, false);
        auto first = m_made.last();
        engine->playTransient(clip(30), std::nullopt, 1, false); // replaced before the probe ends
        QTest::qWait(500);
        QVERIFY(!first->isFrameRateCapped());
        QVERIFY(!m_made.last()->isFrameRateCapped());
    }
};

QTEST_MAIN(TestEngineFrameRateCap)
#include "tst_EngineFrameRateCap.moc"
