#pragma once

#include "dock/DockTileInputs.h"
#include "dock/DockTileView.h"
#include "dock/LibraryShelf.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DockUIState;
class LibrarySelectionModel;
class UserVideoLibrary;

// The strip's tiles as a list model, and what a tap on one does. The tiles are recomputed once per
// turn of the event loop after any input changed (the dock's selection and state, or the services
// through inputsChanged()); the model then inserts, removes and moves rows and reports only the
// rows whose look changed. A tap selects, toggles a member of the playlist being built, opens the
// Playlists shelf or a new builder, or imports a video and plays it. Main thread only.
class DockTileList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller makes the tile list")
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY selectedIdChanged FINAL)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged FINAL)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY filterLabelChanged FINAL)
    Q_PROPERTY(int effectiveShelf READ effectiveShelfKind NOTIFY effectiveShelfChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // True while the rows change because of a tap that animates the selection (0.18 s, ease-out).
    Q_PROPERTY(bool animatesChange READ animatesChange NOTIFY animatesChangeChanged FINAL)

public:
    enum Role {
        TileIdRole = Qt::UserRole + 1,
        TitleRole,
        ItemKindRole,
        OnRole,
        // null outside building, else true or false.
        CheckedRole,
        IsSelectedRole,
        ThumbKindRole,
        ThumbUrlRole,
        ThumbUrlsRole,
        ThumbSymbolRole,
        CaptionRole,
        ChipAlwaysShownRole,
    };
    Q_ENUM(Role)

    static constexpr int selectionAnimationMs = 180;

    struct Dependencies
    {
        // The dock's shared state and selection; they must outlive the list.
        DockUIState* uiState = nullptr;
        LibrarySelectionModel* selection = nullptr;
        // Everything else the tiles are made of, read at each computation.
        std::function<DockTileInputs()> inputs;
        // Where "Add Your Own" imports to; without one the tile does nothing.
        UserVideoLibrary* userVideoLibrary = nullptr;
        // Plays a freshly imported video on every connected display.
        std::function<void(const QUrl& fileURL)> playCustomWallpaper;
    };

    explicit DockTileList(Dependencies dependencies, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DockTileView>& tiles() const { return m_tiles; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    QString selectedIdText() const { return m_selectedId.value_or(QString()); }
    const QString& searchQuery() const { return m_searchQuery; }
    const QString& filterLabel() const { return m_filterLabel; }
    LibraryShelf effectiveShelf() const { return m_effectiveShelf; }
    int effectiveShelfKind() const { return int(m_effectiveShelf.kind); }
    const QList<Loop>& dockLoops() const { return m_dockLoops; }
    int count() const { return int(m_tiles.size()); }
    bool animatesChange() const { return m_animatesChange; }

    // The tap on the tile of that item, or of the row.
    void handleTap(const DockItem& item);
    Q_INVOKABLE void handleTap(int row);

    // Some service the tiles are made of changed: the tiles are recomputed on the next turn.
    void inputsChanged();
    // Recomputes now, for callers that need the tiles at once.
    void recompute();
    // Whether a recompute waits for the next turn.
    bool recomputePending() const { return m_recomputeQueued; }

signals:
    void selectedIdChanged();
    void searchQueryChanged();
    void filterLabelChanged();
    void effectiveShelfChanged();
    void countChanged();
    void animatesChangeChanged();

private:
    void scheduleRecompute();
    void applyTiles(const QList<DockTileView>& tiles);
    void toggleBuilderMember(const DockItem& item);
    void select(const DockItem& item);
    void importVideo();
    void setAnimatesChange(bool animates);

    Dependencies m_deps;
    QList<DockTileView> m_tiles;
    std::optional<QString> m_selectedId;
    QString m_searchQuery;
    QString m_filterLabel;
    LibraryShelf m_effectiveShelf;
    QList<Loop> m_dockLoops;
    bool m_recomputeQueued = false;
    bool m_animatesChange = false;
};
