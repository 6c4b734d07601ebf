/*
 * Runs a Google sign-in from start to end: performSignIn makes a verifier and a state, waits on a
 * browser session for the redirect, and trades the received code for tokens over HTTP. The active
 * session is the state that overlapping flows share: only the flow whose session is still the
 * active one brings the panel back and clears it. Once the session is in place, success and
 * failure pass through the same cleanup. The random source, browser opener and time limit are read
 * when a flow starts, so they must be set before that.
 */
#include "account/GoogleSignInHelper.h"

#include "BuildConfig.h"
#include "account/ExternalAuthPresenter.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>

#include <cerrno>
#include <sys/random.h>

namespace {

const char* const type = "GoogleSignInHelper";

// Unpadded base64url turns 32 bytes into 43 characters: ten groups of three bytes give 40, the
// last two bytes give 3. PKCE accepts no verifier shorter than 43, so this must not shrink.
constexpr qsizetype verifierBytes = 32;

const HttpClient::Headers formHeaders { { "Content-Type", "application/x-www-form-urlencoded" } };

// getrandom may deliver less than asked, so the loop goes on behind what has arrived: if 20 of 32
// bytes came, the next call asks for 12 at offset 20. An interrupted call is simply repeated for
// the same range.
bool fillFromGetrandom(QByteArray& buffer)
{
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, size_t(buffer.size() - filled), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since the loop would otherwise make no progress.
        if (got <= 0)
            return false;
        filled += got;
    }
    return true;
}

// application/x-www-form-urlencoded: everything but unreserved characters percent-encoded,
// spaces as "+".
QByteArray formValue(const QString& value)
{
    // Spaces are exempted from percent-encoding so that the replacement can find them. A real plus
    // sign is "%2B" by then, which keeps the two apart: "a b+c" becomes "a+b%2Bc".
    return QUrl::toPercentEncoding(value, " ").replace(' ', '+');
}

QUrl endpoint(const char* base, const char* path)
{
    // The parts are joined as text and the paths used here begin with "/", so the base must not
    // end in one.
    return QUrl(QString::fromUtf8(base) + QLatin1String(path));
}

} // namespace

GoogleSignInHelper::Configuration GoogleSignInHelper::Configuration::fromBuild()
{
    return { QString::fromUtf8(BuildConfig::googleClientID),
             endpoint(BuildConfig::googleAuthorizationBaseURL, "/o/oauth2/v2/auth"),
             endpoint(BuildConfig::googleTokenBaseURL, "/token") };
}

GoogleSignInHelper& GoogleSignInHelper::shared()
{
    // The application object becomes the parent and deletes the helper with itself. The first call
    // must therefore come after the application object is made, and the reference must not be used
    // once that object is gone.
    static GoogleSignInHelper* instance
        = new GoogleSignInHelper(Configuration::fromBuild(), HttpClient::shared(), QCoreApplication::instance());
    return *instance;
}

QCoro::Task<GoogleSignInHelper::GoogleTokens> GoogleSignInHelper::signIn()
{
    co_return co_await shared().performSignIn();
}

GoogleSignInHelper::GoogleSignInHelper(Configuration configuration, HttpClient& http, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_http(http)
    , m_presenter(&ExternalAuthPresenter::current)
    , m_random(&fillFromGetrandom)
{
}

GoogleSignInHelper::~GoogleSignInHelper() = default;

void GoogleSignInHelper::setPresenterLookup(PresenterLookup lookup)
{
    m_presenter = std::move(lookup);
}

void GoogleSignInHelper::setRandomSource(RandomSource source)
{
    m_random = std::move(source);
}

void GoogleSignInHelper::setBrowserOpener(WebAuthenticationSession::BrowserOpener opener)
{
    m_opener = std::move(opener);
}

void GoogleSignInHelper::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
}

QString GoogleSignInHelper::base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

GoogleSignInHelper::PKCE GoogleSignInHelper::pkceFromVerifierBytes(const QByteArray& bytes)
{
    const QString verifier = base64Url(bytes);
    // The challenge is the hash of the verifier's text, not of the raw bytes, because the text is
    // what the token endpoint later receives and hashes for comparison.
    return { verifier, base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)) };
}

GoogleSignInHelper::PKCE GoogleSignInHelper::makePKCE() const
{
    QByteArray bytes(verifierBytes, '\0');
    // performSignIn calls this before it touches the session or the panel, so a failure here
    // leaves nothing to undo.
    if (!m_random(bytes)) {
        Log::warning(lcAccount, type, QStringLiteral("the system's random source failed; the sign-in ends"));
        throw GoogleSignInError::cancelled();
    }
    return pkceFromVerifierBytes(bytes);
}

