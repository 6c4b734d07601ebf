// What the delegate does when somebody signs in or out.
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "dock/DockController.h"
#include "editor/LoopEditLibrary.h"
#include "modals/ModalPresenter.h"
#include "platform/backend/AnalyticsClient.h"
#include "platform/core/UserDefaults.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/SignInFollower.h"

// The follower sees this delegate only as SignInActions and gets the auth service it follows from
// m_deps.auth, which is called unchecked here and so must be set. Starting again replaces the
// earlier follower, which is destroyed with the assignment.
void AppDelegate::startSignInObserver()
{
    m_signInFollower = std::make_unique<SignInFollower>(m_deps.auth(), static_cast<SignInActions&>(*this));
    m_signInFollower->start();
}

// An empty uid is passed on as it is, so the analytics client receives the sign-out as well as the
// sign-in.
void AppDelegate::setAnalyticsUserId(const std::optional<QString>& uid)
{
    if (m_deps.analytics)
        m_deps.analytics->setUserId(uid);
}

void AppDelegate::startEditLibrary(const QString& uid)
{
    LoopEditLibrary::shared().start(uid);
}

void AppDelegate::stopEditLibrary()
{
    LoopEditLibrary::shared().stop();
}

void AppDelegate::startPlaylists()
{
    PlaylistLibrary::shared().start();
}

void AppDelegate::stopPlaylists()
{
    PlaylistLibrary::shared().stop(QStringLiteral("signed out"));
}

void AppDelegate::dismissLogin()
{
    // Without a presenter the request is dropped, not kept for later; the dock and onboarding
    // methods below treat a null member the same way.
    if (m_modalPresenter)
        m_modalPresenter->dismissLoginIfActive();
}

void AppDelegate::presentLogin()
{
    if (m_modalPresenter)
        m_modalPresenter->present(HomeModal::login);
}

void AppDelegate::showDock()
{
    if (m_dockController)
        m_dockController->show();
}

void AppDelegate::hideDock()
{
    if (m_dockController)
        m_dockController->hide();
}

// Without a defaults store the answer is false, so onboarding then counts as not yet seen.
bool AppDelegate::hasSeenOnboarding() const
{
    return m_deps.defaults && m_deps.defaults->boolValue(QString::fromLatin1(ModalPresenter::hasSeenOnboardingKey));
}

void AppDelegate::showOnboarding()
{
    if (m_modalPresenter)
        m_modalPresenter->setShowOnboarding(true);
}

void AppDelegate::stopAllPlayback(const QString& reason)
{
    stopLoop(reason);
}
