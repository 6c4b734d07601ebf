/*
 * Turns tile frames, the pointer's offset, the selection, the edge and the glide's speed into the
 * look of the strip. A change to one of these ends in recompute(), which derives all widths and
 * the label row again from the current state and hands them to m_tiles. Pointer moves made during
 * a fast glide wait in m_store.pendingPointer until glideTicked() applies them.
 */
#include "dock/DockStripController.h"

#include "dock/DockMagnifyModel.h"
#include "dock/DockStripMetrics.h"

#include <cmath>

DockStripController::DockStripController(QObject* parent)
    : QObject(parent)
{
    // Any change of rows moves the centres, the pointed and the selected tile.
    connect(&m_tiles, &QAbstractItemModel::rowsInserted, this, &DockStripController::recompute);
    connect(&m_tiles, &QAbstractItemModel::rowsRemoved, this, &DockStripController::recompute);
    connect(&m_tiles, &QAbstractItemModel::rowsMoved, this, &DockStripController::recompute);
    connect(&m_tiles, &QAbstractItemModel::modelReset, this, &DockStripController::recompute);
    // recompute() itself sets off changes of these two roles through setLook(), so answering them
    // would call it again from within. An empty role list, which means that anything may have
    // changed, does recompute.
    connect(&m_tiles, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
        if (!roles.contains(DockStripTileModel::WidthRole) && !roles.contains(DockStripTileModel::ShowsLabelRole))
            recompute();
    });
}

void DockStripController::setSource(QAbstractItemModel* source)
{
    if (source == m_tiles.source())
        return;
    // The model reset this causes already runs recompute().
    m_tiles.setSource(source);
    emit sourceChanged();
}

void DockStripController::setEdge(DockEdge edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    emit edgeChanged();
    recompute();
}

void DockStripController::setEdgeRawValue(const QString& raw)
{
    // A raw value that matches no edge leaves the current one in place.
    if (const auto edge = DockEdges::fromRawValue(raw))
        setEdge(*edge);
}

void DockStripController::setSelectedId(const QString& id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    emit selectedIdChanged();
    recompute();
}

qreal DockStripController::slotLength() const
{
    return DockStripMetrics::slot(vertical());
}

qreal DockStripController::pitch() const
{
    return DockStripMetrics::pitch(vertical());
}

qreal DockStripController::pageDistance() const
{
    return DockStripMetrics::pageDistance(vertical());
}

void DockStripController::setGlide(GlideScrollEngine* glide)
{
    if (glide == m_glide)
        return;
    // Without this the previous glide's ticks would go on driving this strip.
    for (const auto& connection : std::as_const(m_glideConnections))
        disconnect(connection);
    m_glideConnections.clear();
    m_glide = glide;
    if (glide) {
        m_glideConnections = {
            connect(glide, &GlideScrollEngine::ticked, this, &DockStripController::glideTicked),
            connect(glide, &GlideScrollEngine::stopped, this, &DockStripController::refreshLook),
        };
    }
    // Reads the glide through its QPointer on each call, so one destroyed later counts as at rest.
    // This also replaces a source given earlier to setVelocitySource().
    setVelocitySource([this] { return m_glide ? m_glide->velocity() : 0.0; });
    emit glideChanged();
}

void DockStripController::setVelocitySource(std::function<double()> velocity)
{
    m_velocity = std::move(velocity);
    recompute();
}

void DockStripController::reportFrame(int index, const QRectF& frame)
{
    if (index < 0)
        return;
    m_store.report(index, frame);
    recompute();
}

void DockStripController::pointerMoved(const QPointF& point)
{
    const double along = vertical() ? point.y() : point.x();
    // speed() has no sign, so a glide of 45 either way applies the move now, while one of 60 or
    // more parks it.
    if (speed() < liveSpeed) {
        // A live position supersedes whatever a faster glide parked, or the next fourth tick
        // would put the pointer back where it was.
        if (m_store.pendingPointer)
            m_store.pendingPointer = along;
        setPointerOffset(along);
    } else {
        m_store.pendingPointer = along;
    }
}

void DockStripController::pointerExited()
{
    // A parked position must go too, or a later fourth tick would bring the pointer back after it
    // left.
    m_store.pendingPointer.reset();
    setPointerOffset(std::nullopt);
}

void DockStripController::glideTicked()
{
    ++m_store.tickCount;
    // The parked value stays after it is applied. Comparing it with the current offset lets such a
    // tick fall through to recompute(), which setPointerOffset() skips when the offset is
    // unchanged.
    if (m_store.tickCount % ticksPerParkedApply == 0 && m_store.pendingPointer
        && m_pointerOffset != m_store.pendingPointer) {
        setPointerOffset(m_store.pendingPointer);
        return;
    }
    // The speed changed: labels may come or go.
    recompute();
}

void DockStripController::refreshLook()
{
    recompute();
}

QList<double> DockStripController::centers() const
{
    return m_store.centers(count(), vertical());
}

std::optional<int> DockStripController::pointedIndex() const
{
    return m_store.pointedIndex(m_pointerOffset, count(), vertical());
}

// Searches by id each time instead of keeping a row, so the selection stays with its tile when
// rows are inserted, removed or moved. The first match wins.
std::optional<int> DockStripController::selectedIndex() const
{
    const QAbstractItemModel* source = m_tiles.source();
    if (m_selectedId.isEmpty() || !source)
        return std::nullopt;
    const int role = source->roleNames().key("tileId", -1);
    for (int row = 0; row < count(); ++row) {
        if (source->data(source->index(row, 0), role).toString() == m_selectedId)
            return row;
    }
    return std::nullopt;
}

double DockStripController::speed() const
{
    return m_velocity ? std::abs(m_velocity()) : 0.0;
}

void DockStripController::setPointerOffset(std::optional<double> offset)
{
    if (offset == m_pointerOffset)
        return;
    // pointerChanged() tells only of the pointer arriving or leaving, so a move from one offset to
    // another does not emit it.
    const bool had = m_pointerOffset.has_value();
    m_pointerOffset = offset;
    // Announced first, so a view easing widths back at the exit sees it before the widths.
    if (had != m_pointerOffset.has_value())
        emit pointerChanged();
    recompute();
}

void DockStripController::recompute()
{
    const QList<double> widths = DockMagnifyModel::continuousWidths(centers(), m_pointerOffset, selectedIndex());
    const std::optional<int> pointed = pointedIndex();
    // The two speed limits differ: at 100 moves are already parked but the pointed tile keeps its
    // label, and from 150 the label goes too.
    const int labelRow = pointed && speed() < labelSpeed ? *pointed : -1;
    m_tiles.setLook(widths, labelRow);
}

#include "moc_DockStripController.cpp"
