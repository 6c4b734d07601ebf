#pragma once

#include <QProcess>
#include <QString>

// gnome-keyring-daemon's Secret Service on the test's private session bus, unlocked with a
// throwaway password. Stopped (by its own pid) when this object goes.
class GnomeKeyring
{
public:
    GnomeKeyring() = default;
    ~GnomeKeyring();

    enum class Keyring { Unlocked, Locked };

    // Empty on success, else what went wrong and which package brings the daemon. A locked
    // keyring has no login password: every use would need a prompt, which tests cannot answer.
    QString start(Keyring keyring = Keyring::Unlocked);
    // Locks the login keyring of a started daemon for good: unlocking it needs a password prompt,
    // so it refuses every item written after. True when the daemon locked it.
    static bool lockLogin();

private:
    QProcess m_daemon;
};
