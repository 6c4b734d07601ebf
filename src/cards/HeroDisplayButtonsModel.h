#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <variant>

// How a loop card offers its display actions: with fewer than two displays one all-displays state,
// with two or more one button per display, each with whether it shows the loop. Pure: reads only
// its arguments.
namespace HeroDisplayButtonsModel {

struct DisplayButton
{
    quint32 id = 0;
    QString name;
    // The display currently shows the loop.
    bool isOn = false;

    bool operator==(const DisplayButton&) const = default;
};

struct Single
{
    bool allOn = false;
    bool operator==(const Single&) const = default;
};

struct Multiple
{
    bool allOn = false;
    // In the order of the displays given.
    QList<DisplayButton> buttons;
    bool operator==(const Multiple&) const = default;
};

using Layout = std::variant<Single, Multiple>;

// `displays`: (id, name) of the connected displays in the engine's order; `loopIdsPerDisplay`: the
// catalog loop each display plays. A display is on when its entry equals `selectedLoopId` exactly.
Layout make(const QList<std::pair<quint32, QString>>& displays, const QString& selectedLoopId,
            const QHash<quint32, QString>& loopIdsPerDisplay);

bool allOn(const Layout& layout);
bool isMultiple(const Layout& layout);

} // namespace HeroDisplayButtonsModel
