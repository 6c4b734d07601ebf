#pragma once

#include <QString>

#include <exception>

// What the sign-in card says when an account request fails: what failed and, when known, why, in
// plain words. The identity service's own codes ("EMAIL_NOT_FOUND", "HTTP 503") and the error's
// own text go to the log only.
namespace SignInErrorText {

// `failed` names the request as it follows "Couldn't ": "sign in", "create the account", …
QString describe(const std::exception& error, const QString& failed);

} // namespace SignInErrorText
