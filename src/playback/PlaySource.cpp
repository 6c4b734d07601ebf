/*
 * Turns the origin of a play into the fixed text used for analytics. The switch has no default, so
 * a value outside the enumerators falls through to a null string.
 */
#include "playback/PlaySource.h"

QString playSourceValue(PlaySource source)
{
    switch (source) {
    case PlaySource::detailPanel:
        return QStringLiteral("detail_panel");
    case PlaySource::contextMenu:
        return QStringLiteral("context_menu");
    case PlaySource::autoRestore:
        return QStringLiteral("auto_restore");
    case PlaySource::displaysDashboard:
        return QStringLiteral("displays_dashboard");
    case PlaySource::hero:
        return QStringLiteral("hero");
    case PlaySource::playlist:
        return QStringLiteral("playlist");
    }
    return QString();
}
