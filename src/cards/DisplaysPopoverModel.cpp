/*
 * Builds one row per display button and routes clicks to the coordinator or the engine. Engine
 * signals and a new loop lead to refresh, which asks HeroDisplayButtonsModel for the layout, adds
 * the freeze state from the engine and syncs the rows. The presses act on the rows as last
 * refreshed and change no row themselves; a changed state comes back through the engine's signals.
 * Engine and coordinator are held weakly, and a press that lacks the one it needs does nothing.
 */
#include "cards/DisplaysPopoverModel.h"

#include "cards/HeroDisplayButtonsModel.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlayPaths.h"
#include "playback/PlaybackCoordinator.h"
#include "theme/VXJColor.h"

DisplaysPopoverModel::DisplaysPopoverModel(QObject* parent)
    : KeyedListModel(parent)
{
}

QHash<int, QByteArray> DisplaysPopoverModel::roleNames() const
{
    return {
        {DisplayIdRole, "displayId"},     {DisplayNameRole, "displayName"},
        {IsOnRole, "isOn"},               {ShowsFreezeRole, "showsFreeze"},
        {FrozenRole, "frozen"},           {FreezeSymbolRole, "freezeSymbol"},
        {FreezeColorRole, "freezeColor"}, {FreezeTooltipRole, "freezeTooltip"},
    };
}

QVariant DisplaysPopoverModel::data(const QModelIndex& index, int role) const
{
    const DisplaysPopoverRow* row = rowAt(m_rows, index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row->name;
    case DisplayIdRole:
        return row->displayId;
    case IsOnRole:
        return row->isOn;
    case ShowsFreezeRole:
        return row->showsFreeze;
    case FrozenRole:
        return row->frozen;
    case FreezeSymbolRole:
        // The symbol and tooltip name what a click would do, not the present state: a frozen row
        // offers play.fill and "Unfreeze".
        return row->frozen ? QStringLiteral("play.fill") : QStringLiteral("snowflake");
    case FreezeColorRole:
        return row->frozen ? VXJColor::sky() : VXJColor::muted();
    case FreezeTooltipRole:
        return row->frozen ? QStringLiteral("Unfreeze") : QStringLiteral("Freeze");
    default:
        return {};
    }
}

void DisplaysPopoverModel::setEngine(WallpaperEngine* engine)
{
    if (engine == m_engine)
        return;
    // Drops the old engine's connections, so that only the current one can trigger refresh.
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (engine) {
        // Which displays have a player follows what they render and show.
        for (const auto signal : {&WallpaperEngine::connectedDisplaysChanged, &WallpaperEngine::loopIdsPerDisplayChanged,
                                  &WallpaperEngine::frozenDisplaysChanged, &WallpaperEngine::renderingDisplaysChanged})
            connect(engine, signal, this, &DisplaysPopoverModel::refresh);
    }
    emit inputsChanged();
    // Signals report later changes only, so the engine's present state is read once here.
    refresh();
}

void DisplaysPopoverModel::setCoordinator(PlaybackCoordinator* coordinator)
{
    if (coordinator == m_coordinator)
        return;
    m_coordinator = coordinator;
    // No refresh: the rows and allOn do not depend on the coordinator, which only the presses use.
    emit inputsChanged();
}

void DisplaysPopoverModel::setLoop(const Loop& loop)
{
    m_loop = loop;
    emit inputsChanged();
    refresh();
}

void DisplaysPopoverModel::setLoopValue(const QVariant& value)
{
    // A value that cannot be converted to a Loop is ignored and the previous loop stays.
    if (value.canConvert<Loop>())
        setLoop(value.value<Loop>());
}

void DisplaysPopoverModel::refresh()
{
    QList<std::pair<quint32, QString>> displays;
    if (m_engine) {
        for (const DisplayInfo& display : m_engine->connectedDisplays())
            displays.append({display.id, display.name});
    }
    const HeroDisplayButtonsModel::Layout layout = HeroDisplayButtonsModel::make(
        displays, m_loop.id, m_engine ? m_engine->loopIdsPerDisplay() : QHash<quint32, QString>());
    QList<DisplaysPopoverRow> rows;
    // Only the Multiple layout fills rows; another layout leaves the list empty, while allOn below
    // is still computed from it.
    if (const auto* multiple = std::get_if<HeroDisplayButtonsModel::Multiple>(&layout)) {
        for (const HeroDisplayButtonsModel::DisplayButton& button : multiple->buttons)
            rows.append({button.id, button.name, button.isOn, m_engine->hasContent(button.id),
                         m_engine->frozenDisplays().contains(button.id)});
    }
    syncRows(m_rows, std::move(rows));
    const bool allOn = HeroDisplayButtonsModel::allOn(layout);
    // Emitted after the rows are synced, so a handler that reads both finds them in step.
    if (allOn != m_allOn) {
        m_allOn = allOn;
        emit allOnChanged();
    }
}

void DisplaysPopoverModel::pressAll()
{
    if (!m_coordinator || m_loop.id.isEmpty())
        return;
    // The state of the last refresh decides between removing and setting, which matches what the
    // row showed when it was clicked.
    if (m_allOn) {
        if (m_engine)
            m_coordinator->removeFromAll(m_loop.id, *m_engine);
        return;
    }
    m_coordinator->setOnAll(m_loop, PlaySource::hero);
}

void DisplaysPopoverModel::pressDisplay(int row)
{
    const DisplaysPopoverRow* display = rowAt(m_rows, row);
    if (!display || !m_coordinator || m_loop.id.isEmpty())
        return;
    if (display->isOn) {
        // Without the application's play paths there is nothing to stop through.
        if (PlayPaths* paths = m_coordinator->playPaths())
            paths->stopLoop(display->displayId, QStringLiteral("removed"));
        return;
    }
    m_coordinator->set(m_loop, display->displayId, PlaySource::hero);
}

void DisplaysPopoverModel::pressFreeze(int row)
{
    const DisplaysPopoverRow* display = rowAt(m_rows, row);
    // A display for which the engine reports no content has no freeze button, and a call for its
    // row is ignored here too.
    if (!display || !display->showsFreeze || !m_engine)
        return;
    if (display->frozen)
        m_engine->unfreezeDisplay(display->displayId);
    else
        m_engine->freezeDisplay(display->displayId, FreezeSource::manual);
}
