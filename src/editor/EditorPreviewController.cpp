#include "editor/EditorPreviewController.h"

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
