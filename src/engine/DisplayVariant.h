#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class ScreenSource;
struct ScreenDescriptor;

// Which video variant of a catalog loop to ask for. Variant keys name a resolution tier
// ("1080", "1440", "2160"), optionally with "-30" appended for the 30 fps version; no key means
// the loop's default video, which counts as the top tier.
namespace DisplayVariant {

// The key for a display of the given pixel height, or none for the default video. There is no
// fallback to a neighbouring tier, and the top tier only ever gets its 30 fps key.
std::optional<QString> selectKey(qint64 maxPixelHeight, bool capTo30, const QSet<QString>& availableKeys);

// The key for the tallest of the given displays (pixel heights), whichever display will show it.
std::optional<QString> bestForConnectedDisplays(const QMap<QString, QString>& availableIn, bool capTo30,
                                                const QList<qint64>& displayPixelHeights);
// The same for the displays connected now. Main thread.
std::optional<QString> bestForConnectedDisplays(const QMap<QString, QString>& availableIn, bool capTo30,
                                                const ScreenSource& screens);

// A display's height in device pixels: its frame height times its scale, rounded half away from zero.
qint64 pixelHeight(const ScreenDescriptor& screen);

// The pixel height a variant key stands for; the default video and unreadable keys give 2160.
qint64 tierHeight(const std::optional<QString>& key);

} // namespace DisplayVariant
