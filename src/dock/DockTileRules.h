#pragma once

#include "dock/DockTileInputs.h"
#include "dock/DockTileState.h"
#include "dock/DockThumb.h"
#include "dock/LibraryShelf.h"

#include <QList>
#include <QString>

#include <optional>

class DockUIState;
class LibrarySelectionModel;

// The decisions behind the dock strip: which tiles it shows in which order and with which marks,
// which one is highlighted and what names the current filter. Every value is derived from the
// inputs at the moment it is asked for; nothing is kept.
class DockTileRules
{
public:
    DockTileRules(const DockTileInputs& inputs, const LibrarySelectionModel& selection, const DockUIState& uiState);

    // The tile to highlight: none while building; the selected playlist; else the selected item.
    std::optional<QString> selectedId() const;
    // The search text without surrounding blanks, lower-cased; empty: no search.
    QString searchQuery() const;
    // The chosen shelf, except that Playlists shows the All list while a builder is open.
    LibraryShelf effectiveShelf() const;
    // The catalog loops of the effective shelf after the collection filter and the search.
    QList<Loop> dockLoops() const;
    // The strip's tiles in display order.
    QList<DockTileState> tiles() const;
    // The chosen collection, else the chosen shelf's title (not the effective shelf's).
    QString filterLabel() const;
    // A tile's picture.
    DockThumb thumbFor(const DockItem& item) const;

private:
    bool isPlainAll() const;
    bool matches(const Loop& loop, const QString& query) const;
    QList<Loop> shelfLoops() const;
    QList<DockTileState> videoTiles(const std::optional<QSet<QString>>& checkedIds) const;
    bool videoIsOn(const UserVideo& video) const;
    // The ids of the builder's items while one is open.
    std::optional<QSet<QString>> checkedIds() const;

    const DockTileInputs& m_inputs;
    const LibrarySelectionModel& m_selection;
    const DockUIState& m_uiState;
};
