/*
 * Translates between the builder card's controls and the optional builder state held by
 * DockUIState; no draft is kept here. Getters read that state and fall back to defaults while it
 * is absent. Setters go through update(), which writes a changed copy back, and the state's
 * builderChanged then comes round as changed() to refresh the bindings. The static functions hold
 * the rules for slider stops, saving and trimming.
 */
#include "dock/PlaylistBuilderModel.h"

#include "cards/PlaylistTexts.h"
#include "dock/DockUIState.h"
#include "platform/core/Blanks.h"
#include "playlists/PlaylistLibrary.h"
#include "playlists/PlaylistRotator.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

PlaylistBuilderModel::PlaylistBuilderModel(QObject* parent)
    : QObject(parent)
{
}

void PlaylistBuilderModel::setUiState(DockUIState* state)
{
    if (m_uiState == state)
        return;
    // Without this, edits in the former state would still refresh this card. The pointer is
    // already null if that state was destroyed, and its connections went with it.
    if (m_uiState)
        disconnect(m_uiState, nullptr, this, nullptr);
    m_uiState = state;
    if (state)
        connect(state, &DockUIState::builderChanged, this, &PlaylistBuilderModel::changed);
    emit inputsChanged();
    emit changed();
}

void PlaylistBuilderModel::setLibrary(PlaylistLibrary* library)
{
    if (m_library == library)
        return;
    m_library = library;
    emit inputsChanged();
}

// Applies `change` to a copy and hands it back only if it differs, so a control that writes the
// value it just read causes no further notification.
template <typename Change>
void PlaylistBuilderModel::update(Change change)
{
    if (!isOpen())
        return;
    PlaylistBuilderState state = *m_uiState->builder();
    change(state);
    if (state != *m_uiState->builder())
        m_uiState->setBuilder(state);
}

QString PlaylistBuilderModel::heading() const
{
    return isOpen() && m_uiState->builder()->editingId ? QStringLiteral("EDIT PLAYLIST") : QStringLiteral("NEW PLAYLIST");
}

QString PlaylistBuilderModel::name() const
{
    return isOpen() ? m_uiState->builder()->name : QString();
}

void PlaylistBuilderModel::setName(const QString& name)
{
    // Kept as typed, blanks included; trimming waits for playlist(), so a space typed between two
    // words isn't taken away.
    update([&](PlaylistBuilderState& state) { state.name = name; });
}

QString PlaylistBuilderModel::countLine() const
{
    return PlaylistTexts::pickedLine(isOpen() ? m_uiState->builder()->items.size() : 0);
}

double PlaylistBuilderModel::frequencyIndex() const
{
    // While closed, 5 stands in for the interval, the same default as a fresh
    // PlaylistBuilderState.
    return frequencyIndex(isOpen() ? m_uiState->builder()->frequencyMinutes : 5);
}

void PlaylistBuilderModel::setFrequencyIndex(double index)
{
    update([&](PlaylistBuilderState& state) { state.frequencyMinutes = int(frequencyAt(index)); });
}

QString PlaylistBuilderModel::intervalLabel() const
{
    return PlaylistTexts::interval(isOpen() ? m_uiState->builder()->frequencyMinutes : 5);
}

bool PlaylistBuilderModel::shuffle() const
{
    return isOpen() && m_uiState->builder()->shuffle;
}

void PlaylistBuilderModel::setShuffle(bool shuffle)
{
    update([&](PlaylistBuilderState& state) { state.shuffle = shuffle; });
}

bool PlaylistBuilderModel::crossfade() const
{
    return isOpen() && m_uiState->builder()->crossfade;
}

void PlaylistBuilderModel::setCrossfade(bool crossfade)
{
    update([&](PlaylistBuilderState& state) { state.crossfade = crossfade; });
}

void PlaylistBuilderModel::save()
{
    if (!isOpen() || !canSave())
        return;
    const PlaylistBuilderState state = *m_uiState->builder();
    // An edit keeps its id, so upsert() gets the playlist under the id it was opened with.
    // value_or() evaluates its argument either way; when editing, the new UUID is simply
    // discarded.
    const QString id = state.editingId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (m_library)
        m_library->upsert(playlist(state, id));
    emit keyboardActive(false);
    // The library is updated before the selection because the preview shows a selected playlist
    // only if it finds it stored. The builder is cleared as well, since an open builder outranks
    // any selected playlist.
    m_uiState->setBuilder(std::nullopt);
    m_uiState->setSelectedPlaylistId(id);
}

void PlaylistBuilderModel::cancel()
{
    emit keyboardActive(false);
    if (m_uiState)
        m_uiState->setBuilder(std::nullopt);
}

int PlaylistBuilderModel::frequencyIndex(qint64 minutes)
{
    const auto& stops = PlaylistRotator::frequencyStops;
    const auto found = std::find(stops.cbegin(), stops.cend(), minutes);
    // With stops 1, 5, 10, 30 and 60, 30 gives 3, while 7 is no stop and gives offStopIndex.
    return found == stops.cend() ? offStopIndex : int(found - stops.cbegin());
}

qint64 PlaylistBuilderModel::frequencyAt(double index)
{
    const auto& stops = PlaylistRotator::frequencyStops;
    // NaN would pass through the clamp, and converting it to an index is undefined, so non-finite
    // input is replaced first. Clamping precedes the cast for the same reason: with five stops,
    // 2.5 becomes 3, -2 becomes 0 and 9 becomes 4.
    const double rounded = std::isfinite(index) ? std::round(index) : double(offStopIndex);
    return stops.at(std::size_t(std::clamp(rounded, 0.0, double(stops.size() - 1))));
}

bool PlaylistBuilderModel::canSave(const PlaylistBuilderState& state)
{
    return !state.items.isEmpty() && !Blanks::trimmed(state.name).isEmpty();
}

Playlist PlaylistBuilderModel::playlist(const PlaylistBuilderState& state, const QString& id)
{
    Playlist made;
    made.id = id;
    made.name = Blanks::trimmed(state.name);
    made.items = state.items;
    // Copied without snapping to a stop: an interval of 7 survives an edit unless the slider is
    // moved.
    made.frequencyMinutes = state.frequencyMinutes;
    made.shuffle = state.shuffle;
    made.crossfade = state.crossfade;
    return made;
}

#include "moc_PlaylistBuilderModel.cpp"
