/*
 * Turns a failed account request into one line for the card. describe logs the raw text first,
 * then picks by error type: an AuthError is shown as it is, looked up by service code or reduced
 * to a reason; a NetworkError becomes a reason drawn from its code; another error of the
 * application is shown only when its text reads as a sentence. What remains gets a general reason.
 * Reasons are written without a full stop because describe's template adds it.
 */
#include "account/SignInErrorText.h"

#include "account/AuthError.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// The identity service's codes a user can act on. Its code may carry a note: "WEAK_PASSWORD : …".
QString textForCode(const QString& code)
{
    static const QHash<QString, QString> texts {
        { "EMAIL_NOT_FOUND", "There is no account with this email address." },
        { "INVALID_PASSWORD", "The password is not right for this account." },
        { "INVALID_LOGIN_CREDENTIALS", "The email address or password is not right." },
        { "EMAIL_EXISTS", "An account with this email address already exists. Sign in instead." },
        { "INVALID_EMAIL", "That email address is not valid." },
        { "MISSING_EMAIL", "Enter your email address." },
        { "MISSING_PASSWORD", "Enter a password." },
        { "WEAK_PASSWORD", "Choose a password of at least 6 characters." },
        { "USER_DISABLED", "This account has been turned off." },
        { "TOO_MANY_ATTEMPTS_TRY_LATER", "Too many attempts. Wait a while, then try again." },
        { "INVALID_IDP_RESPONSE", "Google's answer could not be used to sign you in. Please try again." },
    };
    // Only the part before the first space is looked up, so "WEAK_PASSWORD : …" finds
    // WEAK_PASSWORD; an unlisted code gives an empty string, which describe takes as unknown.
    return texts.value(code.section(QLatin1Char(' '), 0, 0));
}

// Why the server refused, after "Couldn't <request>: ".
QString reasonForServerText(const QString& text)
{
    static const QRegularExpression status(QStringLiteral("^HTTP (\\d+)$"));
    if (const QRegularExpressionMatch match = status.match(text); match.hasMatch())
        return QStringLiteral("the server answered %1").arg(match.captured(1));
    if (text == QLatin1String("Invalid response") || text == QLatin1String("Invalid JSON response"))
        return QStringLiteral("the server's answer could not be read");
    return QStringLiteral("the server refused it");
}

// A text of this application's own: a sentence, not a code.
bool isSentence(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) && text.contains(QLatin1Char(' '));
}

QString reasonForNetwork(QNetworkReply::NetworkError code)
{
    // Qt reports a transfer timeout as a cancelled operation, so both codes count as a slow
    // server.
    if (code == QNetworkReply::TimeoutError || code == QNetworkReply::OperationCanceledError)
        return QStringLiteral("the server took too long to answer");
    return QStringLiteral("the server could not be reached");
}

} // namespace

namespace SignInErrorText {

QString describe(const std::exception& error, const QString& failed)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    const QString detail = own ? own->message() : QString::fromUtf8(error.what());
    Log::info(lcAccount(), "LoginViewModel", QStringLiteral("could not %1: %2").arg(failed, detail));

    const QString couldnt = QStringLiteral("Couldn't %1: %2.");
    if (const auto* auth = dynamic_cast<const AuthError*>(&error)) {
        // Kinds other than ServerError carry a text that is shown unchanged; a ServerError's text
        // is too when it reads as a sentence.
        if (auth->kind() != AuthError::Kind::ServerError || isSentence(detail))
            return detail;
        const QString known = textForCode(detail);
        // For example, "HTTP 503" while signing in becomes "Couldn't sign in: the server answered
        // 503."
        return known.isEmpty() ? couldnt.arg(failed, reasonForServerText(detail)) : known;
    }
    if (const auto* network = dynamic_cast<const NetworkError*>(&error))
        return couldnt.arg(failed, reasonForNetwork(network->code()));
    // The browser sign-in's own errors and the keyring's texts are sentences of this application.
    if (own && isSentence(detail))
        return detail;
    return couldnt.arg(failed, QStringLiteral("something unexpected went wrong"));
}

} // namespace SignInErrorText
