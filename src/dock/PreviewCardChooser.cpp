/*
 * Keeps the preview panel's choice current as its six inputs change. Every input setter goes
 * through replaceInput(), which connects the object's property notifications to refresh(). Each
 * refresh gathers a full snapshot, lets PreviewCardChoice decide and announces the result; the
 * getters then expose the stored choice to the views.
 */
#include "dock/PreviewCardChooser.h"

#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/AdjustSession.h"
#include "editor/LoopEditLibrary.h"
#include "playlists/PlaylistLibrary.h"

#include <QMetaMethod>
#include <QMetaProperty>

PreviewCardChooser::PreviewCardChooser(QObject* parent)
    : QObject(parent)
{
}

// Any announced change of an input may change the choice.
template<typename T>
void PreviewCardChooser::replaceInput(QPointer<T>& slot, T* value)
{
    if (slot == value)
        return;
    // Drops every connection from the old input, including destroyed(), so it can no longer
    // trigger a refresh.
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = value;
    if (value) {
        const QMetaObject* meta = value->metaObject();
        // The slot is looked up by its text signature, so renaming refresh() would still compile
        // but leave the connections below without a target.
        const QMetaMethod recomputeSlot = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
        // Starting at propertyOffset() covers the properties of the object's own class and skips
        // inherited ones such as objectName. A change reaches this chooser only through a
        // property's notify signal.
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
            const QMetaProperty property = meta->property(index);
            // Several properties can share one signal, as collectionFilter and hasCollectionFilter
            // do; the unique connection makes that a single refresh per emission.
            if (property.hasNotifySignal())
                connect(value, property.notifySignal(), this, recomputeSlot, Qt::UniqueConnection);
        }
        // QPointers are cleared before destroyed() is emitted, so the refresh already sees this
        // input as missing and drops its card.
        connect(value, &QObject::destroyed, this, &PreviewCardChooser::refresh);
    }
    emit inputsChanged();
    recompute();
}

void PreviewCardChooser::setUiState(DockUIState* state) { replaceInput(m_uiState, state); }
void PreviewCardChooser::setSelection(LibrarySelectionModel* selection) { replaceInput(m_selection, selection); }
void PreviewCardChooser::setCatalog(LoopCatalog* catalog) { replaceInput(m_catalog, catalog); }
void PreviewCardChooser::setUserVideoLibrary(UserVideoLibrary* library) { replaceInput(m_userVideoLibrary, library); }
void PreviewCardChooser::setEditLibrary(LoopEditLibrary* library) { replaceInput(m_editLibrary, library); }
void PreviewCardChooser::setPlaylistLibrary(PlaylistLibrary* library) { replaceInput(m_playlistLibrary, library); }

void PreviewCardChooser::refresh()
{
    recompute();
}

void PreviewCardChooser::recompute()
{
    // A missing input keeps its empty default, so inputs can be set in any order; until the needed
    // ones are there, the choice is simply none.
    PreviewCardChoice::Inputs inputs;
    if (m_uiState) {
        inputs.hasBuilder = m_uiState->builder().has_value();
        inputs.selectedPlaylistId = m_uiState->selectedPlaylistId();
    }
    if (m_selection)
        inputs.selectedItem = m_selection->selectedItem();
    if (m_playlistLibrary)
        inputs.playlists = m_playlistLibrary->playlists();
    if (m_catalog)
        inputs.loops = m_catalog->loops();
    if (m_userVideoLibrary)
        inputs.videos = m_userVideoLibrary->videos();
    if (m_editLibrary)
        inputs.edits = m_editLibrary->edits();
    m_choice = PreviewCardChoice::choose(inputs);
    // Emitted even when the same card wins, because the entry shown on it may have changed.
    emit choiceChanged();
}

QString PreviewCardChooser::cardName() const
{
    using Card = PreviewCardChoice::Card;
    switch (m_choice.card) {
    case Card::none:
        return QStringLiteral("none");
    case Card::builder:
        return QStringLiteral("builder");
    case Card::playlist:
        return QStringLiteral("playlist");
    case Card::loop:
        return QStringLiteral("loop");
    case Card::userVideo:
        return QStringLiteral("userVideo");
    case Card::edit:
        return QStringLiteral("edit");
    }
    return {};
}

QVariant PreviewCardChooser::loopValue() const
{
    // An invalid QVariant, undefined in QML, stands for no loop.
    return m_choice.loop ? QVariant::fromValue(*m_choice.loop) : QVariant();
}

QVariant PreviewCardChooser::videoValue() const
{
    return m_choice.video ? QVariant::fromValue(*m_choice.video) : QVariant();
}

QVariant PreviewCardChooser::editValue() const
{
    return m_choice.edit ? QVariant::fromValue(*m_choice.edit) : QVariant();
}

AdjustSession* PreviewCardChooser::adjust() const
{
    // The session is exposed only while a loop card is showing; under any other card this is null,
    // even if the state holds one.
    return m_choice.card == PreviewCardChoice::Card::loop && m_uiState ? m_uiState->adjust() : nullptr;
}

void PreviewCardChooser::editPlaylist()
{
    // The card kind is enough of a check for the playlist: choose() sets Card::playlist only after
    // finding one.
    if (m_uiState && m_choice.card == PreviewCardChoice::Card::playlist)
        applyEdit(*m_uiState, *m_choice.playlist);
}

void PreviewCardChooser::applyEdit(DockUIState& state, const Playlist& playlist)
{
    state.setSelectedPlaylistId(std::nullopt);
    PlaylistBuilderState builder;
    // This id makes the builder an edit: its heading changes, and save() reuses the id instead of
    // creating one.
    builder.editingId = playlist.id;
    builder.name = playlist.name;
    builder.frequencyMinutes = int(playlist.frequencyMinutes);
    builder.shuffle = playlist.shuffle;
    builder.crossfade = playlist.crossfade;
    builder.items = playlist.items;
    state.setBuilder(builder);
}
