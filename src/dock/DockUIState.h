#pragma once

#include "dock/DockEdge.h"

#include <QObject>

// The dock's small shared state. Every assignment announces a change, an equal value too, so that
// choosing the current edge again still shows the dock there. Main thread only.
class DockUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString edge READ edgeRawValue NOTIFY edgeChanged FINAL)

public:
    explicit DockUIState(DockEdge edge, QObject* parent = nullptr)
        : QObject(parent)
        , m_edge(edge)
    {
    }

    DockEdge edge() const { return m_edge; }
    QString edgeRawValue() const { return DockEdges::rawValue(m_edge); }
    void setEdge(DockEdge edge)
    {
        m_edge = edge;
        emit edgeChanged();
    }

signals:
    void edgeChanged();

private:
    DockEdge m_edge;
};
