/*
 * Works out which displays show the selected loop, then picks the layout by the number of
 * displays; the two helpers read the result whichever form it has.
 */
#include "cards/HeroDisplayButtonsModel.h"

#include <QSet>

#include <algorithm>

namespace HeroDisplayButtonsModel {

Layout make(const QList<std::pair<quint32, QString>>& displays, const QString& selectedLoopId,
            const QHash<quint32, QString>& loopIdsPerDisplay)
{
    QSet<quint32> on;
    for (const auto& [id, name] : displays) {
        // A display without an entry counts as off.
        const auto entry = loopIdsPerDisplay.constFind(id);
        if (entry != loopIdsPerDisplay.cend() && *entry == selectedLoopId)
            on.insert(id);
    }
    if (displays.size() >= 2) {
        Multiple multiple;
        for (const auto& [id, name] : displays)
            multiple.buttons.append(DisplayButton{id, name, on.contains(id)});
        multiple.allOn = !multiple.buttons.isEmpty()
            && std::all_of(multiple.buttons.cbegin(), multiple.buttons.cend(), [](const DisplayButton& button) { return button.isOn; });
        return multiple;
    }
    // std::all_of is true for an empty list, so the first test keeps "no displays" from reading as
    // all on.
    const bool all = !displays.isEmpty()
        && std::all_of(displays.cbegin(), displays.cend(), [&](const auto& display) { return on.contains(display.first); });
    return Single{all};
}

bool allOn(const Layout& layout)
{
    // One generic visitor serves both forms, so each must keep a member named allOn.
    return std::visit([](const auto& form) { return form.allOn; }, layout);
}

bool isMultiple(const Layout& layout)
{
    return std::holds_alternative<Multiple>(layout);
}

} // namespace HeroDisplayButtonsModel
