/*
 * Holds what the sign-in card shows and turns its button presses into calls on an AuthManager. A
 * handler calls startRequest, which raises the loading flag and clears both messages, then starts
 * a coroutine that nobody awaits; the coroutine reports through the same setters, with any message
 * set before the flag falls. Setters emit only on a real change, and those whose value feeds
 * mismatch or primaryDisabled also emit derivedChanged. The object may be destroyed while a
 * request is suspended, so code after a co_await checks a QPointer before touching members.
 */
#include "account/LoginViewModel.h"

#include "account/AuthManager.h"
#include "account/SignInErrorText.h"

#include <QPointer>

// No session is stored here, so session() falls back to the shared one until setAuth supplies
// another.
LoginViewModel::LoginViewModel(QObject* parent)
    : QObject(parent)
    , m_googleSignIn(&GoogleSignInHelper::signIn)
{
}

LoginViewModel::LoginViewModel(AuthManager& auth, GoogleSignIn googleSignIn, QObject* parent)
    : QObject(parent)
    , m_auth(&auth)
    , m_googleSignIn(std::move(googleSignIn))
{
    showRestoreProblem();
}

QObject* LoginViewModel::auth() const
{
    return m_auth;
}

void LoginViewModel::setAuth(QObject* auth)
{
    // An object of another type casts to null, which counts as no session given: later requests
    // then go to the shared one.
    AuthManager* manager = qobject_cast<AuthManager*>(auth);
    if (m_auth == manager)
        return;
    m_auth = manager;
    emit authChanged();
    showRestoreProblem();
}

// An error already on the card wins: the restore text fills only an empty line, so swapping
// sessions cannot hide a sign-in failure.
void LoginViewModel::showRestoreProblem()
{
    // Why the card is up although a sign-in was stored (the keyring did not answer).
    if (m_auth && !m_auth->restoreProblem().isEmpty() && m_errorMessage.isEmpty())
        setErrorMessage(m_auth->restoreProblem());
}

AuthManager& LoginViewModel::session()
{
    // Made on first use only, so that showing the card has no side effects.
    return m_auth ? *m_auth : AuthManager::shared();
}

void LoginViewModel::setEmail(const QString& email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
    emit derivedChanged();
}

void LoginViewModel::setPassword(const QString& password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
    emit derivedChanged();
}

void LoginViewModel::setConfirmPassword(const QString& confirmPassword)
{
    if (m_confirmPassword == confirmPassword)
        return;
    m_confirmPassword = confirmPassword;
    emit confirmPasswordChanged();
    emit derivedChanged();
}

void LoginViewModel::setRegistering(bool registering)
{
    if (m_isRegistering == registering)
        return;
    m_isRegistering = registering;
    emit isRegisteringChanged();
    emit derivedChanged();
}

void LoginViewModel::setErrorMessage(const QString& text)
{
    if (m_errorMessage == text)
        return;
    m_errorMessage = text;
    emit errorMessageChanged();
}

void LoginViewModel::setInfoMessage(const QString& text)
{
    if (m_infoMessage == text)
        return;
    m_infoMessage = text;
    emit infoMessageChanged();
}

void LoginViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    // primaryDisabled reads the loading flag, so its binding must be told as well.
    emit derivedChanged();
}

bool LoginViewModel::mismatch() const
{
    // An empty confirmation is not yet a mismatch: password "abc" with nothing confirmed gives
    // false here, while primaryDisabled is already true.
    return m_isRegistering && !m_confirmPassword.isEmpty() && m_password != m_confirmPassword;
}

bool LoginViewModel::primaryDisabled() const
{
    return m_isLoading || m_email.isEmpty() || m_password.isEmpty()
        || (m_isRegistering && m_password != m_confirmPassword);
}

void LoginViewModel::toggleMode()
{
    setRegistering(!m_isRegistering);
    setErrorMessage({});
    setInfoMessage({});
}

void LoginViewModel::startRequest()
{
    setLoading(true);
    setErrorMessage({});
    setInfoMessage({});
}

void LoginViewModel::handleEmailAuth()
{
    startRequest();
    runEmailAuth();
}

QCoro::Task<void> LoginViewModel::runEmailAuth()
{
    // Turns null when the object is destroyed, which can happen while the request is suspended.
    QPointer<LoginViewModel> self(this);
    try {
        AuthManager& auth = session();
        if (m_isRegistering)
            co_await auth.createAccount(m_email, m_password);
        else
            co_await auth.signIn(m_email, m_password);
        if (self)
            setLoading(false);
    } catch (const std::exception& error) {
        if (self) {
            setErrorMessage(SignInErrorText::describe(
                error, m_isRegistering ? QStringLiteral("create the account") : QStringLiteral("sign in")));
            setLoading(false);
        }
    }
}

void LoginViewModel::handleGoogleSignIn()
{
    startRequest();
    runGoogleSignIn();
}

QCoro::Task<void> LoginViewModel::runGoogleSignIn()
{
    QPointer<LoginViewModel> self(this);
    // Taken before the browser opens: the card may be closed (and this object gone) by the time
    // it answers, and the sign-in still completes.
    QPointer<AuthManager> auth(&session());
    try {
        const GoogleSignInHelper::GoogleTokens tokens = co_await m_googleSignIn();
        if (!auth)
            co_return;
        co_await auth->signInWithGoogle(tokens.idToken, tokens.accessToken);
        if (self)
            setLoading(false);
    } catch (const AuthError& error) {
        if (self) {
            // The Google address has a password account: sign in with the password next, and
            // the account session links Google to it.
            if (error.kind() == AuthError::Kind::AccountExistsWithPassword) {
                if (error.email())
                    setEmail(*error.email());
                // The mode is set directly rather than through toggleMode, which would flip
                // whatever mode is current instead of settling on sign-in.
                setRegistering(false);
            }
            setErrorMessage(SignInErrorText::describe(error, QStringLiteral("sign in with Google")));
            setLoading(false);
        }
    } catch (const std::exception& error) {
        if (self) {
            setErrorMessage(SignInErrorText::describe(error, QStringLiteral("sign in with Google")));
            setLoading(false);
        }
    }
}

void LoginViewModel::handleForgotPassword()
{
    if (m_email.isEmpty()) {
        // Returns before startRequest, so the loading flag is not raised for a request that is not
        // sent.
        setErrorMessage(QStringLiteral("Enter your email address above, then select Forgot Password."));
        return;
    }
    startRequest();
    runPasswordReset(m_email);
}

// The address is taken by value so that the coroutine keeps its own copy: edits to the field
// during the wait change neither the request nor the confirmation text.
QCoro::Task<void> LoginViewModel::runPasswordReset(QString address)
{
    QPointer<LoginViewModel> self(this);
    try {
        AuthManager& auth = session();
        co_await auth.sendPasswordReset(address);
        if (self)
            setInfoMessage(QStringLiteral("A password reset email has been sent to ") + address + QLatin1Char('.'));
    } catch (const std::exception& error) {
        if (self)
            setErrorMessage(SignInErrorText::describe(error, QStringLiteral("send the password reset email")));
    }
    // Reached after success and after a handled failure alike, since the catch does not return.
    if (self)
        setLoading(false);
}

#include "moc_LoginViewModel.cpp"
