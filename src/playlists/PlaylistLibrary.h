#pragma once

#include <QObject>

class WallpaperEngine;

// The user's playlists and the rotation of the active one across the displays. One instance per
// process, reached as shared(). Main thread only.
class PlaylistLibrary : public QObject
{
    Q_OBJECT

public:
    static PlaylistLibrary& shared();

    explicit PlaylistLibrary(QObject* parent = nullptr);
    ~PlaylistLibrary() override;

    // Follows what the engine renders, so a rotation step missed while nothing renders is made up.
    void observe(WallpaperEngine& engine);
    // Resumes a stored active playlist.
    void start();
    // Ends the rotation and forgets the active playlist.
    void stop();

    WallpaperEngine* engine() const { return m_engine; }

private:
    WallpaperEngine* m_engine = nullptr;
};
