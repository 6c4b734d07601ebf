/*
 * Keeps the preview layer on whatever player the controller currently has, following
 * playerChanged; a null controller or one without a player hands the layer a null player.
 */
#include "cards/AdjustPreviewPlayer.h"

#include "editor/EditorPreviewController.h"

AdjustPreviewPlayer::AdjustPreviewPlayer(QQuickItem* parent)
    : PreviewLayerView(parent)
{
}

void AdjustPreviewPlayer::setController(EditorPreviewController* controller)
{
    if (controller == m_controller)
        return;
    // Otherwise the former controller's changes would still reach takePlayer.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &EditorPreviewController::playerChanged, this, &AdjustPreviewPlayer::takePlayer);
    takePlayer();
    emit controllerChanged();
}

// Only a different player object replaces the one shown.
void AdjustPreviewPlayer::takePlayer()
{
    std::shared_ptr<LoopPlayer> wanted = m_controller ? m_controller->player() : nullptr;
    // Also spares a player already shown from having its fit mode set again.
    if (wanted == player())
        return;
    if (wanted)
        wanted->setFitMode(LoopPlayer::FitMode::fit);
    setPlayer(std::move(wanted));
}
