#pragma once

#include "account/GoogleSignInError.h"
#include "platform/net/WebAuthenticationSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class ExternalAuthPresenter;
class HttpClient;

// Obtains a Google identity token for the user: Google's authorization-code flow for installed
// applications with PKCE (S256), the consent page in the system browser, the code received on a
// loopback redirect and exchanged at Google's token endpoint. Lives on the main thread.
class GoogleSignInHelper : public QObject
{
    Q_OBJECT

public:
    using GoogleSignInError = ::GoogleSignInError;

    struct GoogleTokens
    {
        QString idToken;
        QString accessToken;
    };

    struct PKCE
    {
        QString verifier;
        QString challenge;
    };

    struct Configuration
    {
        QString clientID;
        QUrl authorizationEndpoint; // ".../o/oauth2/v2/auth"
        QUrl tokenEndpoint; // ".../token"

        // The build's client identifier and Google's two endpoints.
        static Configuration fromBuild();
    };

    // Fills the buffer with secure random bytes; false when the source failed.
    using RandomSource = std::function<bool(QByteArray& buffer)>;
    // The modal presenter, or null when there is none; ExternalAuthPresenter::current() unless set.
    using PresenterLookup = std::function<ExternalAuthPresenter*()>;

    static inline const QString callbackPath = QStringLiteral("/oauth2redirect/google");

    // The application's helper, made on first use.
    static GoogleSignInHelper& shared();
    // The one entry of the rest of the program: the whole flow on the shared helper.
    static QCoro::Task<GoogleTokens> signIn();

    GoogleSignInHelper(Configuration configuration, HttpClient& http, QObject* parent = nullptr);
    ~GoogleSignInHelper() override;

    const QString& clientID() const { return m_configuration.clientID; }
    // The loopback session while a flow has one; null before and after every flow.
    WebAuthenticationSession* activeSession() const { return m_activeSession.get(); }

    void setPresenterLookup(PresenterLookup lookup);
    void setRandomSource(RandomSource source);
    // How sessions open the browser and how long they wait for its redirect.
    void setBrowserOpener(WebAuthenticationSession::BrowserOpener opener);
    void setTimeLimit(std::chrono::milliseconds limit);

    // The whole flow. Throws GoogleSignInError, or NetworkError from the token request unchanged.
    // The modal panel steps aside while the browser is open and always comes back.
    QCoro::Task<GoogleTokens> performSignIn();
    // Exchanges the authorization code at the token endpoint.
    QCoro::Task<GoogleTokens> exchangeCode(QString code, QString verifier, QString redirectURI);
    // A new verifier and its S256 challenge; throws GoogleSignInError::cancelled when the random
    // source fails.
    PKCE makePKCE() const;

    // The consent page's URL with its seven query items.
    QUrl authorizationURL(const QString& redirectURI, const QString& challenge, const QString& state) const;
    // The callback's first "state" item has a value equal to the state sent (letter case counts).
    static bool carriesState(const QUrl& callback, const QString& state);
    // The first "code" of a callback whose first "state" is exactly the one sent; throws
    // GoogleSignInError::invalidCallback otherwise.
    static QString authorizationCode(const QUrl& callback, const QString& state);
    // Base64 without padding, with "-" and "_" for "+" and "/".
    static QString base64Url(const QByteArray& bytes);
    static PKCE pkceFromVerifierBytes(const QByteArray& bytes);

private:
    void suspendPresenter();
    void endFlow(WebAuthenticationSession* session);

    Configuration m_configuration;
    HttpClient& m_http;
    PresenterLookup m_presenter;
    RandomSource m_random;
    WebAuthenticationSession::BrowserOpener m_opener = &WebAuthenticationSession::openInSystemBrowser;
    std::chrono::milliseconds m_timeLimit = WebAuthenticationSession::defaultTimeLimit;
    struct DeleteLater
    {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<WebAuthenticationSession, DeleteLater> m_activeSession;
};
