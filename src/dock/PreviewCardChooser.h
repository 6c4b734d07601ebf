#pragma once

#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "dock/PreviewCardChoice.h"
#include "editor/LoopEditLibrary.h"
#include "playlists/PlaylistLibrary.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AdjustSession;
Q_MOC_INCLUDE("editor/AdjustSession.h")

// The preview panel's choice of card (PreviewCardChoice), made afresh whenever the dock's state,
// the selection or one of the four libraries announces a change. Only the loop card receives the
// running quick adjust. Main thread only.
class PreviewCardChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DockUIState* uiState READ uiState WRITE setUiState NOTIFY inputsChanged FINAL)
    Q_PROPERTY(LibrarySelectionModel* selection READ selection WRITE setSelection NOTIFY inputsChanged FINAL)
    Q_PROPERTY(LoopCatalog* catalog READ catalog WRITE setCatalog NOTIFY inputsChanged FINAL)
    Q_PROPERTY(UserVideoLibrary* userVideoLibrary READ userVideoLibrary WRITE setUserVideoLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(LoopEditLibrary* editLibrary READ editLibrary WRITE setEditLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistLibrary* playlistLibrary READ playlistLibrary WRITE setPlaylistLibrary NOTIFY inputsChanged FINAL)
    // "none", "builder", "playlist", "loop", "userVideo" or "edit".
    Q_PROPERTY(QString card READ cardName NOTIFY choiceChanged FINAL)
    // The loop of the loop card, a Loop value.
    Q_PROPERTY(QVariant loop READ loopValue NOTIFY choiceChanged FINAL)
    // The video of the imported-video card, a UserVideo value, and the version of the saved-version
    // card, a LoopEdit value.
    Q_PROPERTY(QVariant video READ videoValue NOTIFY choiceChanged FINAL)
    Q_PROPERTY(QVariant edit READ editValue NOTIFY choiceChanged FINAL)
    // The running quick adjust, for the loop card only.
    Q_PROPERTY(AdjustSession* adjust READ adjust NOTIFY choiceChanged FINAL)
    // What the cards still to come show in their frame.

public:
    explicit PreviewCardChooser(QObject* parent = nullptr);

    DockUIState* uiState() const { return m_uiState; }
    void setUiState(DockUIState* state);
    LibrarySelectionModel* selection() const { return m_selection; }
    void setSelection(LibrarySelectionModel* selection);
    LoopCatalog* catalog() const { return m_catalog; }
    void setCatalog(LoopCatalog* catalog);
    UserVideoLibrary* userVideoLibrary() const { return m_userVideoLibrary; }
    void setUserVideoLibrary(UserVideoLibrary* library);
    LoopEditLibrary* editLibrary() const { return m_editLibrary; }
    void setEditLibrary(LoopEditLibrary* library);
    PlaylistLibrary* playlistLibrary() const { return m_playlistLibrary; }
    void setPlaylistLibrary(PlaylistLibrary* library);

    const PreviewCardChoice& choice() const { return m_choice; }
    QString cardName() const;
    QVariant loopValue() const;
    QVariant videoValue() const;
    QVariant editValue() const;
    AdjustSession* adjust() const;

    // The playlist card's "Edit playlist": opens the builder on the shown playlist.
    Q_INVOKABLE void editPlaylist();
    // Clears the selected playlist, then opens the builder on a copy of `playlist` under its id.
    static void applyEdit(DockUIState& state, const Playlist& playlist);

signals:
    void inputsChanged();
    void choiceChanged();

private slots:
    void refresh();

private:
    template<typename T>
    void replaceInput(QPointer<T>& slot, T* value);
    void recompute();

    QPointer<DockUIState> m_uiState;
    QPointer<LibrarySelectionModel> m_selection;
    QPointer<LoopCatalog> m_catalog;
    QPointer<UserVideoLibrary> m_userVideoLibrary;
    QPointer<LoopEditLibrary> m_editLibrary;
    QPointer<PlaylistLibrary> m_playlistLibrary;
    PreviewCardChoice m_choice;
};
