#pragma once

#include "platform/core/Error.h"

// Why a Google sign-in gave no tokens; message() is the text the user sees.
class GoogleSignInError : public Error
{
public:
    enum class Kind { Cancelled, InvalidCallback, TokenExchangeFailed, MissingToken };

    static GoogleSignInError cancelled();
    static GoogleSignInError invalidCallback();
    static GoogleSignInError tokenExchangeFailed();
    static GoogleSignInError missingToken();

    Kind kind() const { return m_kind; }
    // Two errors are the same when their kinds are.
    bool operator==(const GoogleSignInError& other) const { return m_kind == other.m_kind; }

private:
    GoogleSignInError(Kind kind, const QString& message);

    Kind m_kind;
};
