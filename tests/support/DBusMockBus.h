#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantMap>

#include <memory>

// A private bus for python3-dbusmock services, never the machine's own.
// Kind::System starts its own dbus-daemon and stands in for the system bus; Kind::Session uses the
// private session bus the test runs in (tavro_add_test ... DBUS).
class DBusMockBus
{
public:
    enum class Kind { System, Session };

    explicit DBusMockBus(Kind kind);
    ~DBusMockBus();
    DBusMockBus(const DBusMockBus&) = delete;
    DBusMockBus& operator=(const DBusMockBus&) = delete;

    // Empty when the bus is up; else what went wrong and which package brings the missing piece.
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    QDBusConnection connection() const;

    // Starts a dbusmock template (logind, upower, power_profiles_daemon, ...) and waits for its name.
    bool startTemplate(const QString& templateName, const QString& busName, const QVariantMap& parameters = {});
    // Starts a bare mock object that owns busName at path with the main interface.
    bool startObject(const QString& busName, const QString& path, const QString& interface);
    // Stops every mock started here.
    void stopMocks();

    // Calls a method on a mock; returns the reply (an error message on failure).
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // org.freedesktop.DBus.Mock helpers.
    QDBusMessage emitSignal(const QString& service, const QString& path, const QString& interface, const QString& name,
                            const QString& signature, const QVariantList& arguments) const;
    QDBusMessage updateProperties(const QString& service, const QString& path, const QString& interface,
                                  const QVariantMap& properties) const;

private:
    bool startMock(const QStringList& arguments, const QString& busName);

    Kind m_kind;
    QString m_error;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<QProcess> m_daemon;
    QList<QProcess*> m_mocks;
};
