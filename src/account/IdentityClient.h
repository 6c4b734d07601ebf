#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class HttpClient;

// One account reply of the identity service; every member may be missing.
struct AuthResult
{
    QString idToken;
    QString refreshToken;
    QString localId;
    std::optional<QString> email;
    QString expiresIn = QStringLiteral("3600");
    bool isNewUser = false;
    bool needConfirmation = false;

    static AuthResult fromJson(const QJsonObject& reply);
    // A sign-in can be applied only with both tokens and a plain account id.
    bool holdsSession() const;
    // Letters, digits, "-" and "_", 1 to 128 of them.
    static bool isPlainAccountId(const QString& localId);
};

// The secure-token endpoint's answer to a refresh.
struct TokenRefreshReply
{
    // The refresh token was refused (400, 401 or 403): the session is over.
    bool refused = false;
    QString idToken;
    // Absent when the reply kept the old refresh token.
    std::optional<QString> refreshToken;
    QString expiresIn = QStringLiteral("3600");
};

// The identity service's REST interface: account requests and the token refresh.
class IdentityClient
{
public:
    struct Configuration
    {
        QString identityBaseURL; // ends in "/"
        QString secureTokenBaseURL; // ends in "/"
        QString apiKey;
        QString googleProviderId;
        QString googleRequestUri;

        // The build's endpoints with the given key.
        static Configuration fromBuild(const QString& apiKey);
    };

    IdentityClient(Configuration configuration, HttpClient& http);

    const Configuration& configuration() const { return m_configuration; }

    // POSTs to base + "v1/" + endpoint. Throws AuthError::serverError for a refusal or an
    // unreadable reply, NetworkError when no reply arrives.
    QCoro::Task<AuthResult> authRequest(QString endpoint, QJsonObject body);

    // Exchanges the refresh token. Throws AuthError::serverError("HTTP <n>") when the service
    // cannot answer now (5xx, 429, other statuses), AuthError::tokenRefreshFailed for a 2xx
    // reply that is not an object, AuthError::serverError for one without "id_token",
    // NetworkError when no reply arrives.
    QCoro::Task<TokenRefreshReply> exchangeRefreshToken(QString refreshToken);

    // The members of a Google identity-provider sign-in for the Google identity token.
    QJsonObject googleSignInBody(const QString& googleIdToken) const;

    // Seconds spelled by an "expiresIn"/"expires_in" text; 3600 when it is not a 64-bit integer.
    static qint64 lifetimeSeconds(const QString& expiresIn);

private:
    Configuration m_configuration;
    HttpClient& m_http;
};
