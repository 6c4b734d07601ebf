#pragma once

#include "platform/core/Error.h"

#include <optional>

// The account service's errors; message() is the text the user sees.
class AuthError : public Error
{
public:
    enum class Kind { ServerError, AccountExistsWithPassword, NotAuthenticated, TokenRefreshFailed };

    // The server's own error code, or "HTTP <status>", or a fixed text of this client.
    static AuthError serverError(const QString& text);
    // A Google sign-in found a password account with the e-mail; it is linked at the next password sign-in.
    static AuthError accountExistsWithPassword(const std::optional<QString>& email);
    static AuthError notAuthenticated();
    static AuthError tokenRefreshFailed();

    Kind kind() const { return m_kind; }
    // The e-mail of accountExistsWithPassword, for the login form.
    const std::optional<QString>& email() const { return m_email; }

private:
    AuthError(Kind kind, const QString& message, std::optional<QString> email = std::nullopt);

    Kind m_kind;
    std::optional<QString> m_email;
};
