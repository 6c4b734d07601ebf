#pragma once

#include "modals/HttpsLink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class UserDefaults;

// Shows the notices the web site lists, each as an alert, until the user presses one of its
// buttons; the ids pressed are kept in the user's defaults. A notice's link opens in the browser.
// Main thread only.
class NoticeChecker
{
public:
    struct Notice
    {
        QString id;
        QString title;
        QString body;
        std::optional<QString> url;
        std::optional<QString> urlLabel;
    };

    // The notices in showing order; nullopt when the file does not decode as a whole.
    static std::optional<QList<Notice>> decode(const QByteArray& json);

    static constexpr const char* noticesPath = "/tavro/notices.json";
    static constexpr const char* seenKey = "tavro.seenNoticeIds";

    // The one checker, on the build's web site and the standard defaults.
    static NoticeChecker& shared();

    // `serverUrl` is the root the notices path is appended to.
    NoticeChecker(const QUrl& serverUrl, HttpsLink::Opener opener, UserDefaults& defaults);

    // Starts one check and returns at once.
    void check();
    // The check itself, ending when its alerts are queued (or when it ends without any).
    QCoro::Task<void> run();

private:
    void show(const Notice& notice);
    static void markSeen(UserDefaults& defaults, const QString& id);

    QUrl m_noticesUrl;
    HttpsLink::Opener m_opener;
    UserDefaults& m_defaults;
};
