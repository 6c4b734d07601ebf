/*
 * Turns the frames that tiles report, and a pointer position on the strip's axis, into tile
 * centres and the index under the pointer. Tiles without a report fall back to evenly pitched
 * positions.
 */
#include "dock/DockFrameStore.h"

#include "dock/DockStripMetrics.h"

#include <cmath>

void DockFrameStore::report(int index, const QRectF& rect)
{
    frames.insert(index, Frame{rect, ++stampCounter});
}

QList<double> DockFrameStore::centers(int count, bool vertical) const
{
    QList<double> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto found = frames.constFind(i);
        if (found != frames.cend())
            result.append(vertical ? found->rect.center().y() : found->rect.center().x());
        else
            result.append(DockStripMetrics::slot(vertical) / 2 + i * DockStripMetrics::pitch(vertical));
    }
    return result;
}

std::optional<int> DockFrameStore::pointedIndex(std::optional<double> pointer, int count, bool vertical) const
{
    if (!pointer)
        return std::nullopt;
    const double p = *pointer;
    std::optional<int> best;
    int bestStamp = -1;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (it.key() >= count)
            continue;
        const QRectF& r = it->rect;
        const double low = vertical ? r.top() : r.left();
        const double high = vertical ? r.bottom() : r.right();
        // Both ends count as inside, so neighbouring frames can both match; the later report then
        // wins, whatever order the hash yields.
        if (p >= low && p <= high && it->stamp > bestStamp) {
            best = it.key();
            bestStamp = it->stamp;
        }
    }
    if (best)
        return best;
    // Negative positions must go before the division: truncation toward zero would turn -0.4 of a
    // pitch into tile 0.
    if (count == 0 || p < 0)
        return std::nullopt;
    const int k = int(std::trunc(p / DockStripMetrics::pitch(vertical)));
    if (k < count)
        return k;
    return std::nullopt;
}
