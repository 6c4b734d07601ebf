#pragma once

#include <QString>

// Where a play of a catalog loop was asked for; playSourceValue gives its analytics "source"
// parameter.
enum class PlaySource { detailPanel, contextMenu, autoRestore, displaysDashboard, hero, playlist };

QString playSourceValue(PlaySource source);
