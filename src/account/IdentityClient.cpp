/*
 * Sends account requests and token refreshes to the identity service as JSON POSTs and turns the
 * replies into plain structs. authRequest reports a status outside 200 to 299 as an error, while
 * exchangeRefreshToken returns a refusal as a value, so that its caller can tell an ended session
 * from a passing failure. Account replies are read leniently and missing members get defaults, so
 * a caller has to ask holdsSession before it applies a sign-in. The client holds only a reference
 * to the HttpClient, which must outlive it and its running requests.
 */
#include "account/IdentityClient.h"

#include "BuildConfig.h"
#include "account/AuthError.h"
#include "platform/net/HttpClient.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const HttpClient::Headers jsonHeaders { { "Content-Type", "application/json" } };

// A missing member and one of another type both give the fallback. An empty string that is present
// is returned as it is.
QString stringMember(const QJsonObject& object, const char* name, const QString& fallback = {})
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : fallback;
}

// Only a JSON true counts; the text "true" or the number 1 gives false.
bool boolMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isBool() && value.toBool();
}

std::optional<QJsonObject> parseObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The service's own error code ("EMAIL_NOT_FOUND"), else "HTTP <status>".
QString serverErrorText(int status, const QByteArray& body)
{
    // Each step that does not fit falls through to the status text. A body of
    // {"error":{"message":"EMAIL_NOT_FOUND"}} gives "EMAIL_NOT_FOUND"; an HTML page sent with
    // status 502 gives "HTTP 502".
    if (const auto reply = parseObject(body)) {
        const QJsonValue error = reply->value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QLatin1String("message"));
            if (message.isString())
                return message.toString();
        }
    }
    return QStringLiteral("HTTP %1").arg(status);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// A status listed here makes exchangeRefreshToken report the session as over. Temporary conditions
