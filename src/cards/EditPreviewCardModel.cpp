/*
 * Holds the state of one card and reduces what it draws to a snapshot of five values. Each source
 * object goes through watch(), which swaps the connection and announces the new inputs; a later
 * signal from a source lands in refresh(), which emits stateChanged when the snapshot differs from
 * the last one. Deleting works on a copied set of id and guarded pointers instead of on the card,
 * so the confirmation may outlive it.
 */
#include "cards/EditPreviewCardModel.h"

#include "cards/DecimalText.h"
#include "cards/PreviewCardModel.h"
#include "editor/EditStore.h"
#include "platform/core/Error.h"
#include "platform/core/Log.h"

#include <cmath>

EditPreviewCardModel::EditPreviewCardModel(QObject* parent)
    : QObject(parent)
{
}

template <typename Source, typename Signal>
void EditPreviewCardModel::watch(QPointer<Source>& slot, Source* value, Signal change)
{
    // Setting the same object again must stop here, or a second connection would run refresh()
    // twice per signal.
    if (value == slot)
        return;
    // Without this the replaced source, if it lives on, would keep triggering refresh() on this
    // card.
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = value;
    // A null signal means the object is stored but not followed, as for the coordinator and the
    // host.
    if (value && change)
        connect(value, change, this, &EditPreviewCardModel::refresh);
    emit inputsChanged();
    // The snapshot is renewed before the signal, so the next refresh() compares with what has just
    // been announced.
    m_drawn = drawn();
    emit stateChanged();
}

void EditPreviewCardModel::setEditLibrary(LoopEditLibrary* library)
{
    watch(m_editLibrary, library, &LoopEditLibrary::stateChanged);
}

void EditPreviewCardModel::setCatalog(LoopCatalog* catalog)
{
    watch(m_catalog, catalog, &LoopCatalog::loopsChanged);
}

void EditPreviewCardModel::setStills(EditStillStore* stills)
{
    watch(m_stills, stills, &EditStillStore::availableChanged);
}

void EditPreviewCardModel::setEditPlayback(EditPlaybackState* state)
{
    watch(m_editPlayback, state, &EditPlaybackState::editIdsPerDisplayChanged);
}

void EditPreviewCardModel::setEngine(WallpaperEngine* engine)
{
    watch(m_engine, engine, &WallpaperEngine::connectedDisplaysChanged);
}

void EditPreviewCardModel::setCoordinator(PlaybackCoordinator* coordinator)
{
    // The cast gives the null a member function type; with a bare nullptr the connect() call in
    // watch() would not compile.
    watch(m_coordinator, coordinator, static_cast<void (PlaybackCoordinator::*)()>(nullptr));
}

void EditPreviewCardModel::setHost(CardHost* host)
{
    watch(m_host, host, static_cast<void (CardHost::*)()>(nullptr));
}

void EditPreviewCardModel::setEdit(const LoopEdit& edit)
{
    m_edit = edit;
    m_drawn = drawn();
    // Emitted without comparing snapshots, because the title and the edit itself also notify
    // through this signal and are not part of Drawn.
    emit stateChanged();
}

void EditPreviewCardModel::setEditValue(const QVariant& value)
{
    // A value of another type leaves the current edit in place.
    if (value.canConvert<LoopEdit>())
        setEdit(value.value<LoopEdit>());
}

EditState EditPreviewCardModel::state() const
{
    if (!m_editLibrary)
        return EditState::makePending();
    return m_editLibrary->state().value(m_edit.id, EditState::makePending());
}

QString EditPreviewCardModel::stateName() const
{
    // There is no default label, so a compiler can warn when an enumerator is left out here.
    switch (state().state) {
    case EditState::pending:
        return QStringLiteral("pending");
    case EditState::rendering:
        return QStringLiteral("rendering");
    case EditState::ready:
        return QStringLiteral("ready");
    case EditState::failed:
        return QStringLiteral("failed");
    case EditState::needsSource:
        return QStringLiteral("needsSource");
    }
    return {};
}

QString EditPreviewCardModel::mediaKind() const
{
    // The order of these tests must match mediaUrl(), or the kind would describe a different
    // picture from the one the address leads to.
    if (m_stills && m_stills->url(m_edit.id))
        return QStringLiteral("still");
    if (m_catalog && m_catalog->loop(m_edit.sourceLoopId))
        return QStringLiteral("hero");
    return QStringLiteral("none");
}

QUrl EditPreviewCardModel::mediaUrl() const
{
    if (m_stills) {
        if (const std::optional<QUrl> still = m_stills->url(m_edit.id))
            return *still;
    }
    if (m_catalog) {
        if (const std::optional<Loop> source = m_catalog->loop(m_edit.sourceLoopId)) {
            // The image store checks the address before it fetches anything.
            const QUrl hero(source->heroStillUrl, QUrl::StrictMode);
            return hero.isValid() ? hero : QUrl();
        }
    }
    return {};
}

