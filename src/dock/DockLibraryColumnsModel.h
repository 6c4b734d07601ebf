#pragma once

#include "catalog/LoopCatalog.h"
#include "dock/LibraryShelf.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LibrarySelectionModel;

// What the browse card's two columns show and do: the fixed Library rows (shelves), the
// Collections rows (the catalog's seasons), which row is active and what a click on a row
// writes into the shared selection. picked() follows every row action once. Main thread only.
class DockLibraryColumnsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* selection READ selectionObject WRITE setSelectionObject NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QObject* catalog READ catalogObject WRITE setCatalogObject NOTIFY catalogChanged FINAL)
    // Each {label, shelf}: the shelf as a LibraryShelf::Kind value.
    Q_PROPERTY(QVariantList shelves READ shelves CONSTANT FINAL)
    Q_PROPERTY(QStringList collections READ collections NOTIFY collectionsChanged FINAL)
    // Changes whenever a row's active state may have changed.
    Q_PROPERTY(int activeRevision READ activeRevision NOTIFY activeRowsChanged FINAL)

public:
    struct ShelfRow
    {
        const char* label;
        LibraryShelf::Kind shelf;
    };
    static const QList<ShelfRow>& shelfRows();

    // The seasons listed as collections: those with at least one loop that is not free, ordered
    // by the smallest sortOrder of all their loops, then by name in plain code-point order.
    static QStringList collectionsOf(const QList<LoopCatalog::SeasonGroup>& loopsBySeason);

    explicit DockLibraryColumnsModel(QObject* parent = nullptr);

    LibrarySelectionModel* selection() const { return m_selection; }
    void setSelection(LibrarySelectionModel* selection);
    LoopCatalog* catalog() const { return m_catalog; }
    void setCatalog(LoopCatalog* catalog);

    QVariantList shelves() const;
    QStringList collections() const;
    int activeRevision() const { return m_activeRevision; }

    Q_INVOKABLE bool isShelfActive(int shelfKind) const;
    Q_INVOKABLE bool isCollectionActive(const QString& season) const;
    // A click on a Library row: that shelf, no collection.
    Q_INVOKABLE void pickShelf(int shelfKind);
    // A click on a Collections row: the All shelf limited to that season, or unlimited when it
    // already was.
    Q_INVOKABLE void pickCollection(const QString& season);

    QObject* selectionObject() const;
    void setSelectionObject(QObject* selection);
    QObject* catalogObject() const { return m_catalog; }
    void setCatalogObject(QObject* catalog);

signals:
    void selectionChanged();
    void catalogChanged();
    void collectionsChanged();
    void activeRowsChanged();
    // After every row action.
    void picked();

private:
    void bumpActive();

    QPointer<LibrarySelectionModel> m_selection;
    QPointer<LoopCatalog> m_catalog;
    int m_activeRevision = 0;
};
