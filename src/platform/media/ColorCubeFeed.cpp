#include "platform/media/ColorCubeFeed.h"

void ColorCubeFeed::setSource(ColorCubeSource source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

std::shared_ptr<const ColorCube> ColorCubeFeed::currentCube() const
{
    ColorCubeSource source;
    {
        std::lock_guard lock(m_mutex);
        source = m_source;
    }
    // Called outside the lock: the source may take locks of its own or build a table.
    std::shared_ptr<const ColorCube> cube = source ? source() : nullptr;
    if (cube && (cube->size < 2 || cube->rgb.size() != size_t(cube->size) * cube->size * cube->size * 3))
        return nullptr;
    return cube;
}
