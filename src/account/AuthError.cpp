/*
 * Pairs each failure of the account service with a Kind that callers can test and a message; the
 * constructor is private, so errors are made through the factories.
 */
#include "account/AuthError.h"

// Only accountExistsWithPassword passes an e-mail; the other factories leave it at the default,
// nullopt.
AuthError::AuthError(Kind kind, const QString& message, std::optional<QString> email)
    : Error(message)
    , m_kind(kind)
    , m_email(std::move(email))
{
}

AuthError AuthError::serverError(const QString& text)
{
    return AuthError(Kind::ServerError, text);
}

AuthError AuthError::accountExistsWithPassword(const std::optional<QString>& email)
{
    return AuthError(Kind::AccountExistsWithPassword,
                     QStringLiteral("This email is registered with a password. Sign in with your password and "
                                    "Google sign-in will be linked automatically."),
                     email);
}

AuthError AuthError::notAuthenticated()
{
    return AuthError(Kind::NotAuthenticated, QStringLiteral("Not signed in"));
}

AuthError AuthError::tokenRefreshFailed()
{
    return AuthError(Kind::TokenRefreshFailed, QStringLiteral("Session expired. Please sign in again."));
}
