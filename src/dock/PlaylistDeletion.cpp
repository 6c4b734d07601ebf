/*
 * Builds the confirmation for deleting a playlist and passes it to the presenter. Nothing is
 * deleted by confirm() itself; the work sits in the alert's primary action, which runs when the
 * user agrees.
 */
#include "dock/PlaylistDeletion.h"

#include "dock/DockUIState.h"
#include "modals/ModalPresenter.h"
#include "playlists/PlaylistLibrary.h"

PlaylistDeletion::PlaylistDeletion(QObject* parent)
    : QObject(parent)
    , m_presenter([](const TavroAlert& alert) { ModalPresenter::alert(alert); })
{
}

void PlaylistDeletion::confirm(const QString& playlistId, const QString& message)
{
    m_presenter(alert(playlistId, message, m_library, m_uiState));
}

TavroAlert PlaylistDeletion::alert(const QString& playlistId, const QString& message, QPointer<PlaylistLibrary> library,
                                   QPointer<DockUIState> uiState)
{
    TavroAlert made;
    made.icon = QStringLiteral("trash");
    made.title = QStringLiteral("Delete this playlist?");
    made.message = message;
    made.detailed = false;
    made.primaryLabel = QStringLiteral("Delete");
    // The id is captured by value and the objects as QPointers, since the action may run long
    // after confirm() returned. Each is checked on its own, so a destroyed library doesn't keep
    // the card from closing.
    made.primaryAction = [playlistId, library, uiState] {
        if (library)
            library->deletePlaylist(playlistId);
        if (uiState && uiState->selectedPlaylistId() == playlistId)
            uiState->setSelectedPlaylistId(std::nullopt);
    };
    made.secondaryLabel = QStringLiteral("Cancel");
    return made;
}

#include "moc_PlaylistDeletion.cpp"
