#pragma once

#include "platform/net/HttpClient.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class UserDefaults;

// The signed-in user's daily play time in their document of the document database: a map from
// local calendar day ("playSecondsByDay") to the seconds of wallpaper play, and the server time
// of the last addition ("lastPlayingAt"). Write-only and fire-and-forget: each increment is a
// task of its own that nobody waits for; failures are only logged and nothing is retried. About
// once a day per user, days older than 35 days are deleted first. Main thread.
class PlaytimeStore
{
public:
    PlaytimeStore() = delete;

    // Where the increments go and what they go with; replaceable for tests and benchmarks.
    struct Context
    {
        QString documentBaseURL; // ends in "/"
        QString projectId;
        HttpClient* http = nullptr;
        std::function<QString()> uid; // empty while nobody is signed in
        std::function<QCoro::Task<QString>()> idToken;
        UserDefaults* defaults = nullptr; // the prune markers
        std::function<QDateTime()> now; // local time
        HttpRequestOptions requestOptions; // 60 s per request

        // The build's document database, the shared HTTP client, the application's account
        // service, the standard user defaults and the system clock.
        static Context fromBuild();
    };
    // nullopt: back to the build's context.
    static void setContext(std::optional<Context> context);
    static const Context& context();

    static inline const QString pruneMarkerKeyPrefix = QStringLiteral("tavro.playtime.lastPruneDay.");
    static constexpr int keptDays = 35;

    // Starts one task that adds the seconds to today's entry, and returns at once.
    static void incrementPlaySeconds(qint64 seconds);
    // That task, for callers that wait for it. Never throws.
    static QCoro::Task<> increment(qint64 seconds);

    // The day key of a moment: its Gregorian date in its own time zone as "yyyy-MM-dd" in ASCII
    // digits, whatever the locale.
    static QString localDayKey(const QDateTime& moment);

private:
    static QCoro::Task<> pruneStaleDaysIfNeeded(Context context, QString uid, QString token, QString today);
};
