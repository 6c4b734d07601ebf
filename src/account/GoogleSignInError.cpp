/*
 * Builds the sign-in errors, each factory pairing a kind with its fixed message; the constructor
 * is private, so other code cannot mix the two up. Equality looks at the kind only, so rewording a
 * message leaves comparisons as they are.
 */
#include "account/GoogleSignInError.h"

GoogleSignInError::GoogleSignInError(Kind kind, const QString& message)
    : Error(message)
    , m_kind(kind)
{
}

GoogleSignInError GoogleSignInError::cancelled()
{
    return GoogleSignInError(Kind::Cancelled, QStringLiteral("Sign-in was cancelled."));
}

GoogleSignInError GoogleSignInError::invalidCallback()
{
    return GoogleSignInError(Kind::InvalidCallback, QStringLiteral("Invalid OAuth callback received."));
}

GoogleSignInError GoogleSignInError::tokenExchangeFailed()
{
    return GoogleSignInError(Kind::TokenExchangeFailed,
                             QStringLiteral("Failed to exchange authorization code for tokens."));
}

GoogleSignInError GoogleSignInError::missingToken()
{
    return GoogleSignInError(Kind::MissingToken, QStringLiteral("Google sign-in did not return required tokens."));
}
