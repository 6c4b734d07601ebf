#pragma once

#include "cards/KeyedListModel.h"
#include "catalog/Loop.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One display's row of the displays popover: whether it shows the loop, and its freeze button
// (present while the display has a player or a still).
struct DisplaysPopoverRow
{
    quint32 displayId = 0;
    QString name;
    bool isOn = false;
    bool showsFreeze = false;
    bool frozen = false;

    quint32 key() const { return displayId; }
    bool operator==(const DisplaysPopoverRow&) const = default;
};

// The displays popover of a loop card: one row per connected display, in the engine's order, and
// the all-displays row's state; its clicks set or remove the loop on every display or on one and
// freeze or unfreeze a display. It follows the engine as it publishes and never closes itself.
// Main thread only.
class DisplaysPopoverModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WallpaperEngine* engine READ engine WRITE setEngine NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaybackCoordinator* coordinator READ coordinator WRITE setCoordinator NOTIFY inputsChanged FINAL)
    // A Loop value.
    Q_PROPERTY(QVariant loop READ loopValue WRITE setLoopValue NOTIFY inputsChanged FINAL)
    // Every connected display shows the loop.
    Q_PROPERTY(bool allOn READ allOn NOTIFY allOnChanged FINAL)

public:
    enum Role {
        DisplayIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        IsOnRole,
        ShowsFreezeRole,
        FrozenRole,
        FreezeSymbolRole,
        FreezeColorRole,
        FreezeTooltipRole,
    };
    Q_ENUM(Role)

    explicit DisplaysPopoverModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const QList<DisplaysPopoverRow>& rows() const { return m_rows; }
    QHash<int, QByteArray> roleNames() const override;

    WallpaperEngine* engine() const { return m_engine; }
    void setEngine(WallpaperEngine* engine);
    PlaybackCoordinator* coordinator() const { return m_coordinator; }
    void setCoordinator(PlaybackCoordinator* coordinator);
    const Loop& loop() const { return m_loop; }
    void setLoop(const Loop& loop);
    QVariant loopValue() const { return QVariant::fromValue(m_loop); }
    void setLoopValue(const QVariant& value);
    bool allOn() const { return m_allOn; }

    // The all-displays row: removes the loop from every display that shows it when all do, else
    // sets it on every display.
    Q_INVOKABLE void pressAll();
    // A display's row: stops that display when it shows the loop, else sets the loop there alone.
    Q_INVOKABLE void pressDisplay(int row);
    // A display's freeze button: unfreezes a frozen display, else freezes it as the user's choice.
    Q_INVOKABLE void pressFreeze(int row);

signals:
    void inputsChanged();
    void allOnChanged();

private:
    void refresh();

    QList<DisplaysPopoverRow> m_rows;
    QPointer<WallpaperEngine> m_engine;
    QPointer<PlaybackCoordinator> m_coordinator;
    Loop m_loop;
    bool m_allOn = false;
};
