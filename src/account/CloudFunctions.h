#pragma once

#include "account/CloudFunctionError.h"
#include "platform/net/HttpClient.h"
#include "account/CrashReport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class AttestationClient;

// The application's cloud functions: one authenticated JSON POST per call, with typed requests
// and replies, plus the current-wallpaper update of the user's document. Main thread. Every call
// but submitCrash needs a signed-in user; the identity token's errors (AuthError, NetworkError)
// reach the caller unchanged and nothing is sent.
class CloudFunctions
{
public:
    CloudFunctions() = delete;

    // A request field JSON cannot hold (a number that is not finite); nothing is sent.
    class EncodingError : public Error
    {
    public:
        using Error::Error;
    };

    // The server form of one saved adjusted version of a catalog loop.
    struct LoopEditWire
    {
        QString id;
        QString sourceLoopId;
        QString kind;
        std::optional<double> speed;
        std::optional<QString> lookId;
        std::optional<double> strength;
        std::optional<double> hue;
        std::optional<double> temperature;
        QString name;
        double createdAt = 0; // milliseconds since 1970

        // Throws CloudFunctionError::decodingError naming the member that breaks the rules.
        static LoopEditWire fromJson(const QJsonValue& value);
    };

    // Where the calls go and what they go with; replaceable so tests can use a stub server,
    // their own account service and a short deadline.
    struct Context
    {
        QString functionsBaseURL; // ends in "/"
        QString documentBaseURL; // ends in "/"
        QString projectId;
        HttpClient* http = nullptr;
        AttestationClient* attestation = nullptr;
        std::function<QCoro::Task<QString>()> idToken;
        std::function<QString()> uid; // empty while nobody is signed in
        std::function<QString()> email; // empty when the account has none
        HttpRequestOptions requestOptions;

        // The build's endpoints, the shared HTTP client and the application's account service.
        static Context fromBuild();
    };
    // nullopt: back to the build's context.
    static void setContext(std::optional<Context> context);
    static const Context& context();

    // The link from which the loop's file in that variant (none: the default file) downloads.
    static QCoro::Task<QUrl> downloadToken(QString loopId, std::optional<QString> variant);
    static QCoro::Task<void> saveLoopEdit(QString editId, QString sourceLoopId, double speed, QString lookId,
                                          double strength, QString name);
    static QCoro::Task<QList<LoopEditWire>> listLoopEdits();
    static QCoro::Task<void> deleteLoopEdit(QString editId);
    static QCoro::Task<void> registerMailchimp();
    static QCoro::Task<void> sendFeedback(QString message);
    // Goes without the identity token. Never throws: true only for a 2xx reply; only a failed
    // transfer is logged.
    static QCoro::Task<bool> submitCrash(CrashReport report);

    // Both return at once and do their work on a later turn of the event loop; failures are
    // only logged.
    static void recordLoopPlay(QString loopId);
    static void syncCurrentWallpaper(QString loopId, QString loopTitle);

    // The six fields that a wallpaper sync writes, in the order of its update mask.
    static const QStringList& wallpaperFields();
    // The user's document with the update mask; the account id percent-encoded as one path
    // segment. Invalid for an id that cannot be one ("", ".", "..").
    static QUrl userDocumentURL(const Context& context, const QString& uid);

private:
    // The one authenticated POST: the reply object of a 2xx reply.
    static QCoro::Task<QJsonObject> post(QString function, std::optional<QJsonObject> body);
    static QCoro::Task<void> postForAck(QString function, std::optional<QJsonObject> body);
    static QCoro::Task<void> recordLoopPlayNow(QString loopId);
    static QCoro::Task<void> syncCurrentWallpaperNow(QString loopId, QString loopTitle);
};
