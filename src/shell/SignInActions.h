#pragma once

#include <QString>

#include <optional>

// What the application does as the sign-in state changes; SignInFollower decides when.
class SignInActions
{
public:
    virtual ~SignInActions() = default;

    virtual void setAnalyticsUserId(const std::optional<QString>& uid) = 0;
    virtual void updateAnalyticsUserProperties() = 0;
    // Brings back the stored wallpapers of displays without a player.
    virtual void restoreLastLoop() = 0;
    virtual void startEditLibrary(const QString& uid) = 0;
    virtual void stopEditLibrary() = 0;
    // Resumes a stored active playlist.
    virtual void startPlaylists() = 0;
    virtual void stopPlaylists() = 0;
    virtual void dismissLogin() = 0;
    virtual void presentLogin() = 0;
    virtual void showDock() = 0;
    virtual void hideDock() = 0;
    virtual bool hasSeenOnboarding() const = 0;
    virtual void showOnboarding() = 0;
    // Ends every play session with the reason and stops every display.
    virtual void stopAllPlayback(const QString& reason) = 0;
    virtual void closeSettings() = 0;
};
