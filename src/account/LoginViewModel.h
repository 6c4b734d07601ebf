#pragma once

#include "account/GoogleSignInHelper.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class AuthManager;

// The sign-in card's state and actions: e-mail and password sign-in, account creation, the
// password-reset mail and Google sign-in, all through the account session. Texts are sent as
// typed; the identity service judges them. Lives on the main thread.
class LoginViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The account session the actions call; the application's one when not given.
    Q_PROPERTY(QObject* auth READ auth WRITE setAuth NOTIFY authChanged FINAL)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged FINAL)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged FINAL)
    Q_PROPERTY(bool isRegistering READ isRegistering NOTIFY isRegisteringChanged FINAL)
    // Empty when no line is shown.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(QString infoMessage READ infoMessage NOTIFY infoMessageChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(bool mismatch READ mismatch NOTIFY derivedChanged FINAL)
    Q_PROPERTY(bool primaryDisabled READ primaryDisabled NOTIFY derivedChanged FINAL)

public:
    using GoogleSignIn = std::function<QCoro::Task<GoogleSignInHelper::GoogleTokens>()>;

    // The application's Google sign-in; the account session is given, or the application's one.
    explicit LoginViewModel(QObject* parent = nullptr);
    LoginViewModel(AuthManager& auth, GoogleSignIn googleSignIn, QObject* parent = nullptr);

    QObject* auth() const;
    void setAuth(QObject* auth);

    const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    const QString& confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& confirmPassword);
    bool isRegistering() const { return m_isRegistering; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& infoMessage() const { return m_infoMessage; }
    bool isLoading() const { return m_isLoading; }

    // Creating an account with a confirmation typed that differs from the password.
    bool mismatch() const;
    bool primaryDisabled() const;

    // The primary button: signs in, or creates the account in create-account mode.
    Q_INVOKABLE void handleEmailAuth();
    Q_INVOKABLE void handleGoogleSignIn();
    Q_INVOKABLE void handleForgotPassword();
    // Between signing in and creating an account; the fields keep their texts.
    Q_INVOKABLE void toggleMode();

signals:
    void authChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void isRegisteringChanged();
    void errorMessageChanged();
    void infoMessageChanged();
    void isLoadingChanged();
    void derivedChanged();

private:
    QCoro::Task<void> runEmailAuth();
    QCoro::Task<void> runGoogleSignIn();
    QCoro::Task<void> runPasswordReset(QString address);
    void startRequest();
    void showRestoreProblem();
    void setRegistering(bool registering);
    void setErrorMessage(const QString& text);
    void setInfoMessage(const QString& text);
    void setLoading(bool loading);

    AuthManager& session();

    QPointer<AuthManager> m_auth;
    GoogleSignIn m_googleSignIn;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    bool m_isRegistering = false;
    QString m_errorMessage;
    QString m_infoMessage;
    bool m_isLoading = false;
};