// such as 429 or 503 must stay out, or a busy service would sign users out.
bool isRefusal(int status)
{
    return status == 400 || status == 401 || status == 403;
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

AuthResult AuthResult::fromJson(const QJsonObject& reply)
{
    AuthResult result;
    result.idToken = stringMember(reply, "idToken");
    result.refreshToken = stringMember(reply, "refreshToken");
    result.localId = stringMember(reply, "localId");
    // Read without the helper so that a missing address stays absent instead of turning into an
    // empty string.
    if (reply.value(QLatin1String("email")).isString())
        result.email = reply.value(QLatin1String("email")).toString();
    // The lifetime is expected as text: an unquoted 1800 counts as missing and becomes "3600".
    result.expiresIn = stringMember(reply, "expiresIn", QStringLiteral("3600"));
    result.isNewUser = boolMember(reply, "isNewUser");
    result.needConfirmation = boolMember(reply, "needConfirmation");
    return result;
}

bool AuthResult::holdsSession() const
{
    // The id needs no separate test for emptiness, since the pattern asks for at least one
    // character.
    return !idToken.isEmpty() && !refreshToken.isEmpty() && isPlainAccountId(localId);
}

bool AuthResult::isPlainAccountId(const QString& localId)
{
    // The account id becomes a document path segment: nothing that could step out of it.
    static const QRegularExpression plainId(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,128}")));
    // The pattern is anchored, so the whole id has to fit: "abc/def" and ".." are refused, and so
    // is an id of 129 characters.
    return plainId.match(localId).hasMatch();
}

IdentityClient::Configuration IdentityClient::Configuration::fromBuild(const QString& apiKey)
{
    return {
        QString::fromUtf8(BuildConfig::identityBaseURL),
        QString::fromUtf8(BuildConfig::secureTokenBaseURL),
        apiKey,
        QString::fromUtf8(BuildConfig::googleProviderId),
        QString::fromUtf8(BuildConfig::googleRequestUri),
    };
}

IdentityClient::IdentityClient(Configuration configuration, HttpClient& http)
    : m_configuration(std::move(configuration))
    , m_http(http)
{
}

QJsonObject IdentityClient::googleSignInBody(const QString& googleIdToken) const
{
    // The postBody value is a form-encoded string inside the JSON object. The token goes in
    // without percent-encoding, which works because identity tokens consist of base64url
    // characters and dots.
    return {
        { QStringLiteral("postBody"),
          QStringLiteral("id_token=") + googleIdToken + QStringLiteral("&providerId=") + m_configuration.googleProviderId },
        { QStringLiteral("requestUri"), m_configuration.googleRequestUri },
        { QStringLiteral("returnIdpCredential"), true },
        { QStringLiteral("returnSecureToken"), true },
    };
}

qint64 IdentityClient::lifetimeSeconds(const QString& expiresIn)
{
    static const QRegularExpression integerText(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    bool fits = false;
    // The pattern runs first because toLongLong alone would also accept surrounding spaces. "1800"
    // gives 1800; "abc" never reaches the conversion, and "99999999999999999999" overflows it, so
    // both leave the flag false and give 3600. A signed text is accepted, so "-5" gives -5 and
    // callers must expect values of zero or below.
    const qint64 seconds = integerText.match(expiresIn).hasMatch() ? expiresIn.toLongLong(&fits) : 0;
    return fits ? seconds : 3600;
}

QCoro::Task<AuthResult> IdentityClient::authRequest(QString endpoint, QJsonObject body)
{
    // The URL is joined as text: the base has to end in "/", and the endpoint must not bring a
    // query of its own, as the key is appended with "?".
    const QUrl url(m_configuration.identityBaseURL + QStringLiteral("v1/") + endpoint + QStringLiteral("?key=")
                   + m_configuration.apiKey);
    const HttpResponse response = co_await m_http.post(url, jsonHeaders, compactJson(body));
    // A reply may come without an HTTP status; this has to be ruled out before the status is
    // dereferenced below.
    if (!response.statusCode)
        throw AuthError::serverError(QStringLiteral("Invalid response"));
    if (!isSuccess(*response.statusCode))
        throw AuthError::serverError(serverErrorText(*response.statusCode, response.body));
    const std::optional<QJsonObject> reply = parseObject(response.body);
    if (!reply)
        throw AuthError::serverError(QStringLiteral("Invalid JSON response"));
    co_return AuthResult::fromJson(*reply);
}

QCoro::Task<TokenRefreshReply> IdentityClient::exchangeRefreshToken(QString refreshToken)
{
    const QUrl url(m_configuration.secureTokenBaseURL + QStringLiteral("v1/token?key=") + m_configuration.apiKey);
    const QJsonObject body {
        { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), refreshToken },
    };
    const HttpResponse response = co_await m_http.post(url, jsonHeaders, compactJson(body));
    if (!response.statusCode)
        throw AuthError::serverError(QStringLiteral("Invalid response"));
    const int status = *response.statusCode;
    // Tested before the general status check, which would throw and hide from the caller that the
    // session is over. The tokens in the returned refusal stay empty.
    if (isRefusal(status)) {
        TokenRefreshReply refusal;
        refusal.refused = true;
        co_return refusal;
    }
    // A busy or failing service says nothing about the refresh token: the session stays.
    if (!isSuccess(status))
        throw AuthError::serverError(QStringLiteral("HTTP %1").arg(status));
    const std::optional<QJsonObject> reply = parseObject(response.body);
    if (!reply)
        throw AuthError::tokenRefreshFailed();

    TokenRefreshReply refreshed;
    // This endpoint spells its members with underscores, unlike the account replies that
    // AuthResult::fromJson reads.
    refreshed.idToken = stringMember(*reply, "id_token");
    // Without a new identity token there is nothing to store; the session stays as it is.
    if (refreshed.idToken.isEmpty())
        throw AuthError::serverError(QStringLiteral("The token refresh reply was incomplete. Please try again."));
    if (reply->value(QLatin1String("refresh_token")).isString())
        refreshed.refreshToken = reply->value(QLatin1String("refresh_token")).toString();
    refreshed.expiresIn = stringMember(*reply, "expires_in", QStringLiteral("3600"));
    co_return refreshed;
}
