#pragma once

#include <QTcpSocket>
#include <QUrl>

// Empty when the local backend's identity emulator answers at host ("127.0.0.1:9099"); otherwise
// the message a test fails with.
inline QString authEmulatorUnreachable(const QString& host)
{
    QTcpSocket probe;
    const QUrl address(QStringLiteral("http://") + host);
    probe.connectToHost(address.host(), quint16(address.port(9099)));
    if (probe.waitForConnected(3000))
        return {};
    return QStringLiteral("The auth emulator at %1 is unreachable (set TAVRO_AUTH_EMULATOR_HOST, or start the local "
                          "backend with scripts/peers start)")
        .arg(host);
}
