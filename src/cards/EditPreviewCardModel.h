#pragma once

#include "cards/ActionButtonLook.h"
#include "cards/CardConfirmation.h"
#include "cards/CardHost.h"
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditState.h"
#include "editor/EditStillStore.h"
#include "editor/LoopEdit.h"
#include "editor/LoopEditLibrary.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class EditStore;

// What the card of one saved version shows and does: its still (the version's own, else its
// source loop's hero still, else none), the pill naming the displays that show it, how far its
// render has come, the main button that plays the finished version on every display, and the trash
// button that deletes the version once the user confirms. Everything is read afresh whenever the
// version library, the catalog, the still store, the versions shown or the displays announce a
// change. Main thread only.
class EditPreviewCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoopEditLibrary* editLibrary READ editLibrary WRITE setEditLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(LoopCatalog* catalog READ catalog WRITE setCatalog NOTIFY inputsChanged FINAL)
    Q_PROPERTY(EditStillStore* stills READ stills WRITE setStills NOTIFY inputsChanged FINAL)
    Q_PROPERTY(EditPlaybackState* editPlayback READ editPlayback WRITE setEditPlayback NOTIFY inputsChanged FINAL)
    // Names the connected displays for the pill.
    Q_PROPERTY(WallpaperEngine* engine READ engine WRITE setEngine NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaybackCoordinator* coordinator READ coordinator WRITE setCoordinator NOTIFY inputsChanged FINAL)
    Q_PROPERTY(CardHost* host READ host WRITE setHost NOTIFY inputsChanged FINAL)
    // A LoopEdit value; the chooser hands it over.
    Q_PROPERTY(QVariant edit READ editValue WRITE setEditValue NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged FINAL)
    // "pending", "rendering", "ready", "failed" or "needsSource".
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY stateChanged FINAL)
    // "still" (the version's own), "hero" (its source loop's) or "none".
    Q_PROPERTY(QString mediaKind READ mediaKind NOTIFY stateChanged FINAL)
    // Empty for "none" and for a hero still whose address does not parse.
    Q_PROPERTY(QUrl mediaUrl READ mediaUrl NOTIFY stateChanged FINAL)
    // "On Left", "On Left +1"; empty while no connected display shows the version.
    Q_PROPERTY(QString pillText READ pillText NOTIFY stateChanged FINAL)
    Q_PROPERTY(ActionButtonLook trashLook READ trashLook CONSTANT FINAL)

public:
    // What a confirmed delete works on, taken when the question is put: the delete still runs
    // after the card is gone.
    struct Deletion
    {
        QString editId;
        QPointer<LoopEditLibrary> library;
        QPointer<EditPlaybackState> playback;
        QPointer<PlaybackCoordinator> coordinator;
        QPointer<CardHost> host;
    };

    explicit EditPreviewCardModel(QObject* parent = nullptr);

    LoopEditLibrary* editLibrary() const { return m_editLibrary; }
    void setEditLibrary(LoopEditLibrary* library);
    LoopCatalog* catalog() const { return m_catalog; }
    void setCatalog(LoopCatalog* catalog);
    EditStillStore* stills() const { return m_stills; }
    void setStills(EditStillStore* stills);
    EditPlaybackState* editPlayback() const { return m_editPlayback; }
    void setEditPlayback(EditPlaybackState* state);
    WallpaperEngine* engine() const { return m_engine; }
    void setEngine(WallpaperEngine* engine);
    PlaybackCoordinator* coordinator() const { return m_coordinator; }
    void setCoordinator(PlaybackCoordinator* coordinator);
    CardHost* host() const { return m_host; }
    void setHost(CardHost* host);
    // Where the finished versions' files are kept; the application's store unless set.
    void setEditStore(EditStore* store) { m_editStore = store; }

    const LoopEdit& edit() const { return m_edit; }
    void setEdit(const LoopEdit& edit);
    QVariant editValue() const { return QVariant::fromValue(m_edit); }
    void setEditValue(const QVariant& value);

    QString title() const { return m_edit.name; }
    // A version without an entry counts as pending.
    EditState state() const;
    QString stateName() const;
    bool ready() const { return state().state == EditState::ready; }
    QString primaryLabel() const { return label(state()); }
    QString mediaKind() const;
    QUrl mediaUrl() const;
    QString pillText() const;
    static ActionButtonLook trashLook() { return ActionButtonLook::trash(QStringLiteral("Delete this version")); }

    // The main button, with whether it was drawn ready: plays the stored file on every display;
    // a file that cannot be had is only logged.
    Q_INVOKABLE void pressPrimary(bool readyAsDrawn);
    // The trash button: asks the host to confirm, the delete of this version on "Delete".
    Q_INVOKABLE void confirmDelete();
    // Stops, deletes and lets go of the selection, for the version as the card holds it now.
    Q_INVOKABLE void deleteEdit();

    // The rules, over plain values.
    // The main button's text for a state: "Preparing…", "Rendering 13%", "Render failed",
    // "Set as wallpaper".
    static QString label(const EditState& state);
    static CardConfirmation confirmation(const LoopEdit& edit, std::function<void()> confirm);
    // Stops every display showing the version ("removed"; the displays read once), deletes the
    // version, then tells the host the version went.
    static void deleteEdit(const Deletion& deletion);

signals:
    void inputsChanged();
    void stateChanged();

private:
    // What the card draws: a render reports every frame, the card changes with its percentage.
    struct Drawn
    {
        QString stateName;
        QString label;
        QString mediaKind;
        QUrl mediaUrl;
        QString pillText;

        bool operator==(const Drawn&) const = default;
    };

    template <typename Source, typename Signal>
    void watch(QPointer<Source>& slot, Source* value, Signal change);
    // Announces a change only when what the card draws changed.
    void refresh();
    Drawn drawn() const;
    Deletion deletion() const;

    QPointer<LoopEditLibrary> m_editLibrary;
    QPointer<LoopCatalog> m_catalog;
    QPointer<EditStillStore> m_stills;
    QPointer<EditPlaybackState> m_editPlayback;
    QPointer<WallpaperEngine> m_engine;
    QPointer<PlaybackCoordinator> m_coordinator;
    QPointer<CardHost> m_host;
    EditStore* m_editStore = nullptr;
    LoopEdit m_edit;
    Drawn m_drawn;
};
