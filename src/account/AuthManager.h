#pragma once

#include "account/AuthError.h"
#include "account/IdentityClient.h"

#include <QObject>
#include <QHash>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class NewsletterRegistration;

// Raised when a value of the build or of the options file is missing.
class ConfigurationError : public Error
{
public:
    using Error::Error;
};

// The account service: whether somebody is signed in, who, and a fresh identity token for them.
// Lives on the main thread. The session is stored in the keychain, read once when the manager is
// made and kept in memory for the run; every keychain call runs off the GUI thread (KeychainQueue),
// so a keyring that is slow to answer holds up nothing but the restore, which gives up after
// restoreTimeLimit and starts the run signed out.
class AuthManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged FINAL)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY restoreFinished FINAL)
    // Why the stored sign-in could not be restored, for the sign-in card; empty when it could.
    Q_PROPERTY(QString restoreProblem READ restoreProblem NOTIFY restoreFinished FINAL)
    Q_PROPERTY(QString uid READ uid NOTIFY uidChanged FINAL)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged FINAL)

public:
    using AuthError = ::AuthError;
    using AuthResult = ::AuthResult;

    // A Google sign-in waiting to be linked to the password account with the same e-mail.
    struct GoogleCredential
    {
        QString idToken;
        std::optional<QString> email;
    };

    // How long the restore waits for the keyring before the run starts signed out.
    static constexpr std::chrono::milliseconds defaultRestoreTimeLimit = std::chrono::seconds(10);
    static inline const QString keyringUnreachableText = QStringLiteral(
        "The system keyring could not be reached, so your sign-in could not be restored. Please sign in again.");
    static inline const QString sessionNotSavedText = QStringLiteral(
        "Your sign-in could not be saved in the system keyring, so Tavro will ask again next time.");

    // The options file among the resources, holding "API_KEY".
    static inline const QString optionsFile = QStringLiteral(":/tavro/backend-options.json");

    // The application's instance, made on first use; a missing API key ends the process.
    static AuthManager& shared();

    // Starts restoring the stored session; restoreFinished() tells when it is known. The newsletter
    // registration is not owned and may be null.
    AuthManager(IdentityClient::Configuration configuration, HttpClient& http,
                NewsletterRegistration* newsletter = nullptr, QObject* parent = nullptr);
    ~AuthManager() override;

    void setNewsletterRegistration(NewsletterRegistration* newsletter);
    // Measured from now when the restore is still waiting.
    void setRestoreTimeLimit(std::chrono::milliseconds limit);

    // True until the stored session has been read, or the keyring has failed to answer in time.
    bool isRestoring() const { return m_restoring; }
    QString restoreProblem() const { return m_restoreProblem; }

    bool isSignedIn() const { return m_isSignedIn; }
    // Empty when nobody is signed in.
    QString uid() const { return m_uid.value_or(QString()); }
    // Empty when nobody is signed in or the account has no e-mail.
    QString email() const { return m_email.value_or(QString()); }
    const std::optional<GoogleCredential>& pendingGoogleCredential() const { return m_pendingGoogleCredential; }

    // Each throws AuthError, or a NetworkError unchanged.
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> createAccount(QString email, QString password);
    QCoro::Task<void> sendPasswordReset(QString email);
    // The access token is accepted for the sign-in flow's sake and not used.
    QCoro::Task<void> signInWithGoogle(QString idToken, QString accessToken);
    Q_INVOKABLE void signOut();

    // A valid identity token, refreshed first when it expires within 60 s.
    QCoro::Task<QString> getIDToken();

    // The "API_KEY" text of an options file; throws ConfigurationError naming the file and entry.
    static QString loadAPIKey(const QString& path);
    // The same, but a missing key ends the process with a message and exit status 1: the
    // application cannot run without it.
    static QString loadAPIKeyOrExit(const QString& path);

signals:
    void isSignedInChanged(bool isSignedIn);
    void uidChanged(const QString& uid);
    void emailChanged(const QString& email);
    // A refresh in flight has settled; callers that joined it pick up its outcome.
    void refreshSettled();
    // The stored session is known (signed in or not); emitted once, after the published values.
    void restoreFinished();
    // A sign-in holds for this run only: the keyring refused its items (sessionNotSavedText).
    void sessionNotSaved();

private:
    struct PendingRefresh;
    // The session kept in memory for the run, as stored in the keychain.
    struct Session
    {
        QString idToken;
        QString refreshToken;
        QString uid;
        std::optional<QString> email;
        QString tokenExpiry;
    };

    void restoreSession();
    QCoro::Task<void> readStoredSession();
    void applyStoredSession(const QHash<QString, QString>& values);
    void giveUpRestore(const QString& why);
    void finishRestore();
    QCoro::Task<void> saveSession(Session session, quint64 generation);
    void applyAuthResult(const AuthResult& result);
    QCoro::Task<AuthResult> authRequest(QString endpoint, QJsonObject body);
    // An account request whose reply may start a session: throws notAuthenticated when a
    // sign-out or another sign-in came first, or the manager is gone.
    QCoro::Task<AuthResult> sessionRequest(QString endpoint, QJsonObject body);
    QCoro::Task<QString> refreshToken();
    QCoro::Task<QString> performRefresh();
    QCoro::Task<void> linkGoogleCredential(QString googleIdToken);
    QCoro::Task<void> registerMailchimp();
    QCoro::Task<void> refreshRestoredSession();
    void storeTokens(const QString& idToken, const QString& refreshToken, const QString& expiresIn);

    void publishUid(std::optional<QString> uid);
    void publishEmail(std::optional<QString> email);
    void publishSignedIn(bool signedIn);

    IdentityClient m_identity;
    NewsletterRegistration* m_newsletter;
    bool m_isSignedIn = false;
    std::optional<QString> m_uid;
    std::optional<QString> m_email;
    std::optional<GoogleCredential> m_pendingGoogleCredential;
    // Changes with every sign-in and sign-out, so a refresh started for one session never
    // writes into another.
    quint64 m_sessionGeneration = 0;
    std::shared_ptr<PendingRefresh> m_refreshInFlight;
    std::optional<Session> m_session;
    bool m_restoring = true;
    QString m_restoreProblem;
    QTimer m_restoreTimeLimit;
};
