// The tray menu's actions on a delegate with fake displays 1 and 2 and fake players on real files:
// freezing and unfreezing every display, choosing the dock's edge, and quitting.
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "engine/WallpaperEngine.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/EngineFixture.h"
#include "support/IdleCatalog.h"
#include "support/TestMedia.h"

#include <QSignalSpy>
#include <QtTest>

class tst_StatusMenuActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineFixture> m_fixture;
    IdleCatalog m_catalog;
    std::unique_ptr<AppDelegate> m_delegate;

    WallpaperEngine& engine() { return *m_delegate->engine(); }

    static QUrl clip() { return QUrl::fromLocalFile(TestMedia::solidColor(QStringLiteral("red"), 320, 180)); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(1, 2), 1);
        AppDelegate::Dependencies deps;
        deps.screens = m_fixture->screens.get();
        deps.defaults = m_fixture->defaults.get();
        deps.assignments = m_fixture->assignments.get();
        m_delegate = std::make_unique<AppDelegate>(deps);
        auto engine = std::make_unique<WallpaperEngine>(m_fixture->dependencies());
        WallpaperEngine& engineRef = *engine;
        AppDelegateTestAccess::adopt(*m_delegate, std::move(engine), &m_catalog.catalog);
        AppDelegateTestAccess::adoptShell(
            *m_delegate,
            std::make_unique<DockController>(engineRef, m_catalog.catalog, nullptr, nullptr, m_fixture->defaults.get()),
            nullptr);
    }

    void cleanup()
    {
        m_delegate.reset();
        m_fixture.reset();
    }

    void freezeAllFreezesOnlyThePlayingDisplay()
    {
        engine().playTransient(clip(), std::nullopt, 1, false);
        QVERIFY(engine().player(1));
        QVERIFY(!engine().player(2));
        m_delegate->toggleFreezeAll();
        QTRY_COMPARE_WITH_TIMEOUT(engine().frozenDisplays(), (QSet<quint32>{1}), 20000);

        // Now the menu offers the way back, which unfreezes it.
        m_delegate->toggleFreezeAll();
        QTRY_VERIFY_WITH_TIMEOUT(engine().frozenDisplays().isEmpty(), 20000);
    }

    void unfreezeAllLiftsABatteryFreeze()
    {
        engine().playTransient(clip(), std::nullopt, 2, false);
        engine().freezeAll(FreezeSource::battery);
        QTRY_COMPARE_WITH_TIMEOUT(engine().frozenDisplays(), (QSet<quint32>{2}), 20000);
        m_delegate->toggleFreezeAll();
        QTRY_VERIFY_WITH_TIMEOUT(engine().frozenDisplays().isEmpty(), 20000);
    }

    void dockEdge_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::newRow("top") << "top" << "top" << "top";
        QTest::newRow("bottom") << "bottom" << "bottom" << "bottom";
        QTest::newRow("not an edge") << "diagonal" << "left" << "";
        QTest::newRow("case matters") << "Top" << "left" << "";
    }

    void dockEdge()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, edge);
        QFETCH(QString, stored);
        DockController& dock = *m_delegate->dockController();
        QSignalSpy edgeAssigned(&dock.uiState(), &DockUIState::edgeChanged);
        m_delegate->setDockEdge(chosen);
        QCOMPARE(dock.uiState().edgeRawValue(), edge);
        if (stored.isEmpty()) {
            // Ignored: nothing assigned, so nothing is stored or shown later.
            QCOMPARE(edgeAssigned.count(), 0);
        } else {
            // Stored and shown at the new edge one turn later.
            QTRY_COMPARE(m_fixture->defaults->stringValue(QStringLiteral("tavro.dock.edge.v1")), stored);
            QTRY_VERIFY(dock.isShown());
        }
    }

    // Last: it runs the application's event loop to its end. "Quit TAVRO" leaves the menu's loop
    // first, then the application ends with status 0 after the shutdown stopped every display.
    void quitShutsDownWithStatusZero()
    {
        engine().playTransient(clip(), std::nullopt, 1, false);
        QVERIFY(engine().player(1));
        connect(qApp, &QCoreApplication::aboutToQuit, m_delegate.get(), &AppDelegate::applicationWillTerminate);
        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
        m_delegate->quitApp();
        QCOMPARE(aboutToQuit.count(), 0); // not inside the menu's own loop
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(aboutToQuit.count(), 1);
        QVERIFY(!engine().player(1));
    }
};

QTEST_MAIN(tst_StatusMenuActions)
#include "tst_StatusMenuActions.moc"
