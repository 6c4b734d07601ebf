/*
 * Builds the playlist cards' fixed English wording from plain counts, flags and a Playlist,
 * keeping no state between calls. The longer lines are put together from wallpaperCount() and
 * interval(), so a change of wording there shows in them too.
 */
#include "cards/PlaylistTexts.h"

#include "cards/DecimalText.h"

#include <QStringList>

namespace PlaylistTexts {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

QString wallpaperCount(qsizetype count)
{
    return decimalText(count) + (count == 1 ? QStringLiteral(" wallpaper") : QStringLiteral(" wallpapers"));
}

QString interval(qint64 minutes)
{
    // Hours are not counted: 59 gives "59 min", while 60 and 150 both give "1 hr".
    return minutes < 60 ? decimalText(minutes) + QStringLiteral(" min") : QStringLiteral("1 hr");
}

QString metaLine(const Playlist& playlist)
{
    QStringList parts{wallpaperCount(playlist.items.size()), QStringLiteral("every ") + interval(playlist.frequencyMinutes),
                      playlist.shuffle ? QStringLiteral("shuffle") : QStringLiteral("in order")};
    // Appended only when on, so join() leaves no dangling separator when it is off.
    if (playlist.crossfade)
        parts.append(QStringLiteral("crossfade"));
    return parts.join(separator);
}

QString pickedLine(qsizetype count)
{
    return wallpaperCount(count) + QStringLiteral(" picked") + separator + QStringLiteral("click tiles in the dock to add or remove");
}

QString downloading(qint64 done, qint64 total)
{
    return QStringLiteral("Downloading ") + decimalText(done) + QLatin1Char('/') + decimalText(total);
}

QString deleteMessage(const QString& name, bool active)
{
    // The full stop opens the last piece, so the sentence ends correctly with or without the
    // middle clause.
    return name + QStringLiteral(" will be removed") + (active ? QStringLiteral(" and stop playing") : QString())
        + QStringLiteral(". The wallpapers in it stay in your library.");
}

} // namespace PlaylistTexts
