/*
 * Downloads a JSON list of notices and raises an alert for each one whose id is not yet among the
 * stored seen ids. A check goes from the download through an all-or-nothing decode to the alerts,
 * and a network error or a body that does not decode ends it silently. Ids are stored by the
 * alerts' button actions and not when an alert is raised, so a notice the user never answered
 * comes up again at the next check.
 */
#include "modals/NoticeChecker.h"

#include "BuildConfig.h"
#include "modals/ModalPresenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Absent and null both count as absent; any other non-string fails the file.
bool readOptional(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    // A missing key reads as undefined. In that case `out` is left untouched, so the caller's
    // empty optional stays empty.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

std::optional<NoticeChecker::Notice> decodeNotice(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue body = object.value(QLatin1String("body"));
    // The three required fields must be strings; a numeric id such as 7 is rejected, not
    // converted.
    if (!id.isString() || !title.isString() || !body.isString())
        return std::nullopt;
    NoticeChecker::Notice notice { id.toString(), title.toString(), body.toString(), {}, {} };
    if (!readOptional(object, "url", notice.url) || !readOptional(object, "urlLabel", notice.urlLabel))
        return std::nullopt;
    return notice;
}

} // namespace

std::optional<QList<NoticeChecker::Notice>> NoticeChecker::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("notices"));
    if (!list.isArray())
        return std::nullopt;
    QList<Notice> notices;
    for (const QJsonValue& item : list.toArray()) {
        std::optional<Notice> notice = decodeNotice(item);
        // One bad entry discards the notices decoded before it: if the second of three lacks a
        // title, the result is nullopt, not a list of one.
        if (!notice)
            return std::nullopt;
        notices.append(std::move(*notice));
    }
    return notices;
}

NoticeChecker& NoticeChecker::shared()
{
    // Never deleted, so a check that is still suspended in run() keeps a valid `this`.
    static auto* checker = new NoticeChecker(QUrl(QString::fromUtf8(BuildConfig::webServerURL)),
        HttpsLink::desktopOpener(), UserDefaults::standard());
    return *checker;
}

// The notices path starts with a slash, so resolving it replaces any path in `serverUrl`: a root
// ending in /app/ still gives /tavro/notices.json. `defaults` is kept by reference and must
// outlive the checker and its alerts' actions.
NoticeChecker::NoticeChecker(const QUrl& serverUrl, HttpsLink::Opener opener, UserDefaults& defaults)
    : m_noticesUrl(serverUrl.resolved(QUrl(QString::fromLatin1(noticesPath))))
    , m_opener(std::move(opener))
    , m_defaults(defaults)
{
}

void NoticeChecker::check()
{
    // Runs on by itself; nobody waits for it.
    run();
}

QCoro::Task<void> NoticeChecker::run()
{
    std::optional<QList<Notice>> notices;
    try {
        QCoro::Task<HttpResponse> fetch = HttpClient::shared().get(m_noticesUrl);
        const HttpResponse response = co_await std::move(fetch);
        // Any status whose body is a notices file counts; an error page does not decode.
        notices = decode(response.body);
    } catch (const NetworkError&) {
    }
    if (!notices)
        co_return;
    // Read after the download, so ids marked while it was in flight are already counted.
    const QStringList seen = m_defaults.stringListValue(QString::fromLatin1(seenKey));
    for (const Notice& notice : std::as_const(*notices)) {
        if (!seen.contains(notice.id))
            show(notice);
    }
}

void NoticeChecker::show(const Notice& notice)
{
    TavroAlert alert;
    alert.icon = QStringLiteral("bell");
    alert.title = notice.title;
    alert.message = notice.body;
    alert.primaryLabel = notice.urlLabel.value_or(QStringLiteral("OK"));
    const QString id = notice.id;
    // The link counts only together with a label. A notice with a url but no label gets a plain OK
    // button that opens nothing.
    const std::optional<QString> link = notice.urlLabel ? notice.url : std::nullopt;
    // The actions hold what they need themselves: the card can outlive this checker.
    UserDefaults* defaults = &m_defaults;
    alert.primaryAction = [defaults, opener = m_opener, id, link] {
        markSeen(*defaults, id);
        if (link)
            HttpsLink::open(opener, *link, "NoticeChecker");
    };
    if (notice.urlLabel) {
        alert.secondaryLabel = QStringLiteral("Dismiss");
        alert.secondaryAction = [defaults, id] { markSeen(*defaults, id); };
    }
    ModalPresenter::alert(alert);
}

void NoticeChecker::markSeen(UserDefaults& defaults, const QString& id)
{
    // Read afresh: another notice may have been marked since this check began.
    QStringList seen = defaults.stringListValue(QString::fromLatin1(seenKey));
    if (seen.contains(id))
        return;
    seen.append(id);
    defaults.setStringList(QString::fromLatin1(seenKey), seen);
}