QString EditPreviewCardModel::pillText() const
{
    // Both objects are needed: one lists the displays, the other tells which version each shows.
    if (!m_engine || !m_editPlayback)
        return {};
    return PreviewCardModel::onDesktopPill(
        PreviewCardModel::assignedDisplays(m_engine->connectedDisplays(), m_editPlayback->editIdsPerDisplay(), m_edit.id));
}

void EditPreviewCardModel::pressPrimary(bool readyAsDrawn)
{
    // The press is judged by what the user saw, not by state(), which may have moved on since the
    // button was drawn.
    if (!readyAsDrawn)
        return;
    PlayPaths* paths = m_coordinator ? m_coordinator->playPaths() : nullptr;
    EditStore& store = m_editStore ? *m_editStore : EditStore::shared();
    try {
        // The file is looked up before playback is asked for, so an Error thrown here leaves the
        // displays as they are.
        const QUrl file = store.playbackURL(m_edit.id);
        if (paths)
            paths->playEdit(m_edit, file, std::nullopt);
    } catch (const Error& error) {
        Log::warning(lcDock, "EditPreviewCard", QStringLiteral("edit play failed: ") + error.message());
    }
}

void EditPreviewCardModel::confirmDelete()
{
    if (!m_host)
        return;
    // The capture is filled now and holds no `this`: if the card is given another edit while the
    // question is open, the version asked about is still the one deleted.
    m_host->confirm(confirmation(m_edit, [deletion = deletion()] { deleteEdit(deletion); }));
}

void EditPreviewCardModel::deleteEdit()
{
    deleteEdit(deletion());
}

QString EditPreviewCardModel::label(const EditState& state)
{
    switch (state.state) {
    // Rounding can reach the end early: a fraction of 0.996 gives 99.6 and reads "Rendering 100%"
    // while the state is still rendering.
    case EditState::rendering:
        // std::lround takes halves away from zero: 12.5 becomes 13.
        return QStringLiteral("Rendering ") + decimalText(std::lround(state.fraction * 100)) + QLatin1Char('%');
    case EditState::failed:
        return QStringLiteral("Render failed");
    case EditState::ready:
        return QStringLiteral("Set as wallpaper");
    case EditState::pending:
    case EditState::needsSource:
        break;
    }
    return QStringLiteral("Preparing…");
}

CardConfirmation EditPreviewCardModel::confirmation(const LoopEdit& edit, std::function<void()> confirm)
{
    return {QStringLiteral("trash"),
            QStringLiteral("Delete this version?"),
            edit.name + QStringLiteral(" will be removed from every device. The original wallpaper stays in your library."),
            QStringLiteral("Delete"),
            QStringLiteral("Cancel"),
            std::move(confirm)};
}

void EditPreviewCardModel::deleteEdit(const Deletion& deletion)
{
    // Each guarded pointer turns null when its object is destroyed, so each step is tested by
    // itself; without play paths the stops are skipped and the version is still deleted.
    PlayPaths* paths = deletion.coordinator ? deletion.coordinator->playPaths() : nullptr;
    if (paths) {
        const EditPlaybackState& playback = deletion.playback ? *deletion.playback : EditPlaybackState::shared();
        // Read once: each stop rewrites the map.
        const EditPlaybackState::EditIdsPerDisplay showing = playback.editIdsPerDisplay();
        for (auto entry = showing.cbegin(); entry != showing.cend(); ++entry) {
            // The key is the display and the value the version it shows: with 1→a, 2→b, 3→a,
            // deleting a stops displays 1 and 3.
            if (entry.value() == deletion.editId)
                paths->stopLoop(entry.key(), QStringLiteral("removed"));
        }
    }
    if (deletion.library)
        deletion.library->deleteEdit(deletion.editId);
    if (deletion.host)
        deletion.host->itemRemoved(QStringLiteral("edit"), deletion.editId);
}

void EditPreviewCardModel::refresh()
{
    Drawn now = drawn();
    // Fractions 0.501 and 0.504 both read 50%, so the second report ends here; 0.506 reads 51% and
    // is announced.
    if (now == m_drawn)
        return;
    m_drawn = std::move(now);
    emit stateChanged();
}

EditPreviewCardModel::Drawn EditPreviewCardModel::drawn() const
{
    // The order must follow the fields of Drawn; several are strings, so a swap would compile
    // unnoticed.
    return {stateName(), primaryLabel(), mediaKind(), mediaUrl(), pillText()};
}

EditPreviewCardModel::Deletion EditPreviewCardModel::deletion() const
{
    return {m_edit.id, m_editLibrary, m_editPlayback, m_coordinator, m_host};
}
