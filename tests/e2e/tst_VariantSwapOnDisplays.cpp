// A frame-rate cap switch on the real engine with mpv players, on an Xvfb screen split into
// monitors A and B (both 1920x1080): the loop both monitors show is fetched once in its 30 fps
// form from the local backend (scripts/peers start) and swapped in on each monitor.
#include "support/AwaitTask.h"
#include "support/BackendAppRig.h"
#include "support/LogCapture.h"

#include <QQuickWindow>
#include <QtTest>

class tst_VariantSwapOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;

private slots:
    void initTestCase()
    {
        const QString problem = m_app.startServices(QStringLiteral("variant-swap"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.startApplication();
        QCOMPARE(m_app.engine().connectedDisplayIDs().size(), 2);
    }

    void cleanupTestCase()
    {
        // Players still fading go with the engine, before the services they were made from.
        m_app.delegate.reset();
    }

    void capSwitchSwapsThe30FpsFormInOnEveryMonitor()
    {
        WallpaperEngine& engine = *m_app.delegate->engine();
        const QString loopId = QStringLiteral("winter-pines");
        awaitTask(m_app.cache->download(loopId, loopId + ".mp4", 1, std::nullopt, QStringLiteral("1080")));
        const QUrl file = QUrl::fromLocalFile(m_app.cache->storedFilePath(loopId));
        m_app.delegate->playLoop(file, loopId, AppDelegate::PlaySource::hero);
        const QList<quint32> monitors = engine.connectedDisplayIDs();
        for (quint32 display : monitors)
            QVERIFY(engine.player(display));

        LogCapture log;
        engine.setFrameRateCap(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.cache->manifest().entries.value(loopId).variant, std::optional<QString>("1080-30"), EngineRig::deadline);
        for (quint32 display : monitors) {
            const QString line = QStringLiteral("[AppDelegate] cap change: swapped winter-pines on display %1 to 1080-30").arg(display);
            QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(line), EngineRig::deadline);
            QVERIFY(engine.player(display));
            QCOMPARE(engine.loopIdsPerDisplay().value(display), loopId);
        }
        // One download of the new form for both monitors.
        QCOMPARE(m_app.cacheFixture.linkRequests, (QStringList{"winter-pines/1080", "winter-pines/1080-30"}));
    }
};

QTEST_MAIN(tst_VariantSwapOnDisplays)
#include "tst_VariantSwapOnDisplays.moc"