QUrl GoogleSignInHelper::authorizationURL(const QString& redirectURI, const QString& challenge,
                                          const QString& state) const
{
    QUrlQuery query;
    query.setQueryItems({
        { QStringLiteral("client_id"), m_configuration.clientID },
        { QStringLiteral("redirect_uri"), redirectURI },
        { QStringLiteral("response_type"), QStringLiteral("code") },
        { QStringLiteral("scope"), QStringLiteral("openid email profile") },
        { QStringLiteral("code_challenge"), challenge },
        { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
        { QStringLiteral("state"), state },
    });
    QUrl url = m_configuration.authorizationEndpoint;
    // This replaces a query the configured endpoint may already have; the configuration itself is
    // not changed, as the URL is a copy.
    url.setQuery(query);
    return url;
}

namespace {

// The value of the query's first item of that name; empty when there is none.
QString firstQueryValue(const QUrl& url, const QString& name)
{
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // The first item decides and later duplicates are ignored: "state=A&state=B" gives "A".
    for (const auto& [key, value] : items)
        if (key == name)
            return value;
    return {};
}

} // namespace

bool GoogleSignInHelper::carriesState(const QUrl& callback, const QString& state)
{
    const QString sentState = firstQueryValue(callback, QStringLiteral("state"));
    // A missing state reads as empty text and would match an empty expected state, hence the
    // separate test.
    return !sentState.isEmpty() && sentState == state;
}

QString GoogleSignInHelper::authorizationCode(const QUrl& callback, const QString& state)
{
    const QString code = firstQueryValue(callback, QStringLiteral("code"));
    // A redirect can carry the right state and still no code, for example when consent was denied;
    // it passes the session's callback check and ends here.
    if (code.isEmpty() || !carriesState(callback, state))
        throw GoogleSignInError::invalidCallback();
    return code;
}

QCoro::Task<GoogleSignInHelper::GoogleTokens> GoogleSignInHelper::performSignIn()
{
    const PKCE pkce = makePKCE();
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto session = std::unique_ptr<WebAuthenticationSession, DeleteLater>(new WebAuthenticationSession(callbackPath));
    session->setBrowserOpener(m_opener);
    session->setTimeLimit(m_timeLimit);
    // Only the redirect of this flow may end it; anything else on the port is refused.
    session->setCallbackCheck([state](const QUrl& callback) { return carriesState(callback, state); });
    // Read once and used twice: the token request must repeat exactly the redirect URI that the
    // consent page was given.
    const QString redirectURI = session->redirectURI();
    const QUrl url = authorizationURL(redirectURI, pkce.challenge, state);

    // A flow still waiting for its browser gives way to the new one.
    if (m_activeSession && !m_activeSession->hasEnded())
        m_activeSession->cancel();
    // This comes after the cancellation for a reason. If the old flow resumes inside cancel(), its
    // endFlow brings the panel back, and this call moves it aside again. If it resumes later, it
    // finds another active session and leaves the panel alone.
    suspendPresenter();
    // Ownership moves to the member on the next line. After starting the session, this pointer
    // serves only for the comparison in endFlow, which does not dereference it.
    WebAuthenticationSession* const ownSession = session.get();
    m_activeSession = std::move(session);
    // The helper can be destroyed while the flow is waiting; this pointer then turns null and
    // endFlow is not called.
    QPointer<GoogleSignInHelper> self(this);
    try {
        const std::optional<QUrl> callback = co_await ownSession->start(url);
        if (!callback)
            throw GoogleSignInError::cancelled();
        const QString code = authorizationCode(*callback, state);
        const GoogleTokens tokens = co_await exchangeCode(code, pkce.verifier, redirectURI);
        // The cleanup runs before the result is delivered, so the caller resumes with the panel
        // already restored, unless a newer flow has taken over.
        if (self)
            endFlow(ownSession);
        co_return tokens;
    } catch (...) {
        if (self)
            endFlow(ownSession);
        throw;
    }
}

void GoogleSignInHelper::suspendPresenter()
{
    if (ExternalAuthPresenter* presenter = m_presenter ? m_presenter() : nullptr) {
        // Suspending comes first, so that the presenter does not show the panel again by itself
        // after it was ordered out.
        presenter->setSuspendedForExternalAuth(true);
        presenter->orderPanelOut();
    }
}

void GoogleSignInHelper::endFlow(WebAuthenticationSession* session)
{
    // A flow that another one replaced leaves the panel and the session to that one.
    if (m_activeSession.get() != session)
        return;
    // The presenter is looked up anew, as the one from the start of the flow may be gone or
    // replaced. The suspension is lifted before the sync because a suspended presenter neither
    // shows nor hides its panel.
    if (ExternalAuthPresenter* presenter = m_presenter ? m_presenter() : nullptr) {
        presenter->setSuspendedForExternalAuth(false);
        presenter->syncPanelVisibility();
    }
    // The deleter uses deleteLater, so the session object outlasts this call even when the flow
    // was resumed from within it.
    m_activeSession.reset();
}

QCoro::Task<GoogleSignInHelper::GoogleTokens> GoogleSignInHelper::exchangeCode(QString code, QString verifier,
                                                                               QString redirectURI)
{
    const QByteArray body = "code=" + formValue(code) + "&client_id=" + formValue(m_configuration.clientID)
        + "&redirect_uri=" + formValue(redirectURI) + "&code_verifier=" + formValue(verifier)
        + "&grant_type=authorization_code";
    const HttpResponse reply = co_await m_http.post(m_configuration.tokenEndpoint, formHeaders, body);
    // The status is optional, and an empty one also differs from 200, so a reply without a status
    // fails here as well. Other success codes, such as 204, are refused too.
    if (reply.statusCode != 200)
        throw GoogleSignInError::tokenExchangeFailed();

    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonValue idToken = document.object().value(QLatin1String("id_token"));
    const QJsonValue accessToken = document.object().value(QLatin1String("access_token"));
    // For a body that is not a JSON object, the lookups above ran on an empty object and found
    // nothing, so all bad shapes end in this one error.
    if (!document.isObject() || !idToken.isString() || !accessToken.isString())
        throw GoogleSignInError::missingToken();
    co_return GoogleTokens { idToken.toString(), accessToken.toString() };
}

#include "moc_GoogleSignInHelper.cpp"
