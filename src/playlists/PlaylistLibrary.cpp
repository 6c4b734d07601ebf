#include "playlists/PlaylistLibrary.h"

#include "engine/WallpaperEngine.h"

PlaylistLibrary& PlaylistLibrary::shared()
{
    static PlaylistLibrary library;
    return library;
}

PlaylistLibrary::PlaylistLibrary(QObject* parent)
    : QObject(parent)
{
}

PlaylistLibrary::~PlaylistLibrary() = default;

void PlaylistLibrary::observe(WallpaperEngine& engine)
{
    m_engine = &engine;
}

void PlaylistLibrary::start()
{
}

void PlaylistLibrary::stop()
{
}
