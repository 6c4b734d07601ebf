/*
 * Runs python3-dbusmock processes on a bus of the test's own and talks to them over one named Qt
 * connection. The constructor settles on a bus address, taken from the environment or from a
 * dbus-daemon it starts, and then either fills m_error or picks a connection name. Starting a mock
 * spawns a Python child that gets the address through its environment, and polls the bus until the
 * expected name is owned. Method calls go over the same connection and block, and the destructor
 * takes down mocks, connection and daemon in that order.
 */
#include "DBusMockBus.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {
// Debian's interpreter: the python3 first on PATH may be another one without Debian's modules.
const QString debianPython = QStringLiteral("/usr/bin/python3");
// Shared by both kinds, so two instances never get the same connection name, for example
// tavro-mock-system-1 and then tavro-mock-session-2. Qt looks connections up by name and would
// hand the second instance the first one's bus.
int connectionSerial = 0;
} // namespace

// Failure is reported through m_error, not thrown. Each failing path leaves m_connectionName
// empty, which connection() and the destructor test for.
DBusMockBus::DBusMockBus(Kind kind)
    : m_kind(kind)
{
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py"))) {
        m_error = QStringLiteral("python3-dbusmock is missing (scripts/setup installs it)");
        return;
    }
    if (kind == Kind::Session) {
        m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (m_address.isEmpty() || m_address.startsWith(QLatin1String("disabled:")))
            m_error = QStringLiteral("no private session bus: register the test with tavro_add_test(... DBUS)");
        else
            m_connectionName = QStringLiteral("tavro-mock-session-%1").arg(++connectionSerial);
        return;
    }
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral("dbus-daemon"));
    // The session configuration lets a client own names that the system configuration refuses
    // without a policy file. With --nofork the daemon stays our direct child, so terminate()
    // reaches it, and --print-address=1 puts its address on the standard output read below.
    m_daemon->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start (scripts/setup installs package dbus)");
        return;
    }
    // Waits for a whole line, because a chunk that ends in the middle of the address would
    // otherwise be taken for all of it.
    QDeadlineTimer deadline(5000);
    while (!m_daemon->canReadLine() && !deadline.hasExpired())
        m_daemon->waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    m_connectionName = QStringLiteral("tavro-mock-system-%1").arg(++connectionSerial);
}

DBusMockBus::~DBusMockBus()
{
    // The mocks end while their bus is still up. For Kind::Session m_daemon is null, so the bus
    // the test runs in is left alone.
    stopMocks();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(1000);
    }
}

QDBusConnection DBusMockBus::connection() const
{
    // Without a bus the caller gets a connection that was never opened, so calls on it come back
    // as errors and do not land on another bus.
    if (m_connectionName.isEmpty())
        return QDBusConnection(QStringLiteral("tavro-mock-none"));
    // The first call opens the connection; later ones get the same one back, since Qt returns an
    // existing connection when the name is already known.
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

bool DBusMockBus::startTemplate(const QString& templateName, const QString& busName, const QVariantMap& parameters)
{
    // dbusmock takes template parameters as one JSON object, such as {"Key":true}. An empty map
    // leaves -p out, so the template keeps its defaults.
    QStringList arguments{QStringLiteral("-t"), templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("-p") << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
    return startMock(arguments, busName);
}

bool DBusMockBus::startObject(const QString& busName, const QString& path, const QString& interface)
{
    return startMock({busName, path, interface}, busName);
}

bool DBusMockBus::startMock(const QStringList& arguments, const QString& busName)
{
    if (!m_error.isEmpty())
        return false;
    auto* mock = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Option and variable have to match: --system makes the mock look up DBUS_SYSTEM_BUS_ADDRESS,
    // and without our address there it would try the machine's system bus.
    const QString busOption = m_kind == Kind::System ? QStringLiteral("--system") : QStringLiteral("--session");
    environment.insert(m_kind == Kind::System ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS") : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       m_address);
    mock->setProcessEnvironment(environment);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->setStandardOutputFile(QProcess::nullDevice());
    mock->start(debianPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), busOption} + arguments);
    // Listed before the start is checked, so stopMocks() also frees a mock that failed to start.
    m_mocks.append(mock);
    // Generous deadlines: a Python interpreter starts slowly on a busy machine.
    if (!mock->waitForStarted(30000))
        return false;
    // A started process does not own its name yet, so the bus is asked every 20 ms. A mock that
    // has exited ends the wait early instead of using up the 30 seconds.
    const QDBusConnection bus = connection();
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (bus.interface() && bus.interface()->isServiceRegistered(busName))
            return true;
        if (mock->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

void DBusMockBus::stopMocks()
{
    for (QProcess* mock : std::as_const(m_mocks)) {
        if (mock->state() != QProcess::NotRunning) {
            mock->terminate();
            if (!mock->waitForFinished(3000))
                mock->kill();
            mock->waitForFinished(1000);
        }
        delete mock;
    }
    m_mocks.clear();
}

QDBusMessage DBusMockBus::call(const QString& service, const QString& path, const QString& interface,
                               const QString& method, const QVariantList& arguments) const
{
    // Blocks for at most five seconds; a timeout comes back as an error message like other
    // failures.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return connection().call(message, QDBus::Block, 5000);
}

QDBusMessage DBusMockBus::emitSignal(const QString& service, const QString& path, const QString& interface,
                                     const QString& name, const QString& signature, const QVariantList& arguments) const
{
    // The mock sends the signal from its own connection, so listeners that match on the sender
    // accept it. `signature` needs one D-Bus type per argument, for example "sb" for a string and
    // a boolean.
    QVariantList wrapped;
    for (const QVariant& argument : arguments)
        wrapped.append(QVariant::fromValue(QDBusVariant(argument)));
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
                {interface, name, signature, wrapped});
}

QDBusMessage DBusMockBus::updateProperties(const QString& service, const QString& path, const QString& interface,
                                           const QVariantMap& properties) const
{
    // The mock stores the new values and announces them with PropertiesChanged, as a real service
    // would.
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"),
                {interface, properties});
}
