#include "editor/EditorPreviewController.h"

#include "platform/media/LoopPlayer.h"

void EditorPreviewController::setPlayer(std::shared_ptr<LoopPlayer> player)
{
    if (player == m_player)
        return;
    m_player = std::move(player);
    emit playerChanged();
}

void EditorPreviewController::setFailureMessage(const QString& message)
{
    if (message == m_failureMessage)
        return;
    m_failureMessage = message;
    emit failureMessageChanged();
}

void EditorPreviewController::setLook(double speed, const QString& lookId, double strength)
{
    m_speed = speed;
    m_lookId = lookId;
    m_strength = strength;
}

void EditorPreviewController::play()
{
    if (!hasPlayer())
        return;
    m_wantsToPlay = true;
}

void EditorPreviewController::stop()
{
    m_stopped = true;
    m_wantsToPlay = false;
}

#include "moc_EditorPreviewController.cpp"
