/*
 * Turns one fetch of the update manifest into at most one alert. checkForUpdates() starts check(),
 * which decodes the reply, compares versions and hands over to offer(), reportUpToDate() or
 * reportFailure(). The members are set in the constructor and only read afterwards, so overlapping
 * checks do not disturb each other, though each may raise its own alert.
 */
#include "modals/UpdateChecker.h"

#include "BuildConfig.h"
#include "modals/ModalPresenter.h"
#include "modals/ReleaseVersion.h"
#include "platform/net/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing key and a value of another type, such as a number or null, both give nullopt. An empty
// string is still a string and passes.
std::optional<QString> requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

TavroAlert plainAlert(const char* icon, const QString& title, const QString& message)
{
    TavroAlert alert;
    alert.icon = QString::fromLatin1(icon);
    alert.title = title;
    alert.message = message;
    alert.primaryLabel = QStringLiteral("OK");
    return alert;
}

} // namespace

std::optional<UpdateChecker::Manifest> UpdateChecker::Manifest::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Broken JSON leaves a null document, which fails here just like a top-level array.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    auto version = requiredString(object, "version");
    auto url = requiredString(object, "url");
    auto notes = requiredString(object, "notes");
    if (!version || !url || !notes)
        return std::nullopt;
    return Manifest { *version, *url, *notes };
}

UpdateChecker& UpdateChecker::shared()
{
    // Allocated once and not deleted, so a check still waiting for its reply can go on using the
    // members.
    static auto* checker = new UpdateChecker(QUrl(QString::fromUtf8(BuildConfig::updateServerURL)),
        HttpsLink::desktopOpener(), buildVersion());
    return *checker;
}

// The manifest path starts with a slash, so resolving it replaces a path in `serverUrl`: a server
// given with /base still yields /tavro/linux-update.json.
UpdateChecker::UpdateChecker(const QUrl& serverUrl, HttpsLink::Opener opener, QString runningVersion)
    : m_manifestUrl(serverUrl.resolved(QUrl(QString::fromLatin1(manifestPath))))
    , m_opener(std::move(opener))
    , m_runningVersion(runningVersion.isEmpty() ? QStringLiteral("0") : std::move(runningVersion))
{
}

QString UpdateChecker::buildVersion()
{
    const QString version = QString::fromUtf8(BuildConfig::appVersion);
    return version.isEmpty() ? QStringLiteral("0") : version;
}

void UpdateChecker::checkForUpdates(bool silent)
{
    // Runs on by itself; nobody waits for it.
    check(silent);
}

QCoro::Task<void> UpdateChecker::check(bool silent)
{
    std::optional<Manifest> manifest;
    try {
        QCoro::Task<HttpResponse> fetch = HttpClient::shared().get(m_manifestUrl);
        const HttpResponse response = co_await std::move(fetch);
        // Any status whose body is a manifest counts; an error page does not decode.
        manifest = Manifest::decode(response.body);
    } catch (const NetworkError&) {
    }
    // A network error and a reply that does not decode both arrive here with no manifest and are
    // treated alike.
    if (!manifest) {
        if (!silent)
            reportFailure();
        co_return;
    }
    if (ReleaseVersion::isNewer(manifest->version, m_runningVersion))
        offer(*manifest);
    else if (!silent)
        reportUpToDate();
}

void UpdateChecker::offer(const Manifest& manifest)
{
    TavroAlert alert;
    alert.icon = QStringLiteral("arrow.down.circle");
    alert.title = QStringLiteral("TAVRO ") + manifest.version + QStringLiteral(" is available");
    alert.message = manifest.notes;
    alert.primaryLabel = QStringLiteral("Download Update");
    // The action holds its own copies of the opener and the link, because the button may be
    // pressed after the manifest and this checker's coroutine are gone.
    alert.primaryAction = [opener = m_opener, url = manifest.url] { HttpsLink::open(opener, url, "UpdateChecker"); };
    alert.secondaryLabel = QStringLiteral("Later");
    ModalPresenter::alert(alert);
}

void UpdateChecker::reportUpToDate()
{
    ModalPresenter::alert(plainAlert("checkmark.circle", QStringLiteral("TAVRO is up to date"),
        QStringLiteral("You're running the latest version.")));
}

void UpdateChecker::reportFailure()
{
    ModalPresenter::alert(plainAlert("exclamationmark.triangle", QStringLiteral("Update check failed"),
        QStringLiteral("Couldn't reach the update server. Try again later.")));
}
