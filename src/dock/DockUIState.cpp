/*
 * Keeps the dock's shared values and announces each assignment. Setters store first and emit
 * after, so a slot that reads the state back sees the new value. The edge's one signal also covers
 * its orientation and band thickness, which are worked out from the edge on each read.
 */
#include "dock/DockUIState.h"

#include "dock/DockGeometry.h"
#include "editor/AdjustSession.h"

DockUIState::DockUIState(DockEdge edge, QObject* parent)
    : QObject(parent)
    , m_edge(edge)
{
}

DockUIState::~DockUIState() = default;

void DockUIState::setEdge(DockEdge edge)
{
    m_edge = edge;
    emit edgeChanged();
}

void DockUIState::chooseEdge(const QString& rawValue)
{
    if (const std::optional<DockEdge> edge = DockEdges::fromRawValue(rawValue))
        setEdge(*edge);
}

void DockUIState::setSelectedPlaylistId(const std::optional<QString>& playlistId)
{
    m_selectedPlaylistId = playlistId;
    emit selectedPlaylistIdChanged();
}

void DockUIState::setBuilder(const std::optional<PlaylistBuilderState>& builder)
{
    m_builder = builder;
    emit builderChanged();
}

void DockUIState::setAdjust(std::shared_ptr<AdjustSession> session)
{
    // The old session stays alive until observers have seen the change.
    const std::shared_ptr<AdjustSession> previous = std::exchange(m_adjust, std::move(session));
    // The adjust property hands out a raw pointer, so a binding can hold the old session until
    // this signal makes it read again.
    emit adjustChanged();
}

int DockUIState::bandThickness() const
{
    return DockGeometry::bandThickness(m_edge);
}

#include "moc_DockUIState.cpp"
