// The dock as the host of its cards: a card's question becomes an alert of the modal presenter,
// queued behind the one on screen, and an item a card removed takes the selection with it only
// while the selection still is that item, whatever the dock opened while the question waited.
#include "cards/EditPreviewCardModel.h"
#include "dock/DockFixture.h"
#include "dock/DockViewHost.h"
#include "modals/ModalPresenter.h"
#include "support/CatalogStub.h"
#include "support/FakeFloatingPanel.h"

#include <QtTest>

namespace {

LoopEdit version(const QString& id)
{
    LoopEdit edit;
    edit.id = id;
    edit.sourceLoopId = QStringLiteral("ocean");
    edit.name = QStringLiteral("Warm Ocean");
    return edit;
}

} // namespace

class tst_DockCardHost : public QObject
{
    Q_OBJECT

    CatalogStub m_catalog;
    std::unique_ptr<DockFixture> m_fixture;
    std::unique_ptr<DockController> m_dock;

private slots:
    void init()
    {
        m_catalog.load({{.id = QStringLiteral("ocean"), .title = QStringLiteral("Ocean")}});
        m_fixture = std::make_unique<DockFixture>();
        m_dock = m_fixture->make(*m_catalog.catalog);
    }

    void cleanup()
    {
        m_dock.reset();
        m_fixture.reset();
    }

    // The delete question waits behind an alert already shown; "Cancel" only dismisses it and
    // "Delete" runs the card's delete.
    void questionQueuesBehindAnotherAlert()
    {
        FakeScreenSource screens;
        screens.setScreens({FakeScreenSource::display(1, QRect(0, 0, 1440, 900))}, 1);
        ModalPresenter::Dependencies deps;
        deps.screens = &screens;
        deps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        ModalPresenter presenter(deps);

        TavroAlert first;
        first.title = QStringLiteral("Something else");
        first.primaryLabel = QStringLiteral("OK");
        ModalPresenter::alert(first);
        int deletes = 0;
        CardHost& host = m_dock->viewHost();
        host.confirm(EditPreviewCardModel::confirmation(version("V1"), [&deletes] { ++deletes; }));
        host.confirm(EditPreviewCardModel::confirmation(version("V1"), [&deletes] { ++deletes; }));

        QCOMPARE(presenter.alert()->id, first.id);
        QCOMPARE(presenter.queuedAlerts().size(), 2);
        const TavroAlert asked = presenter.queuedAlerts().first();
        QCOMPARE(asked.icon, QStringLiteral("trash"));
        QCOMPARE(asked.title, QStringLiteral("Delete this version?"));
        QCOMPARE(asked.message, QStringLiteral("Warm Ocean will be removed from every device. The original wallpaper stays in your library."));
        QVERIFY(!asked.detailed);
        QCOMPARE(asked.primaryLabel, QStringLiteral("Delete"));
        QCOMPARE(asked.secondaryLabel, std::optional(QStringLiteral("Cancel")));
        QVERIFY(!asked.secondaryAction);
        QVERIFY(asked.id != presenter.queuedAlerts().last().id);

        presenter.dismissAlert();
        QCOMPARE(presenter.alert()->id, asked.id);
        presenter.pressSecondary(asked.id);
        QCOMPARE(deletes, 0);
        QTRY_VERIFY_WITH_TIMEOUT(presenter.alert() && presenter.alert()->id != asked.id, 60000);
        presenter.pressPrimary(presenter.alert()->id);
        QCOMPARE(deletes, 1);
    }

    void selectionAfterTheDelete_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing: the version's card goes") << "nothing";
        QTest::newRow("another card was chosen") << "another card";
        QTest::newRow("a builder was opened") << "builder";
        QTest::newRow("a playlist was chosen") << "playlist";
    }

    // The question waits while the dock stays clickable: the delete drops the selection only
    // while it still is the version, and leaves whatever else is open.
    void selectionAfterTheDelete()
    {
        QFETCH(QString, meanwhile);
        m_dock->selection().setSelectedItem(LibraryItem::edit(QStringLiteral("V1")));
        EditPreviewCardModel::Deletion deletion;
        deletion.editId = QStringLiteral("V1");
        deletion.host = &m_dock->viewHost();

        if (meanwhile == "another card")
            m_dock->selection().setSelectedItem(LibraryItem::loop(QStringLiteral("ocean")));
        if (meanwhile == "builder")
            m_dock->startPlaylistBuilder(std::nullopt);
        if (meanwhile == "playlist")
            m_dock->uiState().setSelectedPlaylistId(QStringLiteral("P1"));
        const std::optional<LibraryItem> before = m_dock->selection().selectedItem();
        const bool builder = m_dock->uiState().builder().has_value();

        EditPreviewCardModel::deleteEdit(deletion);
        if (meanwhile == "nothing" || (meanwhile == "playlist"))
            QCOMPARE(m_dock->selection().selectedItem(), std::nullopt);
        else
            QCOMPARE(m_dock->selection().selectedItem(), before);
        QCOMPARE(m_dock->uiState().builder().has_value(), builder);
        QCOMPARE(m_dock->uiState().selectedPlaylistId().has_value(), meanwhile == "playlist");
        if (meanwhile == "builder")
            QVERIFY(builder);
    }

    // A removed video takes only its own selection with it.
    void removedVideoKeepsAnotherSelection()
    {
        const QString videoId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        m_dock->selection().setSelectedItem(LibraryItem::loop(QStringLiteral("ocean")));
        m_dock->viewHost().itemRemoved(QStringLiteral("userVideo"), videoId);
        QCOMPARE(m_dock->selection().selectedItem(), std::optional(LibraryItem::loop(QStringLiteral("ocean"))));
        // The same reference of another kind is another item.
        m_dock->selection().setSelectedItem(LibraryItem{LibraryItem::Kind::edit, videoId});
        m_dock->viewHost().itemRemoved(QStringLiteral("userVideo"), videoId);
        QVERIFY(m_dock->selection().selectedItem());
        m_dock->selection().setSelectedItem(LibraryItem{LibraryItem::Kind::userVideo, videoId});
        m_dock->viewHost().itemRemoved(QStringLiteral("userVideo"), videoId);
        QCOMPARE(m_dock->selection().selectedItem(), std::nullopt);
    }
};

QTEST_MAIN(tst_DockCardHost)
#include "tst_DockCardHost.moc"
