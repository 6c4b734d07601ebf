/*
 * Keeps one account session in memory, mirrors it to the keyring and hands out identity tokens.
 * Construction starts reading the stored session; the keyring's answer, a time limit, a sign-in or
 * a sign-out ends that restore, whichever comes first. Sign-ins pass through sessionRequest to
 * applyAuthResult, which replaces, saves and publishes the session. Both applyAuthResult and
 * signOut raise m_sessionGeneration; coroutines compare it with the value they noted before
 * waiting, so a late reply cannot alter a newer session. getIDToken renews an ageing token, and
 * concurrent refreshes share one request.
 */
#include "account/AuthManager.h"

#include "account/CloudNewsletterRegistration.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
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

// Turns a lifetime into an absolute time in text form, as the keyring items are strings. The
// shortest format still reads back as the same double: at 1000.5 with a lifetime of 3600 s the
// text is 4600.5.
QString expiryText(const QString& expiresIn)
{
    const double expiry = secondsSince1970() + double(IdentityClient::lifetimeSeconds(expiresIn));
    return QString::number(expiry, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// The result of one refresh, held by shared_ptr by the caller that runs it and those that join it,
// so it outlasts m_refreshInFlight and even the manager.
struct AuthManager::PendingRefresh
{
    bool settled = false;
    QString token;
    std::exception_ptr error;

    // Call it only once settled is true; earlier it would return an empty token. The kept
    // exception is rethrown for each caller, so all of them fail alike.
    QString outcome() const
    {
        if (error)
            std::rethrow_exception(error);
        return token;
    }
};

AuthManager& AuthManager::shared()
{
    // Static because the manager keeps a bare pointer to it. The manager itself is a child of the
    // application object, which must exist before the first call and deletes the manager with
    // itself.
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
    // A failed parse gives a null document, which is no object either, so one test covers both: a
    // truncated object reports the parser's error, while [] parses and reports "not a JSON
    // object".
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
    m_restoreTimeLimit.setSingleShot(true);
    m_restoreTimeLimit.setInterval(defaultRestoreTimeLimit);
    connect(&m_restoreTimeLimit, &QTimer::timeout, this, [this] {
        giveUpRestore(QStringLiteral("the keyring did not answer within %1 s").arg(m_restoreTimeLimit.interval() / 1000.0));
    });
    // Comes last because the restore starts the timer and runs at once up to its first suspension,
    // so the interval and the timeout handler must already be in place.
    restoreSession();
}

AuthManager::~AuthManager() = default;

void AuthManager::setNewsletterRegistration(NewsletterRegistration* newsletter)
{
    m_newsletter = newsletter;
}

void AuthManager::setRestoreTimeLimit(std::chrono::milliseconds limit)
{
    // During a restore the whole new limit counts from now: set to 5 s after 2 s of waiting, it
    // ends the restore at 7 s.
    m_restoreTimeLimit.setInterval(limit);
    if (m_restoring)
        m_restoreTimeLimit.start();
}

void AuthManager::publishUid(std::optional<QString> uid)
{
    // Like the other two publish methods, this stores before it emits, so a slot that calls the
    // getter sees the new value. The signal goes out even if the value is unchanged.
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
    m_restoreTimeLimit.start();
    readStoredSession();
}

QCoro::Task<void> AuthManager::readStoredSession()
{
    // The manager can be destroyed while the keyring is read; self is then null and must be tested
    // before any member is touched.
    QPointer<AuthManager> self(this);
    QCoro::Task<KeychainQueue::Reading> reads = KeychainQueue::read(KeychainHelper::authKeys());
    const KeychainQueue::Reading reading = co_await std::move(reads);
    // An answer after the time limit comes too late: the run has gone on signed out.
    if (!self || !m_restoring)
        co_return;
    if (reading.failure) {
        giveUpRestore(*reading.failure);
        co_return;
    }
    // The session is published before restoreFinished, so slots on that signal already see whether
    // the user is signed in.
    applyStoredSession(reading.values);
    finishRestore();
    // Tested only now, since a slot run by finishRestore may have signed out.
    if (m_session)
        refreshRestoredSession();
}

void AuthManager::applyStoredSession(const QHash<QString, QString>& values)
{
    // Items without the account id or the identity token make no session; they stay stored.
    if (!values.contains(KeychainHelper::uidKey) || !values.contains(KeychainHelper::idTokenKey))
        return;
    // A missing expiry stays empty and makes getIDToken refresh; a missing refresh token makes
    // performRefresh sign out. The generation is not raised here, so a sign-in already under way
    // still applies when its reply comes.
    Session session;
    session.uid = values.value(KeychainHelper::uidKey);
    session.idToken = values.value(KeychainHelper::idTokenKey);
    session.refreshToken = values.value(KeychainHelper::refreshTokenKey);
    session.tokenExpiry = values.value(KeychainHelper::tokenExpiryKey);
    if (const QString email = values.value(KeychainHelper::emailKey); !email.isEmpty())
        session.email = email;
    m_session = session;
    publishUid(session.uid);
    publishEmail(session.email);
    publishSignedIn(true);
    Log::info(lcAccount(), type, QStringLiteral("restored session for %1").arg(session.uid));
}

void AuthManager::giveUpRestore(const QString& why)
{
    if (!m_restoring)
        return;
    Log::warning(lcAccount(), type, QStringLiteral("stored sign-in not restored, starting signed out: ") + why);
    m_restoreProblem = keyringUnreachableText;
    finishRestore();
}

void AuthManager::finishRestore()
{
    // With m_restoring cleared, readStoredSession drops an answer that arrives later and
    // giveUpRestore does nothing, so the signal is not repeated.
    m_restoreTimeLimit.stop();
    m_restoring = false;
    emit restoreFinished();
}

QCoro::Task<void> AuthManager::refreshRestoredSession()
{
    // A refused refresh token has already led to signOut inside performRefresh. After other errors
    // the restored session stays, and a later getIDToken can try again.
    try {
        co_await refreshToken();
    } catch (const Error& error) {
        Log::info(lcAccount(), type, QStringLiteral("session restore refresh failed: ") + error.message());
    }
}

QCoro::Task<AuthResult> AuthManager::authRequest(QString endpoint, QJsonObject body)
{
    // Does not look at the session: sessionRequest adds that check for sign-ins, while password
    // resets and linking call this directly.
    co_return co_await m_identity.authRequest(std::move(endpoint), std::move(body));
}

QCoro::Task<AuthResult> AuthManager::sessionRequest(QString endpoint, QJsonObject body)
{
    // If the request leaves at generation 4 and a sign-out makes it 5, the reply is dropped. Of
    // two sign-ins under way at once, the first applied wins.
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

    // The exchange empties the stored credential, so it is used at this sign-in or dropped,
    // whether or not the e-mail matches.
    const std::optional<GoogleCredential> pending = std::exchange(m_pendingGoogleCredential, std::nullopt);
    // Not awaited: signIn completes without the link, and a failed link does not fail the sign-in.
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
        // Kept so that signIn can link it after a password sign-in with the same e-mail. If the
        // reply names no e-mail, signIn finds no match and drops it.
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
    // signIn calls this right after applyAuthResult, so this is the generation of the new password
    // session.
    const quint64 generation = m_sessionGeneration;
    QPointer<AuthManager> self(this);
    try {
        const QString accountToken = co_await getIDToken();
        // Only the account that signed in with the matching e-mail gets the Google provider.
        if (!self || generation != m_sessionGeneration)
            co_return;
        QJsonObject body = m_identity.googleSignInBody(googleIdToken);
        // Names the signed-in account that the Google provider is to be attached to.
        body.insert(QStringLiteral("idToken"), accountToken);
        co_await authRequest(QStringLiteral("accounts:signInWithIdp"), body);
        Log::info(lcAccount(), type, QStringLiteral("linked Google provider to password account"));
    } catch (const Error& error) {
        Log::info(lcAccount(), type, QStringLiteral("Google provider link failed: ") + error.message());
    }
}

void AuthManager::applyAuthResult(const AuthResult& result)
{
    // Raised first, so requests, refreshes and links begun under the earlier session fail their
    // check from here on.
    const quint64 generation = ++m_sessionGeneration;
    // A sign-in settles a restore that is still waiting for the keyring.
    if (m_restoring)
        finishRestore();
    m_restoreProblem.clear();
    m_session = Session { result.idToken, result.refreshToken, result.localId, result.email, expiryText(result.expiresIn) };
    // Called before the signals, so if a slot signs out, its keyring removal is requested after
    // this write and not before it.
    saveSession(*m_session, generation);

    publishUid(result.localId);
    publishEmail(result.email);
    // Comes last, so slots on isSignedInChanged find the account id and e-mail already set.
    publishSignedIn(true);
    // The account id, never the e-mail address: logs are shared in bug reports.
    Log::info(lcAccount(), type, QStringLiteral("signed in as %1").arg(result.localId));
    registerMailchimp();
}

QCoro::Task<void> AuthManager::saveSession(Session session, quint64 generation)
{
    QPointer<AuthManager> self(this);
    // Named, not a temporary of the co_await expression: GCC 12 mishandles those.
    QList<std::pair<QString, QString>> items {
        { KeychainHelper::idTokenKey, session.idToken },
        { KeychainHelper::refreshTokenKey, session.refreshToken },
        { KeychainHelper::uidKey, session.uid },
        { KeychainHelper::emailKey, session.email.value_or(QString()) },
        { KeychainHelper::tokenExpiryKey, session.tokenExpiry },
    };
    // An absent e-mail is written as empty text, which replaces one left by an earlier account;
    // applyStoredSession reads it back as none.
    const std::optional<QString> refusal = co_await KeychainQueue::write(std::move(items));
    if (!refusal)
        co_return;
    // Half a session stored would restore another account, or one no call can use: remove it,
    // so the next launch starts signed out. This run keeps the session in memory.
    QCoro::Task<void> removal = KeychainQueue::remove(KeychainHelper::authKeys());
    co_await std::move(removal);
    // Another sign-in or a sign-out may have happened during the waits; the warning would then
    // concern a session that is gone.
    if (!self || generation != m_sessionGeneration)
        co_return;
    Log::warning(lcAccount(), type, QStringLiteral("sign-in kept for this run only: ") + *refusal);
    emit sessionNotSaved();
}

void AuthManager::storeTokens(const QString& idToken, const QString& refreshToken, const QString& expiresIn)
{
    if (!m_session)
        return;
    // The account is the same, so the generation stays, no signal is emitted, and the account id
    // and e-mail are not written again.
    m_session->idToken = idToken;
    m_session->refreshToken = refreshToken;
    m_session->tokenExpiry = expiryText(expiresIn);
    // A refused write keeps the earlier tokens stored; the refresh at the next launch renews them.
    KeychainQueue::write({ { KeychainHelper::idTokenKey, idToken },
                           { KeychainHelper::refreshTokenKey, refreshToken },
                           { KeychainHelper::tokenExpiryKey, m_session->tokenExpiry } });
}

QCoro::Task<void> AuthManager::registerMailchimp()
{
    // The newsletter is optional, and its errors are only logged, so the sign-in stands either
    // way.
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
    // Raised before the rest, so a reply still on its way cannot put tokens back.
    ++m_sessionGeneration;
    // A restore still waiting for the keyring would bring back the session being ended.
    if (m_restoring)
        finishRestore();
    // Gone before the signals, so a slot that calls getIDToken gets notAuthenticated.
    m_session.reset();
    KeychainQueue::remove(KeychainHelper::authKeys());
    publishUid(std::nullopt);
    publishSignedIn(false);
    publishEmail(std::nullopt);
    Log::info(lcAccount(), type, QStringLiteral("signed out"));
}

QCoro::Task<QString> AuthManager::getIDToken()
{
    if (!m_session)
        throw AuthError::notAuthenticated();
    const QString idToken = m_session->idToken;
    bool parsed = false;
    double expiry = m_session->tokenExpiry.toDouble(&parsed);
    // An empty or unreadable expiry counts as long past, which forces a refresh.
    if (!parsed)
        expiry = 0;
    // The margin keeps a token from running out on its way to a server. With an expiry of 10000, a
    // call at 9940 returns the stored token and one at 9941 refreshes it.
    if (secondsSince1970() > expiry - 60)
        co_return co_await refreshToken();
    co_return idToken;
}

QCoro::Task<QString> AuthManager::refreshToken()
{
    QPointer<AuthManager> self(this);
    if (const std::shared_ptr<PendingRefresh> joined = m_refreshInFlight) {
        // The signal only says that some refresh has settled, so the joined one is checked again
        // after each wake-up.
        while (!joined->settled) {
            co_await qCoro(this, &AuthManager::refreshSettled);
            if (!self)
                throw AuthError::notAuthenticated();
        }
        co_return joined->outcome();
    }

    const auto pending = std::make_shared<PendingRefresh>();
    // Set before performRefresh starts, so a call made while it runs joins this refresh and sends
    // no second request.
    m_refreshInFlight = pending;
    try {
        pending->token = co_await performRefresh();
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Set before the signal, because the waiting callers test it when they wake.
    pending->settled = true;
    if (self) {
        // Cleared before the signal too, so a woken caller that refreshes again starts a new
        // request and does not join the finished one.
        if (m_refreshInFlight == pending)
            m_refreshInFlight.reset();
        emit refreshSettled();
    }
    co_return pending->outcome();
}

QCoro::Task<QString> AuthManager::performRefresh()
{
    const std::optional<QString> storedRefreshToken
        = m_session && !m_session->refreshToken.isEmpty() ? std::optional(m_session->refreshToken) : std::nullopt;
    // A session without a refresh token cannot be renewed, so it is ended here.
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
    // Tested after the generation, so a refusal meant for an old session cannot sign out a newer
    // one. An exception from exchangeRefreshToken skips this and leaves the session as it was.
    if (reply.refused) {
        signOut();
        throw AuthError::tokenRefreshFailed();
    }
    // A reply without a new refresh token keeps the current one in use; an empty one would end the
    // session at the next refresh.
    storeTokens(reply.idToken, reply.refreshToken.value_or(*storedRefreshToken), reply.expiresIn);
    Log::info(lcAccount(), type, QStringLiteral("token refreshed"));
    co_return reply.idToken;
}

#include "moc_AuthManager.cpp"
