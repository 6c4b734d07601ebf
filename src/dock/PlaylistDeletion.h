#pragma once

#include "dock/DockUIState.h"
#include "modals/TavroAlert.h"
#include "playlists/PlaylistLibrary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The playlist card's delete: a confirmation alert whose "Delete" removes the playlist (the
// library stops it first when it rotates). The alert may wait behind another and the dock stays
// usable meanwhile, so the confirmed delete closes the playlist's card only while it is still
// the one open: a builder or another card opened since stays. Main thread only.
class PlaylistDeletion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DockUIState* uiState READ uiState WRITE setUiState NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistLibrary* library READ library WRITE setLibrary NOTIFY inputsChanged FINAL)

public:
    using Presenter = std::function<void(const TavroAlert&)>;

    explicit PlaylistDeletion(QObject* parent = nullptr);

    DockUIState* uiState() const { return m_uiState; }
    void setUiState(DockUIState* state) { m_uiState = state; emit inputsChanged(); }
    PlaylistLibrary* library() const { return m_library; }
    void setLibrary(PlaylistLibrary* library) { m_library = library; emit inputsChanged(); }
    // ModalPresenter::alert unless set.
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    // Asks whether to delete the playlist; `message` is the card's, made as it asks.
    Q_INVOKABLE void confirm(const QString& playlistId, const QString& message);

    static TavroAlert alert(const QString& playlistId, const QString& message, QPointer<PlaylistLibrary> library,
                            QPointer<DockUIState> uiState);

signals:
    void inputsChanged();

private:
    QPointer<DockUIState> m_uiState;
    QPointer<PlaylistLibrary> m_library;
    Presenter m_presenter;
};
