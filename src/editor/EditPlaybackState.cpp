/*
 * Replaces the display-to-version map as a whole and signals after each replacement, even when the
 * new map equals the old one.
 */
#include "editor/EditPlaybackState.h"

EditPlaybackState& EditPlaybackState::shared()
{
    static EditPlaybackState* instance = new EditPlaybackState;
    return *instance;
}

EditPlaybackState::EditPlaybackState(QObject* parent)
    : QObject(parent)
{
}

void EditPlaybackState::setEditIdsPerDisplay(EditIdsPerDisplay editIds)
{
    m_editIdsPerDisplay = std::move(editIds);
    emit editIdsPerDisplayChanged();
}

#include "moc_EditPlaybackState.cpp"
