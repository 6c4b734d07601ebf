// The tray icon with a StatusNotifier host that starts after the application, as a panel that
// autostarts later does: a StatusNotifierWatcher mock on the private session bus comes up once the
// delegate has installed its icon. The item then registers, and the host's first GetLayout, asked
// without announcing the opening, already holds every entry; a freeze changes what it offers.
// Runs under Xvfb with monitors "A 1920x1080+0+0" and "B 1920x1080+1920+0" and openbox.
#include "dock/DockController.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPresenter.h"
#include "platform/window/TrayHostWatcher.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/DBusMenuLayout.h"
#include "support/EngineFixture.h"
#include "support/FakeFloatingPanel.h"
#include "support/IdleCatalog.h"
#include "support/StatusNotifierWatcherMock.h"
#include "support/TestMedia.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QSystemTrayIcon>
#include <QtTest>

class tst_LateTrayHost : public QObject
{
    Q_OBJECT

    StatusNotifierWatcherMock m_watcher;
    EngineFixture m_engineFixture;
    IdleCatalog m_catalog;
    std::unique_ptr<AppDelegate> m_delegate;
    WallpaperEngine* m_engine = nullptr;
    QString m_item;

    QDBusPendingCall callMenu(const QString& method, const QVariantList& arguments)
    {
        return DBusMenuLayout::call(m_watcher.connection(), m_item, method, arguments);
    }

    // The host's first look at the menu: GetLayout with no AboutToShow before it. Without the
    // performance figures, which need a sample first.
    QStringList layoutLabels()
    {
        QDBusPendingCall reply =
            callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList{QStringLiteral("label"), QStringLiteral("visible")}});
        // The item answers from this very event loop: wait while it runs.
        if (!QTest::qWaitFor([&] { return reply.isFinished(); }, 20000))
            return {QStringLiteral("no answer")};
        if (reply.isError())
            return {reply.error().message()};
        QStringList labels = DBusMenuLayout::visibleLabels(reply.reply().arguments().at(1).value<QDBusArgument>());
        labels.removeIf([](const QString& label) { return label.contains(QStringLiteral("  \u00b7  ")); });
        return labels;
    }

    static QStringList entries(const QString& freezeItem)
    {
        QStringList titles{"TAVRO", "TAVRO PERFORMANCE", "About these numbers\u2026"};
        if (!freezeItem.isEmpty())
            titles << freezeItem;
        return titles + QStringList{"Show Dock", "Dock Position", "Left", "Right", "Top", "Bottom", "Settings\u2026",
                                    "Check for Updates\u2026", "About TAVRO", "Quit TAVRO"};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY2(!TrayHostWatcher::anyHostPresent(), "a tray host runs already");

        m_engineFixture.screens->setScreens(EngineFixture::twoDisplays(1, 2), 1);
        AppDelegate::Dependencies deps;
        deps.screens = m_engineFixture.screens.get();
        deps.defaults = m_engineFixture.defaults.get();
        deps.assignments = m_engineFixture.assignments.get();
        m_delegate = std::make_unique<AppDelegate>(deps);
        auto engine = std::make_unique<WallpaperEngine>(m_engineFixture.dependencies());
        m_engine = engine.get();
        AppDelegateTestAccess::adopt(*m_delegate, std::move(engine), &m_catalog.catalog);
        ModalPresenter::Dependencies presenterDeps;
        presenterDeps.screens = m_engineFixture.screens.get();
        presenterDeps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        AppDelegateTestAccess::adoptShell(
            *m_delegate,
            std::make_unique<DockController>(*m_engine, m_catalog.catalog, nullptr, nullptr, m_engineFixture.defaults.get()),
            std::make_unique<ModalPresenter>(presenterDeps));
        AppDelegateTestAccess::installStatusItem(*m_delegate);
    }

    void itemRegistersWhenTheHostComesUp()
    {
        QVERIFY(!m_delegate->statusItem()); // no host yet: nothing to register with
        const QString problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.registeredItems().isEmpty(), 20000);
        m_item = m_watcher.registeredItems().last();
        QVERIFY(m_delegate->statusItem() && m_delegate->statusItem()->isVisible());
    }

    void firstLayoutHoldsEveryEntry()
    {
        const QStringList labels = layoutLabels();
        QVERIFY2(labels == entries({}), qPrintable(labels.join(QLatin1Char('|'))));
    }

    void menuFollowsTheDisplays()
    {
        m_engine->playTransient(QUrl::fromLocalFile(TestMedia::solidColor(QStringLiteral("red"), 320, 180)), std::nullopt, 1, false);
        QTRY_COMPARE_WITH_TIMEOUT(layoutLabels(), entries(QStringLiteral("Freeze All")), 20000);
        m_engine->freezeDisplay(1, FreezeSource::manual);
        QTRY_COMPARE_WITH_TIMEOUT(layoutLabels(), entries(QStringLiteral("Unfreeze All")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->player(1), 20000); // its still shows
        QCOMPARE(layoutLabels(), entries(QStringLiteral("Unfreeze All")));
    }
};

QTEST_MAIN(tst_LateTrayHost)
#include "tst_LateTrayHost.moc"
