#pragma once

#include "dock/DockEdge.h"
#include "dock/PlaylistBuilderState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AdjustSession;
Q_MOC_INCLUDE("editor/AdjustSession.h")

// The dock's small shared state: the edge it sits on, the playlist whose card is open, the
// playlist being built and the running quick adjust. The controller makes one for the process and
// hands it to every dock view. Every assignment announces a change, an equal value too, so that
// choosing the current edge again still shows the dock there. Main thread only.
class DockUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller makes the one state")
    Q_PROPERTY(QString edge READ edgeRawValue NOTIFY edgeChanged FINAL)
    Q_PROPERTY(bool edgeIsVertical READ edgeIsVertical NOTIFY edgeChanged FINAL)
    Q_PROPERTY(int bandThickness READ bandThickness NOTIFY edgeChanged FINAL)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistIdText NOTIFY selectedPlaylistIdChanged FINAL)
    Q_PROPERTY(bool hasSelectedPlaylist READ hasSelectedPlaylist NOTIFY selectedPlaylistIdChanged FINAL)
    Q_PROPERTY(bool hasBuilder READ hasBuilder NOTIFY builderChanged FINAL)
    Q_PROPERTY(QString builderName READ builderName NOTIFY builderChanged FINAL)
    Q_PROPERTY(AdjustSession* adjust READ adjust NOTIFY adjustChanged FINAL)

public:
    explicit DockUIState(DockEdge edge, QObject* parent = nullptr);
    ~DockUIState() override;

    DockEdge edge() const { return m_edge; }
    QString edgeRawValue() const { return DockEdges::rawValue(m_edge); }
    void setEdge(DockEdge edge);
    // The edge picker's choice by raw value; anything that names no edge is ignored.
    Q_INVOKABLE void chooseEdge(const QString& rawValue);

    const std::optional<QString>& selectedPlaylistId() const { return m_selectedPlaylistId; }
    void setSelectedPlaylistId(const std::optional<QString>& playlistId);

    const std::optional<PlaylistBuilderState>& builder() const { return m_builder; }
    void setBuilder(const std::optional<PlaylistBuilderState>& builder);

    // The session is shared with whoever keeps it alive while it winds down.
    AdjustSession* adjust() const { return m_adjust.get(); }
    const std::shared_ptr<AdjustSession>& adjustSession() const { return m_adjust; }
    void setAdjust(std::shared_ptr<AdjustSession> session);

    // For the views.
    bool edgeIsVertical() const { return DockEdges::isVertical(m_edge); }
    int bandThickness() const;
    QString selectedPlaylistIdText() const { return m_selectedPlaylistId.value_or(QString()); }
    bool hasSelectedPlaylist() const { return m_selectedPlaylistId.has_value(); }
    bool hasBuilder() const { return m_builder.has_value(); }
    QString builderName() const { return m_builder ? m_builder->name : QString(); }

signals:
    void edgeChanged();
    void selectedPlaylistIdChanged();
    void builderChanged();
    void adjustChanged();

private:
    DockEdge m_edge;
    std::optional<QString> m_selectedPlaylistId;
    std::optional<PlaylistBuilderState> m_builder;
    std::shared_ptr<AdjustSession> m_adjust;
};
