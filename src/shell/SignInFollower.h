#pragma once

#include <QObject>

class AuthManager;
class SignInActions;

// Follows the account's signed-in flag for the rest of the run: the value current when following
// starts (once the stored sign-in has been restored), then every assignment, repeats included, each handled on a later turn of the event loop
// in the order they came. The first value only finishes the launch (restore, playlist start);
// later sign-ins bring the dock and onboarding, sign-outs stop everything and bring the sign-in card.
// A sign-in the keyring could not store is told to the user in an alert, as soon as it happens.
class SignInFollower : public QObject
{
    Q_OBJECT

public:
    // The reason every display stops with when the user signs out.
    static constexpr const char* signOutStopReason = "engine_stop";

    SignInFollower(AuthManager& auth, SignInActions& actions, QObject* parent = nullptr);

    // Starts following on the next turn of the event loop, so whatever the launch shows is up first.
    void start();
    bool isFirst() const { return m_isFirst; }

private:
    void tellSessionNotSaved();
    void follow();
    void handle(bool signedIn);
    void handleSignedIn();
    void handleSignedOut();

    AuthManager& m_auth;
    SignInActions& m_actions;
    bool m_started = false;
    bool m_isFirst = true;
};
