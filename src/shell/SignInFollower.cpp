/*
 * Turns changes of the account's signed-in flag into an ordered series of calls on the actions
 * object. start() schedules follow(), which waits for any restore to finish, subscribes to later
 * changes and then handles the current value directly. handle() picks the signed-in or signed-out
 * path, and m_isFirst separates the launch value from later ones.
 */
#include "shell/SignInFollower.h"

#include "account/AuthManager.h"
#include "modals/ModalPresenter.h"
#include "shell/SignInActions.h"

#include <QTimer>

SignInFollower::SignInFollower(AuthManager& auth, SignInActions& actions, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_actions(actions)
{
    connect(&m_auth, &AuthManager::sessionNotSaved, this, &SignInFollower::tellSessionNotSaved);
}

void SignInFollower::tellSessionNotSaved()
{
    TavroAlert alert;
    alert.icon = QStringLiteral("exclamationmark.triangle");
    alert.title = QStringLiteral("Sign-in not saved");
    alert.message = AuthManager::sessionNotSavedText;
    alert.primaryLabel = QStringLiteral("OK");
    ModalPresenter::alert(alert);
}

void SignInFollower::start()
{
    // A second call must not schedule follow() again, since that would connect handle() twice and
    // run each change twice.
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, &SignInFollower::follow);
}

void SignInFollower::follow()
{
    // The first value is the stored sign-in, known once the keyring has answered or given up.
    if (m_auth.isRestoring()) {
        // follow() runs again from the top when the restore ends; the single-shot connection keeps
        // a later signal from subscribing once more.
        connect(&m_auth, &AuthManager::restoreFinished, this, &SignInFollower::follow, Qt::SingleShotConnection);
        return;
    }
    // Queued: an assignment is handled after the code that made it has returned, in order.
    connect(&m_auth, &AuthManager::isSignedInChanged, this, &SignInFollower::handle, Qt::QueuedConnection);
    handle(m_auth.isSignedIn());
}

void SignInFollower::handle(bool signedIn)
{
    if (signedIn)
        handleSignedIn();
    else if (!m_isFirst)
        handleSignedOut();
    // Cleared only after the handlers, because handleSignedIn() reads it. If the first value is
    // false, no action is called, and the next true counts as a later sign-in that dismisses the
    // login and shows the dock.
    m_isFirst = false;
}

void SignInFollower::handleSignedIn()
{
    const QString uid = m_auth.uid();
    if (!uid.isEmpty())
        m_actions.setAnalyticsUserId(uid);
    m_actions.updateAnalyticsUserProperties();
    if (m_isFirst)
        m_actions.restoreLastLoop();
    // Without a uid the edit library and the analytics id are skipped, while the other steps still
    // run.
    if (!uid.isEmpty())
        m_actions.startEditLibrary(uid);
    if (m_isFirst) {
        m_actions.startPlaylists();
        return;
    }
    m_actions.dismissLogin();
    m_actions.showDock();
    if (!m_actions.hasSeenOnboarding())
        m_actions.showOnboarding();
}

void SignInFollower::handleSignedOut()
{
    m_actions.setAnalyticsUserId(std::nullopt);
    m_actions.stopAllPlayback(QString::fromLatin1(signOutStopReason));
    m_actions.stopEditLibrary();
    m_actions.stopPlaylists();
    m_actions.hideDock();
    m_actions.presentLogin();
    m_actions.closeSettings();
}

#include "moc_SignInFollower.cpp"
