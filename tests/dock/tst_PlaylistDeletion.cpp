// The playlist card's delete: the confirmation it asks for, and what a confirmed delete leaves
// open, over a real playlist library and the dock's state.
#include "cards/PlaylistPreviewCardModel.h"
#include "dock/DockUIState.h"
#include "dock/PlaylistDeletion.h"
#include "dock/PlaylistLibraryRig.h"

#include <QtTest>

// Each test begins with playlists p and q stored and p selected. The presenter collects alerts in
// a list instead of showing them, so a test presses Delete by calling the captured primary action,
// and can change the dock's state between the question and the answer.
class tst_PlaylistDeletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlaylistLibraryRig> m_rig;
    std::unique_ptr<DockUIState> m_state;
    std::unique_ptr<PlaylistPreviewCardModel> m_card;
    std::unique_ptr<PlaylistDeletion> m_deletion;
    // The alerts in the order they were presented; tests read the first one.
    QList<TavroAlert> m_alerts;

    // The card's delete button.
    void pressDelete() { m_deletion->confirm(m_card->playlistId(), m_card->deleteMessage()); }

private slots:
    // Also called by hand in the middle of a test to start over, so it has to rebuild or clear
    // every member.
    void init()
    {
        m_rig = std::make_unique<PlaylistLibraryRig>();
        m_rig->library->upsert(PlaylistLibraryRig::playlist("p", 2));
        m_rig->library->upsert(PlaylistLibraryRig::playlist("q", 1));
        m_state = std::make_unique<DockUIState>(DockEdge::bottom);
        m_state->setSelectedPlaylistId(QStringLiteral("p"));
        m_card = std::make_unique<PlaylistPreviewCardModel>();
        m_card->setLibrary(m_rig->library.get());
        m_card->setPlaylistId(QStringLiteral("p"));
        m_deletion = std::make_unique<PlaylistDeletion>();
        m_deletion->setLibrary(m_rig->library.get());
        m_deletion->setUiState(m_state.get());
        // Without this, a second init() within one test would leave the earlier alert first in the
        // list, and the test would run the wrong action.
        m_alerts.clear();
        m_deletion->setPresenter([this](const TavroAlert& alert) { m_alerts.append(alert); });
    }

    // Reverse order of creation: the deletion and the card hold raw pointers to the library, and
    // the deletion one to the state as well, so the borrowers go before the owners.
    void cleanup()
    {
        m_deletion.reset();
        m_card.reset();
        m_state.reset();
        m_rig.reset();
    }

    void deletingTheActivePlaylistStopsRemovesAndDeselectsIt()
    {
        m_card->playOrStop();
        // Playback starts asynchronously. The message asked for next depends on p being active
        // already.
        QTRY_VERIFY_WITH_TIMEOUT(m_card->isActive(), 60000);
        pressDelete();
        QCOMPARE(m_alerts.size(), 1);
        const TavroAlert& alert = m_alerts.first();
        QCOMPARE(alert.icon, QStringLiteral("trash"));
        QCOMPARE(alert.title, QStringLiteral("Delete this playlist?"));
        // Because p is playing, the message adds that it will stop; the next test checks the
        // shorter wording.
        QCOMPARE(alert.message, QStringLiteral("Name of p will be removed and stop playing. The wallpapers in it stay in your library."));
        QVERIFY(!alert.detailed);
        QCOMPARE(alert.primaryLabel, QStringLiteral("Delete"));
        QCOMPARE(alert.secondaryLabel, std::optional<QString>("Cancel"));
        QVERIFY(!alert.secondaryAction);

        // Stands for the user pressing Delete. Up to here nothing has been removed.
        alert.primaryAction();
        QVERIFY(!m_rig->library->activePlaylistId());
        // Stopping must also end the rotation timers, not just clear the active id.
        QVERIFY(!m_rig->timers.running);
        QVERIFY(!m_rig->library->playlist("p"));
        QVERIFY(m_rig->library->playlist("q"));
        QVERIFY(!m_state->selectedPlaylistId());
    }

    void anInactivePlaylistsMessageDoesNotMentionStopping()
    {
        // Activates the other playlist, so that deleting p concerns one that is selected but not
        // playing.
        m_rig->library->activate("q", true);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->library->activePlaylistId() == std::optional<QString>("q"), 60000);
        pressDelete();
        QCOMPARE(m_alerts.first().message, QStringLiteral("Name of p will be removed. The wallpapers in it stay in your library."));
        m_alerts.first().primaryAction();
        // Deleting p must leave q playing.
        QCOMPARE(m_rig->library->activePlaylistId(), std::optional<QString>("q"));
    }

    void cancellingLeavesEverything()
    {
        pressDelete();
        // Cancel has no action of its own: the alert only closes.
        QVERIFY(!m_alerts.first().secondaryAction);
        QCOMPARE(m_rig->library->playlists().size(), 2);
        QCOMPARE(m_state->selectedPlaylistId(), std::optional<QString>("p"));
    }

    // The alert may wait behind another while the dock stays usable: whatever was opened
    // meanwhile stays open after the delete.
    void whatWasOpenedMeanwhileStays()
    {
        pressDelete();
        // The user closes p and opens the builder while the question is still waiting.
        m_state->setSelectedPlaylistId(std::nullopt);
        m_state->setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
        m_alerts.first().primaryAction();
        QVERIFY(!m_rig->library->playlist("p"));
        QVERIFY(m_state->builder());

        // Starts the second case with p stored and selected again and no alerts left over.
        init();
        pressDelete();
        m_state->setSelectedPlaylistId(QStringLiteral("q"));
        m_alerts.first().primaryAction();
        QVERIFY(!m_rig->library->playlist("p"));
        // The selection is cleared only if it still names the deleted playlist; q does not, so it
        // stays.
        QCOMPARE(m_state->selectedPlaylistId(), std::optional<QString>("q"));
    }
};

QTEST_MAIN(tst_PlaylistDeletion)
#include "tst_PlaylistDeletion.moc"
