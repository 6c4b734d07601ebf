#include "account/AuthManager.h"

#include "account/CloudNewsletterRegistration.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/backend/TavroAnalytics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QCoroSignal>

#include <cstdio>
#include <cstdlib>

namespace {

const char* const type = "AuthManager";

// A sign-in reply lacking a token or the account id cannot make a session.
const QString incompleteSignInText = QStringLiteral("The sign-in reply was incomplete. Please try again.");

QVariantMap methodParameter(const char* method)
{
    return { { QStringLiteral("method"), QString::fromLatin1(method) } };
}

QJsonObject passwordBody(const QString& email, const QString& password)
{
    return { { QStringLiteral("email"), email }, { QStringLiteral("password"), password },
             { QStringLiteral("returnSecureToken"), true } };
}

QJsonObject passwordResetBody(const QString& email)
{
    return { { QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET") }, { QStringLiteral("email"), email } };
}

double secondsSince1970()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString expiryText(const QString& expiresIn)
{
    const double expiry = secondsSince1970() + double(IdentityClient::lifetimeSeconds(expiresIn));
    return QString::number(expiry, 'g', QLocale::FloatingPointShortest);
}

} // namespace

struct AuthManager::PendingRefresh
{
    bool settled = false;
    QString token;
    std::exception_ptr error;

    QString outcome() const
    {
        if (error)
            std::rethrow_exception(error);
        return token;
    }
};

AuthManager& AuthManager::shared()
{
    static CloudNewsletterRegistration newsletter;
    static AuthManager* instance = new AuthManager(
        IdentityClient::Configuration::fromBuild(loadAPIKeyOrExit(optionsFile)), HttpClient::shared(), &newsletter,
        QCoreApplication::instance());
    return *instance;
}

QString AuthManager::loadAPIKeyOrExit(const QString& path)
{
    try {
        return loadAPIKey(path);
    } catch (const ConfigurationError& error) {
        std::fprintf(stderr, "Tavro cannot start: %s\n", qPrintable(error.message()));
        std::exit(EXIT_FAILURE);
    }
}

QString AuthManager::loadAPIKey(const QString& path)
{
    const auto missing = [&path](const QString& why) {
        return ConfigurationError(
            QStringLiteral("the options file %1 has no usable \"API_KEY\" entry (%2)").arg(path, why));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw missing(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        throw missing(parseError.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                   : parseError.errorString());
    const QJsonValue key = document.object().value(QLatin1String("API_KEY"));
    if (!key.isString() || key.toString().isEmpty())
        throw missing(QStringLiteral("missing, empty or not text"));
    return key.toString();
}

AuthManager::AuthManager(IdentityClient::Configuration configuration, HttpClient& http,
                         NewsletterRegistration* newsletter, QObject* parent)
    : QObject(parent)
    , m_identity(std::move(configuration), http)
    , m_newsletter(newsletter)
{
    restoreSession();
}

AuthManager::~AuthManager() = default;

void AuthManager::setNewsletterRegistration(NewsletterRegistration* newsletter)
{
    m_newsletter = newsletter;
}

void AuthManager::publishUid(std::optional<QString> uid)
{
    m_uid = std::move(uid);
    emit uidChanged(this->uid());
}

void AuthManager::publishEmail(std::optional<QString> email)
{
    m_email = std::move(email);
    emit emailChanged(this->email());
}

void AuthManager::publishSignedIn(bool signedIn)
{
    m_isSignedIn = signedIn;
    emit isSignedInChanged(signedIn);
}

void AuthManager::restoreSession()
{
    const std::optional<QString> storedUid = KeychainHelper::read(KeychainHelper::uidKey);
    if (!storedUid)
        return;
    if (!KeychainHelper::read(KeychainHelper::idTokenKey))
        return;
    publishUid(storedUid);
    std::optional<QString> storedEmail = KeychainHelper::read(KeychainHelper::emailKey);
    if (storedEmail && storedEmail->isEmpty())
        storedEmail.reset();
    publishEmail(storedEmail);
    publishSignedIn(true);
    Log::info(lcAccount(), type, QStringLiteral("restored session for %1").arg(m_email.value_or(*storedUid)));
    refreshRestoredSession();
}

QCoro::Task<void> AuthManager::refreshRestoredSession()
{
    try {
        co_await refreshToken();
    } catch (const Error& error) {
        Log::info(lcAccount(), type, QStringLiteral("session restore refresh failed: ") + error.message());
    }
}

QCoro::Task<AuthResult> AuthManager::authRequest(QString endpoint, QJsonObject body)
{
    co_return co_await m_identity.authRequest(std::move(endpoint), std::move(body));
}

QCoro::Task<AuthResult> AuthManager::sessionRequest(QString endpoint, QJsonObject body)
{
    const quint64 generation = m_sessionGeneration;
    QPointer<AuthManager> self(this);
    const AuthResult result = co_await authRequest(std::move(endpoint), std::move(body));
    // A sign-out, or another account's sign-in, since the request left wins over its reply.
    if (!self || generation != m_sessionGeneration)
        throw AuthError::notAuthenticated();
    co_return result;
}

QCoro::Task<void> AuthManager::signIn(QString email, QString password)
{
    const AuthResult result
        = co_await sessionRequest(QStringLiteral("accounts:signInWithPassword"), passwordBody(email, password));
    if (!result.holdsSession())
        throw AuthError::serverError(incompleteSignInText);
    TavroAnalytics::log(QStringLiteral("tavro_signin"), methodParameter("password"));
    applyAuthResult(result);

    const std::optional<GoogleCredential> pending = std::exchange(m_pendingGoogleCredential, std::nullopt);
    if (pending && pending->email && pending->email->toLower() == email.toLower())
        linkGoogleCredential(pending->idToken);
}

QCoro::Task<void> AuthManager::createAccount(QString email, QString password)
{
    const AuthResult result = co_await sessionRequest(QStringLiteral("accounts:signUp"), passwordBody(email, password));
    if (!result.holdsSession())
        throw AuthError::serverError(incompleteSignInText);
    TavroAnalytics::log(QStringLiteral("tavro_signup"), methodParameter("password"));
    applyAuthResult(result);
}

QCoro::Task<void> AuthManager::sendPasswordReset(QString email)
{
    co_await authRequest(QStringLiteral("accounts:sendOobCode"), passwordResetBody(email));
}

QCoro::Task<void> AuthManager::signInWithGoogle(QString idToken, QString accessToken)
{
    Q_UNUSED(accessToken)
    const AuthResult result
        = co_await sessionRequest(QStringLiteral("accounts:signInWithIdp"), m_identity.googleSignInBody(idToken));
    if (result.needConfirmation || result.idToken.isEmpty()) {
        m_pendingGoogleCredential = GoogleCredential { idToken, result.email };
        throw AuthError::accountExistsWithPassword(result.email);
    }
    if (!result.holdsSession())
        throw AuthError::serverError(incompleteSignInText);
    TavroAnalytics::log(result.isNewUser ? QStringLiteral("tavro_signup") : QStringLiteral("tavro_signin"),
                        methodParameter("google"));
    applyAuthResult(result);
}

QCoro::Task<void> AuthManager::linkGoogleCredential(QString googleIdToken)
{
    const quint64 generation = m_sessionGeneration;
    QPointer<AuthManager> self(this);
    try {
        const QString accountToken = co_await getIDToken();
        // Only the account that signed in with the matching e-mail gets the Google provider.
        if (!self || generation != m_sessionGeneration)
            co_return;
        QJsonObject body = m_identity.googleSignInBody(googleIdToken);
        body.insert(QStringLiteral("idToken"), accountToken);
        co_await authRequest(QStringLiteral("accounts:signInWithIdp"), body);
        Log::info(lcAccount(), type, QStringLiteral("linked Google provider to password account"));
    } catch (const Error& error) {
        Log::info(lcAccount(), type, QStringLiteral("Google provider link failed: ") + error.message());
    }
}

void AuthManager::applyAuthResult(const AuthResult& result)
{
    ++m_sessionGeneration;
    storeTokens(result.idToken, result.refreshToken, result.expiresIn);
    KeychainHelper::write(KeychainHelper::uidKey, result.localId);
    KeychainHelper::write(KeychainHelper::emailKey, result.email.value_or(QString()));

    publishUid(result.localId);
    publishEmail(result.email);
    publishSignedIn(true);
    Log::info(lcAccount(), type, QStringLiteral("signed in as %1").arg(result.email.value_or(result.localId)));
    registerMailchimp();
}

void AuthManager::storeTokens(const QString& idToken, const QString& refreshToken, const QString& expiresIn)
{
    KeychainHelper::write(KeychainHelper::idTokenKey, idToken);
    KeychainHelper::write(KeychainHelper::refreshTokenKey, refreshToken);
    KeychainHelper::write(KeychainHelper::tokenExpiryKey, expiryText(expiresIn));
}

QCoro::Task<void> AuthManager::registerMailchimp()
{
    if (!m_newsletter)
        co_return;
    try {
        co_await m_newsletter->registerMailchimp();
    } catch (const Error& error) {
        Log::info(lcAccount(), type, QStringLiteral("mailchimp registration failed: ") + error.message());
    }
}

void AuthManager::signOut()
{
    ++m_sessionGeneration;
    KeychainHelper::removeAllAuth();
    publishUid(std::nullopt);
    publishSignedIn(false);
    publishEmail(std::nullopt);
    Log::info(lcAccount(), type, QStringLiteral("signed out"));
}

QCoro::Task<QString> AuthManager::getIDToken()
{
    const std::optional<QString> idToken = KeychainHelper::read(KeychainHelper::idTokenKey);
    if (!idToken)
        throw AuthError::notAuthenticated();
    bool parsed = false;
    double expiry = KeychainHelper::read(KeychainHelper::tokenExpiryKey).value_or(QStringLiteral("0")).toDouble(&parsed);
    if (!parsed)
        expiry = 0;
    if (secondsSince1970() > expiry - 60)
        co_return co_await refreshToken();
    co_return *idToken;
}

QCoro::Task<QString> AuthManager::refreshToken()
{
    QPointer<AuthManager> self(this);
    if (const std::shared_ptr<PendingRefresh> joined = m_refreshInFlight) {
        while (!joined->settled) {
            co_await qCoro(this, &AuthManager::refreshSettled);
            if (!self)
                throw AuthError::notAuthenticated();
        }
        co_return joined->outcome();
    }

    const auto pending = std::make_shared<PendingRefresh>();
    m_refreshInFlight = pending;
    try {
        pending->token = co_await performRefresh();
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->settled = true;
    if (self) {
        if (m_refreshInFlight == pending)
            m_refreshInFlight.reset();
        emit refreshSettled();
    }
    co_return pending->outcome();
}

QCoro::Task<QString> AuthManager::performRefresh()
{
    const std::optional<QString> storedRefreshToken = KeychainHelper::read(KeychainHelper::refreshTokenKey);
    if (!storedRefreshToken) {
        signOut();
        throw AuthError::notAuthenticated();
    }
    const quint64 generation = m_sessionGeneration;
    QPointer<AuthManager> self(this);
    const TokenRefreshReply reply = co_await m_identity.exchangeRefreshToken(*storedRefreshToken);
    if (!self)
        throw AuthError::notAuthenticated();

    // Signed out or signed in again meanwhile: this answer, and every token, belong to a session
    // that is gone for this caller.
    if (generation != m_sessionGeneration)
        throw AuthError::notAuthenticated();
    if (reply.refused) {
        signOut();
        throw AuthError::tokenRefreshFailed();
    }
    storeTokens(reply.idToken, reply.refreshToken.value_or(*storedRefreshToken), reply.expiresIn);
    Log::info(lcAccount(), type, QStringLiteral("token refreshed"));
    co_return reply.idToken;
}

#include "moc_AuthManager.cpp"
