#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

// One colour look a saved version may carry: a fixed recipe (matrix, per-channel gamma and gain,
// saturation, shadow tint) applied at a strength between 0 and 1. Pure values, usable from any thread.
struct ColorLook
{
    using RGB = std::array<double, 3>;

    enum class LookGroup { warm, cool, bold, muted };

    QString id;
    QString name;
    LookGroup group = LookGroup::muted;
    // Row-major 3×3: entries 0–2 give red from input red, green, blue; 3–5 green; 6–8 blue.
    std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    RGB gamma{1, 1, 1};
    RGB gain{1, 1, 1};
    double saturation = 1;
    RGB shadowTint{0, 0, 0};

    bool operator==(const ColorLook&) const = default;

    // The look that changes nothing; versions test for colour by comparing ids with it.
    static const ColorLook& original();
    // The seventeen looks, "original" first, in the order the pickers show them.
    static const std::vector<ColorLook>& all();
    // The look with exactly this id, if any.
    static std::optional<ColorLook> look(const QString& id);
    // The graded look closest to an older grade given as hue rotation (degrees) and temperature.
    static const ColorLook& nearest(double hue, double temperature);

    static QString rawValue(LookGroup group);
    static std::optional<LookGroup> lookGroup(const QString& rawValue);
    static const std::array<LookGroup, 4>& allLookGroups();
};
