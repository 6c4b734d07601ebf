/*
 * Runs a secret service daemon as a child process and reports success only once its name is on the
 * session bus. start() first rules out a missing program or bus, then launches the daemon, passes
 * the password if the keyring is to be open, and polls. lockLogin() calls whichever daemon owns
 * the name, so it needs a successful start() before it.
 */
#include "GnomeKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

GnomeKeyring::~GnomeKeyring()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        // Collects a killed process too; when the daemon has already ended, this returns at once.
        m_daemon.waitForFinished(3000);
    }
}

QString GnomeKeyring::start(Keyring keyring)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return QStringLiteral("gnome-keyring-daemon is missing (scripts/setup installs package gnome-keyring)");
    if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QLatin1String("disabled")))
        return QStringLiteral("no private session bus: register the test with the DBUS option");

    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("--foreground"), QStringLiteral("--components=secrets") };
    if (keyring == Keyring::Unlocked)
        arguments << QStringLiteral("--unlock");
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_daemon.waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
    if (keyring == Keyring::Unlocked) {
        m_daemon.write("pw");
        m_daemon.waitForBytesWritten(5000);
    }
    // With --unlock the daemon reads the password up to the end of its input, so the channel has
    // to be closed.
    m_daemon.closeWriteChannel();

    QElapsedTimer waited;
    waited.start();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    while (waited.elapsed() < 10000) {
        // A started process is not yet reachable, as it claims the name some time later. Without a
        // bus the loop runs out its 10 s.
        if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("gnome-keyring-daemon did not offer the Secret Service within 10 s");
}

bool GnomeKeyring::lockLogin()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    // The paths are wrapped as one value so that they go out as a single array argument. An error
    // reply or no answer gives false.
    const QDBusMessage locked = service.call(
        QStringLiteral("Lock"),
        QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath("/org/freedesktop/secrets/collection/login") }));
    return locked.type() == QDBusMessage::ReplyMessage;
}
