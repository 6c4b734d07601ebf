#pragma once

#include "dock/DockItem.h"

#include <optional>

// One tile as the strip draws it: the item, whether it is in use now (playing somewhere, or the
// active playlist), and, while a playlist is being built, whether the builder holds it.
struct DockTileState
{
    DockItem item;
    bool on = false;
    // None outside building, and always for playlist and action tiles.
    std::optional<bool> checked;

    QString id() const { return item.id(); }
};
