#pragma once

#include "catalog/Loop.h"
#include "playback/PlayPaths.h"
#include "playback/PlayRequestGenerations.h"
#include "playback/PlaySource.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class CacheManager;
class ScreenSource;
class UserDefaults;
class WallpaperEngine;
struct UserVideo;

// Turns a catalog loop chosen in the interface into a playing wallpaper: picks the variant for the
// connected displays, has the download cache fetch it when its copy does not serve, and hands the
// cached file to the application's play paths. While a request works its loop is in workingLoopIds;
// a failed request leaves its error's message in errorMessage, with the loop it belongs to, until
// the next request starts.
// Requests for different loops run side by side; the user's latest request for a display wins
// (the play paths' request generations), and two requests for one loop share one download and
// both play. It also stops every display that shows a loop or an own video. Main thread only.
class PlaybackCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock makes the one coordinator")
    Q_PROPERTY(QStringList workingLoopIds READ workingLoopIdList NOTIFY workingLoopIdsChanged FINAL)
    // Empty while there is no error to show.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged FINAL)

public:
    using PlaySource = ::PlaySource;

    struct Dependencies
    {
        // The download cache; the shared one when null.
        CacheManager* cache = nullptr;
        // The connected displays the variant is chosen for, and where the 30 fps cap switch is
        // kept; the application's own when null.
        ScreenSource* screens = nullptr;
        UserDefaults* defaults = nullptr;
        // The application's play paths; none (nothing plays or stops) when absent or null.
        std::function<PlayPaths*()> paths;
        // The catalog title of a loop, for the failure of a loop no request here named; the loop
        // id when absent or empty.
        std::function<QString(const QString& loopId)> loopTitle;
    };

    // The application's cache, displays and settings, without play paths.
    explicit PlaybackCoordinator(QObject* parent = nullptr);
    explicit PlaybackCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaybackCoordinator() override;

    const QSet<QString>& workingLoopIds() const { return m_workingLoopIds; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The error's message when it belongs to the loop: a card shows only its own loop's failure.
    // A loop whose cached file the engine could not play shows that until it is requested again.
    std::optional<QString> errorMessage(const QString& loopId) const;

    // The loop on every connected display, or on one.
    void setOnAll(const Loop& loop, PlaySource source);
    void set(const Loop& loop, quint32 displayID, PlaySource source);
    // Stops every connected display whose player shows the catalog loop.
    void removeFromAll(const QString& loopId, WallpaperEngine& engine);
    // Stops every connected display whose stored choice is the video, unless it plays a catalog loop.
    void removeCustomFromAll(const UserVideo& video, WallpaperEngine& engine);
    // The application's play paths, which stop one display; null without them.
    PlayPaths* playPaths() const { return paths(); }

signals:
    void workingLoopIdsChanged();
    void errorMessageChanged();

private:
    static constexpr const char* logType = "PlaybackCoordinator";

    // Plays the fetched file on the displays of the request that no later request claimed.
    using PlayStep = std::function<void(PlayPaths& paths, const QUrl& file, const QList<quint32>& unclaimed)>;

    void run(const Loop& loop, const QList<quint32>& targets, PlayStep play);
    // `noted` is empty when no play paths could note the targets' generations at the start.
    QCoro::Task<> fetchAndPlay(Loop loop, QList<quint32> targets, PlayRequestGenerations::Noted noted, PlayStep play);
    PlayPaths* paths() const;
    // Hears of the engine's loops that could not play, once the play paths have an engine.
    void followEngine();
    QString titleOf(const QString& loopId) const;
    CacheManager& cache() const;
    void setErrorMessage(const QString& loopId, const std::optional<QString>& message);
    void setWorking(const QString& loopId, bool working);
    QStringList workingLoopIdList() const;
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    Dependencies m_deps;
    QSet<QString> m_workingLoopIds;
    std::optional<QString> m_errorMessage;
    QString m_errorLoopId;
    QPointer<WallpaperEngine> m_followedEngine;
    // The titles of the loops requested here.
    QHash<QString, QString> m_titles;
};
