#pragma once

#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/KeychainQueue.h"
#include "support/AdminRequest.h"
#include "support/LocalBackendUser.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUuid>

// A new account of the local backend, signed in the way the app stores a sign-in (its session in
// the keyring of the test's session bus), so that the `tavro` a test starts is signed in.
namespace StoredSignIn {

// The account's id token; empty, with `problem` set, when the backend or the keyring failed.
inline QString store(QNetworkAccessManager& network, const QString& prefix, QString* problem)
{
    const QString email = QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
    const AdminReply account = adminRequest(
        network,
        QNetworkRequest(QUrl(LocalBackendUser::authBase() + QStringLiteral("identitytoolkit.googleapis.com/v1/accounts:signUp?key=any"))),
        "POST", {{"email", email}, {"password", "stored-pass-1"}, {"returnSecureToken", true}});
    if (account.status != 200) {
        *problem = QString::fromUtf8(account.body);
        return {};
    }
    const QJsonObject session = QJsonDocument::fromJson(account.body).object();
    const double expiry = QDateTime::currentSecsSinceEpoch() + session.value("expiresIn").toString().toDouble();
    const QString idToken = session.value("idToken").toString();
    const bool stored = KeychainHelper::write(KeychainHelper::uidKey, session.value("localId").toString())
        && KeychainHelper::write(KeychainHelper::idTokenKey, idToken)
        && KeychainHelper::write(KeychainHelper::refreshTokenKey, session.value("refreshToken").toString())
        && KeychainHelper::write(KeychainHelper::emailKey, email)
        && KeychainHelper::write(KeychainHelper::tokenExpiryKey, QString::number(expiry, 'f', 0));
    KeychainQueue::waitForDone(60000);
    if (!stored) {
        *problem = QStringLiteral("the keyring refused the session");
        return {};
    }
    return idToken;
}

} // namespace StoredSignIn
