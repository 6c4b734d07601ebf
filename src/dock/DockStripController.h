#pragma once

#include "dock/DockEdge.h"
#include "dock/DockFrameStore.h"
#include "dock/DockStripTileModel.h"
#include "dock/GlideScrollEngine.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// What the dock strip shows of its tiles as the pointer moves: it keeps the tiles' reported frames,
// the pointer's position along the strip and the selected tile, and gives each tile its magnified
// width and the pointed tile its label. While the strip glides fast, pointer moves are parked and
// applied on every fourth glide tick, so a fast scroll does not re-lay the strip on every move; a
// move once the glide has slowed applies at once and replaces what was parked. Main thread only.
class DockStripController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QString edge READ edgeRawValue WRITE setEdgeRawValue NOTIFY edgeChanged FINAL)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged FINAL)
    Q_PROPERTY(DockStripTileModel* tiles READ tiles CONSTANT FINAL)
    // The strip's glide: its speed holds pointer moves back and hides labels; its ticks apply
    // parked moves.
    Q_PROPERTY(GlideScrollEngine* glide READ glide WRITE setGlide NOTIFY glideChanged FINAL)
    Q_PROPERTY(bool hasPointer READ hasPointer NOTIFY pointerChanged FINAL)
    Q_PROPERTY(bool vertical READ vertical NOTIFY edgeChanged FINAL)
    Q_PROPERTY(qreal slotLength READ slotLength NOTIFY edgeChanged FINAL)
    Q_PROPERTY(qreal pitch READ pitch NOTIFY edgeChanged FINAL)
    Q_PROPERTY(qreal pageDistance READ pageDistance NOTIFY edgeChanged FINAL)

public:
    // Below this glide speed a pointer move applies at once.
    static constexpr double liveSpeed = 60;
    // Below this glide speed the pointed tile shows its label.
    static constexpr double labelSpeed = 150;
    static constexpr int ticksPerParkedApply = 4;

    explicit DockStripController(QObject* parent = nullptr);

    QAbstractItemModel* source() const { return m_tiles.source(); }
    void setSource(QAbstractItemModel* source);
    DockEdge edge() const { return m_edge; }
    QString edgeRawValue() const { return DockEdges::rawValue(m_edge); }
    void setEdge(DockEdge edge);
    void setEdgeRawValue(const QString& raw);
    const QString& selectedId() const { return m_selectedId; }
    void setSelectedId(const QString& id);
    DockStripTileModel* tiles() { return &m_tiles; }
    const DockStripTileModel* tiles() const { return &m_tiles; }
    bool vertical() const { return DockEdges::isVertical(m_edge); }
    qreal slotLength() const;
    qreal pitch() const;
    qreal pageDistance() const;

    GlideScrollEngine* glide() const { return m_glide; }
    void setGlide(GlideScrollEngine* glide);
    // The glide's current signed speed in points per second; none means at rest.
    void setVelocitySource(std::function<double()> velocity);

    // A tile's frame in the tile run's coordinates.
    Q_INVOKABLE void reportFrame(int index, const QRectF& frame);
    // The pointer over the tile run, in the tile run's coordinates.
    Q_INVOKABLE void pointerMoved(const QPointF& point);
    Q_INVOKABLE void pointerExited();
    // One glide tick passed.
    Q_INVOKABLE void glideTicked();
    // The glide's speed changed outside a tick (a halt): labels may show again.
    Q_INVOKABLE void refreshLook();

    int count() const { return m_tiles.rowCount(); }
    QList<double> centers() const;
    std::optional<int> pointedIndex() const;
    std::optional<int> selectedIndex() const;
    std::optional<double> pointerOffset() const { return m_pointerOffset; }
    bool hasPointer() const { return m_pointerOffset.has_value(); }
    const DockFrameStore& frameStore() const { return m_store; }

signals:
    void sourceChanged();
    void glideChanged();
    void edgeChanged();
    void selectedIdChanged();
    void pointerChanged();

private:
    double speed() const;
    void setPointerOffset(std::optional<double> offset);
    void recompute();

    DockStripTileModel m_tiles;
    DockFrameStore m_store;
    DockEdge m_edge = DockEdge::left;
    QString m_selectedId;
    std::optional<double> m_pointerOffset;
    std::function<double()> m_velocity;
    QPointer<GlideScrollEngine> m_glide;
    QList<QMetaObject::Connection> m_glideConnections;
};
