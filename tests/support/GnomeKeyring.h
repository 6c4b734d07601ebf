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

    // Empty on success, else what went wrong and which package brings the daemon.
    QString start();

private:
    QProcess m_daemon;
};
