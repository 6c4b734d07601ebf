#pragma once

#include "dock/DockUIState.h"
#include "dock/PlaylistBuilderState.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistLibrary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The builder card's bindings over the dock's builder state: each control reads the state and
// writes it at once (a write is dropped while no builder is open); nothing reaches the library
// before save(). Saving stores the playlist under its id (a new upper-case UUID for a new one),
// gives the keyboard back, ends the mode and selects the saved playlist. Main thread only.
class PlaylistBuilderModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DockUIState* uiState READ uiState WRITE setUiState NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaylistLibrary* library READ library WRITE setLibrary NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed FINAL)
    Q_PROPERTY(QString heading READ heading NOTIFY changed FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed FINAL)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed FINAL)
    // The slider's position over PlaylistRotator::frequencyStops.
    Q_PROPERTY(double frequencyIndex READ frequencyIndex WRITE setFrequencyIndex NOTIFY changed FINAL)
    Q_PROPERTY(QString intervalLabel READ intervalLabel NOTIFY changed FINAL)
    Q_PROPERTY(bool shuffle READ shuffle WRITE setShuffle NOTIFY changed FINAL)
    Q_PROPERTY(bool crossfade READ crossfade WRITE setCrossfade NOTIFY changed FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed FINAL)

public:
    // The position shown for an interval that is none of the stops (and while no builder is open).
    static constexpr int offStopIndex = 1;

    explicit PlaylistBuilderModel(QObject* parent = nullptr);

    DockUIState* uiState() const { return m_uiState; }
    void setUiState(DockUIState* state);
    PlaylistLibrary* library() const { return m_library; }
    void setLibrary(PlaylistLibrary* library);

    bool isOpen() const { return m_uiState && m_uiState->builder(); }
    QString heading() const;
    QString name() const;
    void setName(const QString& name);
    QString countLine() const;
    double frequencyIndex() const;
    void setFrequencyIndex(double index);
    QString intervalLabel() const;
    bool shuffle() const;
    void setShuffle(bool shuffle);
    bool crossfade() const;
    void setCrossfade(bool crossfade);
    bool canSave() const { return isOpen() && canSave(*m_uiState->builder()); }

    // "Save playlist".
    Q_INVOKABLE void save();
    // "Cancel": the keyboard goes back, the builder state is dropped, the library stays as it was.
    Q_INVOKABLE void cancel();

    // The rules, over plain values.
    static int frequencyIndex(qint64 minutes);
    // The stop at the nearest position, halves away from zero, kept inside the slider's range.
    static qint64 frequencyAt(double index);
    // Members, and a name that is not blank once trimmed.
    static bool canSave(const PlaylistBuilderState& state);
    // The playlist the state stands for under `id`, its name trimmed.
    static Playlist playlist(const PlaylistBuilderState& state, const QString& id);

signals:
    void inputsChanged();
    void changed();
    // The card's text field wants the keyboard, or is done with it.
    void keyboardActive(bool active);

private:
    template <typename Change>
    void update(Change change);

    QPointer<DockUIState> m_uiState;
    QPointer<PlaylistLibrary> m_library;
};
