/*
 * Holds the fixed table of colour looks and the ways to pick from it: by exact id, or by closeness
 * to an older grade of hue and temperature. The table is built on first use and shared from then
 * on; the lookups read it without changing it. Its first entry doubles as the look that changes
 * nothing, which the closeness search leaves out of its candidates. Group names convert both ways
 * through one switch.
 */
#include "editor/ColorLook.h"

#include <cmath>

namespace {

using Group = ColorLook::LookGroup;
using Matrix = std::array<double, 9>;
constexpr Matrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

ColorLook make(const char* id, const char* name, Group group, Matrix matrix, ColorLook::RGB gamma,
               ColorLook::RGB gain, double saturation, ColorLook::RGB shadowTint = {0, 0, 0})
{
    // The values fill the struct by position, so their order must follow the order in which
    // ColorLook declares its fields.
    return ColorLook{QString::fromLatin1(id), QString::fromLatin1(name), group, matrix, gamma, gain, saturation, shadowTint};
}

std::vector<ColorLook> makeTable()
{
    // The neutral look must stay in front, because original() returns whatever comes first. The
    // order also settles ties in nearest().
    return {
        make("original", "Original", Group::muted, identity, {1, 1, 1}, {1, 1, 1}, 1),
        make("solaris", "Solaris", Group::warm, identity, {0.78, 1.02, 1.55}, {1.3, 1.05, 0.7}, 1.25),
        make("molten", "Molten", Group::warm, identity, {0.7, 1.05, 1.8}, {1.35, 1, 0.55}, 1.4),
        make("rosegold", "Rose Gold", Group::warm, identity, {0.85, 1.15, 1.25}, {1.25, 0.98, 0.95}, 1.1, {0.05, 0.01, 0.03}),
        make("ember", "Ember", Group::warm, identity, {0.8, 1.1, 1.4}, {1.2, 0.92, 0.78}, 1.2),
        make("cyanotype", "Cyanotype", Group::cool, identity, {1.35, 1.1, 0.8}, {0.75, 0.95, 1.3}, 1.15),
        make("deepsea", "Deep Sea", Group::cool, {0.6, 0, 0.3, 0, 0.85, 0.2, 0, 0.2, 1}, {1.5, 1.05, 0.85}, {0.65, 1, 1.2}, 1.2),
        make("nocturne", "Nocturne", Group::cool, {0.8, 0, 0.25, 0, 0.7, 0.15, 0.15, 0, 1.05}, {1.45, 1.35, 0.95}, {1, 1, 1}, 1.2),
        make("glacier", "Glacier", Group::cool, identity, {1.25, 1, 0.88}, {0.85, 1.05, 1.15}, 1.1),
        make("acid", "Acid", Group::bold, {0.35, 0.75, 0, 0, 1.05, 0, 0, 0.3, 0.75}, {1.2, 0.85, 1.2}, {1, 1, 1}, 1.35),
        make("ultraviolet", "Ultraviolet", Group::bold, {1, 0, 0.35, 0, 0.75, 0, 0.25, 0, 1}, {0.95, 1.35, 0.8}, {1.05, 0.8, 1.25}, 1.3),
        make("emerald", "Emerald", Group::bold, {0.5, 0.5, 0, 0, 1.1, 0.15, 0, 0.35, 0.7}, {1.3, 0.85, 1.15}, {1, 1, 1}, 1.25),
        make("vivid", "Vivid", Group::bold, identity, {1, 1, 1}, {1, 1, 1}, 1.75),
        make("ash", "Ash", Group::muted, identity, {1, 1, 1}, {1, 0.98, 1.02}, 0.35),
        make("chrome", "Chrome", Group::muted, identity, {1.1, 1.05, 0.95}, {0.95, 1, 1.08}, 0.45),
        make("dusk", "Dusk", Group::muted, identity, {1.3, 1.2, 1}, {0.9, 0.92, 1.05}, 0.75),
        make("porcelain", "Porcelain", Group::muted, identity, {0.95, 0.97, 1.02}, {1.05, 1.02, 1}, 0.55),
    };
}

// How far a look is from an older hue/temperature grade; lower is closer.
double nearnessScore(const ColorLook& look, double target, double temperature)
{
    // Strength differences count half, warmth differences in full. Solaris against target 60 and
    // temperature 60: 0.77 × 60 + 25 = 71.2, which is 11.2 off and adds 5.6; its red-blue gain gap
    // of 0.6 × 100 matches the temperature and adds 0.
    const double strengthOfLook = std::abs(look.gamma[0] - look.gamma[2]) * 60 + std::abs(look.saturation - 1) * 100;
    return 0.5 * std::abs(strengthOfLook - target) + std::abs((look.gain[0] - look.gain[2]) * 100 - temperature);
}

} // namespace

const ColorLook& ColorLook::original()
{
    return all().front();
}

const std::vector<ColorLook>& ColorLook::all()
{
    // Initialised once even when several threads arrive first together, and not changed
    // afterwards, so references and pointers into it stay valid.
    static const std::vector<ColorLook> table = makeTable();
    return table;
}

std::optional<ColorLook> ColorLook::look(const QString& id)
{
    for (const ColorLook& candidate : all()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

const ColorLook& ColorLook::nearest(double hue, double temperature)
{
    // The search below skips the neutral look, so a grade that changes nothing has to be answered
    // here.
    if (hue == 0 && temperature == 0)
        return original();
    // fmod keeps the sign and leaves less than a full turn, so one correction either way is enough
    // to reach -180…180: 270 becomes -90, and -200 becomes 160.
    double h = std::fmod(hue, 360.0);
    if (h > 180)
        h -= 360;
    if (h < -180)
        h += 360;
    // Half a turn of hue weighs as much as 100 units of temperature: hue 90 with temperature -20
    // gives 20 + 50 = 70.
    const double target = std::abs(temperature) + std::abs(h) / 180 * 100;

    const ColorLook* best = nullptr;
    double bestScore = 0;
    for (const ColorLook& candidate : all()) {
        if (candidate.id == original().id)
            continue;
        const double score = nearnessScore(candidate, target, temperature);
        // Strictly less, so of two equal scores the look earlier in the table wins.
        if (!best || score < bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best ? *best : original();
}

QString ColorLook::rawValue(LookGroup group)
{
    switch (group) {
    case LookGroup::warm: return QStringLiteral("warm");
    case LookGroup::cool: return QStringLiteral("cool");
    case LookGroup::bold: return QStringLiteral("bold");
    case LookGroup::muted: return QStringLiteral("muted");
    }
    return {};
}

std::optional<ColorLook::LookGroup> ColorLook::lookGroup(const QString& rawValue)
{
    // Comparing through rawValue() keeps both directions in step, but a new group must also be
    // added to allLookGroups() to be found here.
    for (LookGroup group : allLookGroups()) {
        if (ColorLook::rawValue(group) == rawValue)
            return group;
    }
    return std::nullopt;
}

const std::array<ColorLook::LookGroup, 4>& ColorLook::allLookGroups()
{
    static constexpr std::array<LookGroup, 4> groups{LookGroup::warm, LookGroup::cool, LookGroup::bold, LookGroup::muted};
    return groups;
}
