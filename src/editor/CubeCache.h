#pragma once

#include "editor/ColorLook.h"
#include "platform/media/ColorCube.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The colour tables of the live preview, keyed by look and whole percent of strength so a slider
// moving within one percent reuses one table. Holds at most `limit` tables, the least recently used
// dropped first. Safe to call from any thread; the drawing thread is its only caller in practice.
class CubeCache
{
public:
    // Builds the table of a look at an exact strength; null when none can be made.
    using Builder = std::function<std::shared_ptr<const ColorCube>(const ColorLook& look, double strength)>;

    static constexpr int limit = 4;

    // Builds with LookLUT::filter, the table the export applies.
    CubeCache();
    explicit CubeCache(Builder builder);

    // "vivid|75": the look's id and the strength in whole percent, halves away from zero.
    static QString key(const ColorLook& look, double strength);
    // The table as the export's filter builds it, from the exact strength given.
    static std::shared_ptr<const ColorCube> lookTable(const ColorLook& look, double strength);

    // The cached table of the key, made the most recently used; else a new one built from this
    // exact strength and cached (nothing is cached when none is made).
    std::shared_ptr<const ColorCube> cube(const ColorLook& look, double strength);
    // Keys from least to most recently used.
    std::vector<QString> keys() const;

private:
    Builder m_builder;
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, std::shared_ptr<const ColorCube>>> m_entries;
};
