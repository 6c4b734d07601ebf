/*
 * Chooses the video variant key for a display height and translates a key back into a height.
 * Screens are turned into device pixels by pixelHeight, the tallest one is mapped to a tier, and
 * selectKey returns that tier's key only if it is available. tierHeight goes the other way and
 * keeps no link to what is available.
 */
#include "engine/DisplayVariant.h"

#include "platform/display/ScreenSource.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DisplayVariant {

namespace {

const QString capSuffix = QStringLiteral("-30");
const QString topTier = QStringLiteral("2160");
constexpr qint64 defaultVideoHeight = 2160;

// Rounds up to the next tier: 1080 gives "1080", 1081 gives "1440" and 1441 gives "2160". Anything
// taller also gets the top tier.
QString tierFor(qint64 pixelHeight)
{
    if (pixelHeight < 1081)
        return QStringLiteral("1080");
    if (pixelHeight < 1441)
        return QStringLiteral("1440");
    return topTier;
}

} // namespace

std::optional<QString> selectKey(qint64 maxPixelHeight, bool capTo30, const QSet<QString>& availableKeys)
{
    if (maxPixelHeight <= 0)
        return std::nullopt;
    const QString tier = tierFor(maxPixelHeight);
    // The 30 fps key is tried first. For height 1440 with the cap on and only "1440" available,
    // the plain key is returned; if only "1080-30" is available, the result is none.
    if (capTo30 && availableKeys.contains(tier + capSuffix))
        return tier + capSuffix;
    if (tier != topTier && availableKeys.contains(tier))
        return tier;
    return std::nullopt;
}

std::optional<QString> bestForConnectedDisplays(const QMap<QString, QString>& availableIn, bool capTo30,
                                                const QList<qint64>& displayPixelHeights)
{
    // max_element must not be dereferenced for an empty list; the 0 used instead makes selectKey
    // return none.
    const qint64 tallest = displayPixelHeights.isEmpty()
        ? 0
        : *std::max_element(displayPixelHeights.cbegin(), displayPixelHeights.cend());
    const QList<QString> keys = availableIn.keys();
    return selectKey(tallest, capTo30, QSet<QString>(keys.cbegin(), keys.cend()));
}

std::optional<QString> bestForConnectedDisplays(const QMap<QString, QString>& availableIn, bool capTo30,
                                                const ScreenSource& screens)
{
    QList<qint64> heights;
    for (const ScreenDescriptor& screen : screens.screens())
        heights.append(pixelHeight(screen));
    return bestForConnectedDisplays(availableIn, capTo30, heights);
}

qint64 pixelHeight(const ScreenDescriptor& screen)
{
    // A frame height of 1080 at scale 1.5 gives 1620, which falls into the top tier.
    return static_cast<qint64>(std::round(screen.frame.height() * screen.backingScale));
}

qint64 tierHeight(const std::optional<QString>& key)
{
    if (!key)
        return defaultVideoHeight;
    const QStringList pieces = key->split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    // Admits only digits with an optional plus sign, since toLongLong alone would also accept
    // surrounding spaces. "1440-30" has the first piece "1440" and gives 1440.
    static const QRegularExpression decimal(QStringLiteral("^\\+?[0-9]+$"));
    if (!decimal.match(first).hasMatch())
        return defaultVideoHeight;
    bool ok = false;
    const qint64 height = first.toLongLong(&ok);
    // A number too large for 64 bits clears ok and gives the default height.
    return ok ? height : defaultVideoHeight;
}

} // namespace DisplayVariant
