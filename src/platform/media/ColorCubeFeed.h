#pragma once

#include "platform/media/ColorCube.h"

#include <mutex>

// The colour-table source of one player, shared with the items that draw it: set on the GUI
// thread, asked on whichever thread draws a frame.
class ColorCubeFeed
{
public:
    void setSource(ColorCubeSource source);
    // The table for the next frame, or null when there is no source or it grades nothing.
    std::shared_ptr<const ColorCube> currentCube() const;

private:
    mutable std::mutex m_mutex;
    ColorCubeSource m_source;
};
