#pragma once

#include <QHash>
#include <QList>
#include <QRectF>

#include <optional>

// Scratch memory of one strip: the last frame each tile reported (in the tile run's coordinates)
// with a stamp that orders the reports, and the pointer bookkeeping of fast glides. Frames only
// grow or are overwritten; entries past the current tile count are kept but ignored.
struct DockFrameStore
{
    struct Frame
    {
        QRectF rect;
        int stamp = 0;
    };

    QHash<int, Frame> frames;
    int stampCounter = 0;
    // The pointer parked while the glide is fast.
    std::optional<double> pendingPointer;
    int tickCount = 0;

    void report(int index, const QRectF& rect);

    // Each tile's centre on the axis: its reported frame's middle, else estimated from the pitch.
    QList<double> centers(int count, bool vertical) const;
    // The tile under the pointer: the newest frame containing it, else the pitch estimate (the gap
    // after a tile belongs to it); none for a negative pointer or one past the last tile.
    std::optional<int> pointedIndex(std::optional<double> pointer, int count, bool vertical) const;
};
