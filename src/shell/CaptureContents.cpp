/*
 * Sorts each display of the live map into one of three cases, tried in order: a catalog loop, a
 * saved version, then the import fallback. A saved version takes its paid flag from the loop it
 * was made from, so one with an unknown source counts as paid, while an import is reported as not
 * paid.
 */
#include "shell/CaptureContents.h"

namespace CaptureContents {

namespace {

// Anything that is not known to be a free catalog loop counts as paid.
bool isPaid(const std::optional<QString>& loopId, const Lookups& lookups)
{
    if (!loopId)
        return true;
    const std::optional<bool> free = lookups.loopIsFree(*loopId);
    return !free.value_or(false);
}

} // namespace

// The lookups are called unchecked, so each one needed must be set: an empty std::function throws
// when called.
QList<ScreenCaptureObserver::CaptureContent> describe(const QHash<quint32, std::optional<QString>>& live,
                                                      const Lookups& lookups)
{
    QList<ScreenCaptureObserver::CaptureContent> contents;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (it.value()) {
            contents.append({*it.value(), isPaid(it.value(), lookups)});
            continue;
        }
        if (const std::optional<QString> editId = lookups.editOnDisplay(it.key())) {
            contents.append({QStringLiteral("edit:") + *editId, isPaid(lookups.editSourceLoop(*editId), lookups)});
            continue;
        }
        contents.append({QStringLiteral("import"), false});
    }
    return contents;
}

} // namespace CaptureContents
