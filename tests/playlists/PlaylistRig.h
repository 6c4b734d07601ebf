#pragma once

#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistItemPlayer.h"
#include "playlists/PlaylistLibrary.h"
#include "support/EngineFixture.h"
#include "support/FakeRotationTimers.h"

#include <QCoroSignal>
#include <QObject>
#include <QSet>

// The rotation's play path: records every attempt, fails the refIds in `failing`, and holds the
// refIds in `held` until release() (as a slow download would); a held item asks stillValid when it
// is released. A successful play puts a real file on the engine.
class FakePlaylistPlayer : public QObject, public PlaylistItemPlayer
{
    Q_OBJECT
public:
    QStringList attempts;
    QStringList played;
    QList<bool> crossfades;
    QSet<QString> failing;
    QSet<QString> held;
    int freezeClears = 0;
    WallpaperEngine* engine = nullptr;
    QUrl file;

    QCoro::Task<bool> playPlaylistItem(PlaylistItem item, bool crossfade, std::function<bool()> stillValid) override
    {
        attempts.append(item.refId);
        if (held.contains(item.refId)) {
            co_await qCoro(this, &FakePlaylistPlayer::released);
        }
        if (failing.contains(item.refId) || !stillValid())
            co_return false;
        played.append(item.refId);
        crossfades.append(crossfade);
        if (engine)
            engine->playOnAllTransient(file, item.refId, crossfade);
        co_return true;
    }

    void clearFreezeForExplicitPlayback() override
    {
        ++freezeClears;
        if (engine)
            engine->clearFreezeForExplicitPlayback();
    }

    void release() { emit released(); }

signals:
    void released();
};
