/*
 * Picks the preview panel's card from a snapshot of the dock's state, with no side effects. Higher
 * priorities return early, and the matching entry is copied into the result, so it doesn't depend
 * on the input lists afterwards.
 */
#include "dock/PreviewCardChoice.h"

#include <algorithm>

namespace {

template<typename T, typename Id>
std::optional<T> firstWithId(const QList<T>& list, Id id)
{
    // `id` is a predicate called on each entry, not an id value.
    const auto found = std::find_if(list.cbegin(), list.cend(), id);
    return found == list.cend() ? std::nullopt : std::optional<T>(*found);
}

} // namespace

PreviewCardChoice PreviewCardChoice::choose(const Inputs& inputs)
{
    PreviewCardChoice choice;
    if (inputs.hasBuilder) {
        choice.card = Card::builder;
        return choice;
    }
    if (inputs.selectedPlaylistId) {
        choice.playlist = firstWithId(inputs.playlists, [&](const Playlist& each) { return each.id == *inputs.selectedPlaylistId; });
        // A selected id with no stored playlist doesn't end the search: the selected item below
        // still gets its turn.
        if (choice.playlist) {
            choice.card = Card::playlist;
            return choice;
        }
    }
    if (!inputs.selectedItem)
        return choice;
    const QString& refId = inputs.selectedItem->refId;
    switch (inputs.selectedItem->kind) {
    case LibraryItem::Kind::loop:
        choice.loop = firstWithId(inputs.loops, [&](const Loop& each) { return each.id == refId; });
        choice.card = choice.loop ? Card::loop : Card::none;
        break;
    case LibraryItem::Kind::userVideo:
        // The comparison is case-sensitive; LibraryItem::userVideo() makes its reference
        // upper-case.
        choice.video = firstWithId(inputs.videos, [&](const UserVideo& each) { return each.idText() == refId; });
        choice.card = choice.video ? Card::userVideo : Card::none;
        break;
    case LibraryItem::Kind::edit:
        choice.edit = firstWithId(inputs.edits, [&](const LoopEdit& each) { return each.id == refId; });
        // An item gone from its library gives no card, so a card kind is set only together with
        // its value.
        choice.card = choice.edit ? Card::edit : Card::none;
        break;
    }
    return choice;
}
