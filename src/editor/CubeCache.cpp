/*
 * Keeps a short list of finished colour tables, least recently used first, and builds a table when
 * its key is not in the list. One mutex covers lookup, reordering, building and eviction, so a
 * builder must not call back into the same cache.
 */
#include "editor/CubeCache.h"

#include "editor/LookLUT.h"
#include "platform/media/ColorCubePass.h"

#include <algorithm>
#include <cmath>

CubeCache::CubeCache()
    : CubeCache(&CubeCache::lookTable)
{
}

CubeCache::CubeCache(Builder builder)
    : m_builder(std::move(builder))
{
}

QString CubeCache::key(const ColorLook& look, double strength)
{
    // Strengths 0.746 and 0.754 both give 75, so the table built for whichever comes first serves
    // the other too.
    return look.id + QLatin1Char('|') + QString::number(std::lround(strength * 100));
}

std::shared_ptr<const ColorCube> CubeCache::lookTable(const ColorLook& look, double strength)
{
    LookFilter filter = LookLUT::filter(look, strength);
    auto cube = std::make_shared<ColorCube>();
    cube->size = filter.dimension();
    cube->rgb = filter.table();
    ColorCubePass::prepare(*cube);
    return cube;
}

std::shared_ptr<const ColorCube> CubeCache::cube(const ColorLook& look, double strength)
{
    const QString wanted = key(look, strength);
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == wanted; });
    if (found != m_entries.end()) {
        // Moves the hit to the back and keeps the others in order: a hit on b turns a, b, c, d
        // into a, c, d, b.
        std::rotate(found, found + 1, m_entries.end());
        return m_entries.back().second;
    }
    // Built under the lock: a second frame asking for the same key waits instead of building twice.
    std::shared_ptr<const ColorCube> made = m_builder ? m_builder(look, strength) : nullptr;
    if (!made)
        return nullptr;
    m_entries.emplace_back(wanted, made);
    // A fifth entry pushes out the front one; a caller still holding that table keeps it alive.
    if (m_entries.size() > std::size_t(limit))
        m_entries.erase(m_entries.begin());
    return made;
}

std::vector<QString> CubeCache::keys() const
{
    std::lock_guard lock(m_mutex);
    std::vector<QString> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.push_back(entry.first);
    return result;
}
