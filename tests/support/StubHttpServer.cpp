#include "StubHttpServer.h"

#include <QTcpSocket>

StubHttpServer::StubHttpServer(QObject* parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    });
}

QString StubHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void StubHttpServer::enqueue(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    m_replies.enqueue({ status, body, extraHeaders });
}

void StubHttpServer::hold()
{
    m_holding = true;
}

void StubHttpServer::release()
{
    m_holding = false;
    const auto waiting = std::exchange(m_waiting, {});
    for (const QPointer<QTcpSocket>& socket : waiting)
        if (socket)
            answer(socket);
}

void StubHttpServer::releaseLast()
{
    if (m_waiting.isEmpty())
        return;
    const QPointer<QTcpSocket> socket = m_waiting.takeLast();
    if (socket)
        answer(socket);
}

void StubHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
    qsizetype contentLength = 0;
    for (const QByteArray& line : headerLines)
        if (line.toLower().startsWith("content-length:"))
            contentLength = line.mid(15).trimmed().toLongLong();
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    const QList<QByteArray> requestLine = headerLines.first().trimmed().split(' ');
    requests.append({ requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, contentLength) });
    socket->setProperty("buffer", QByteArray());
    emit requestReceived();
    if (m_holding)
        m_waiting.append(socket);
    else
        answer(socket);
}

void StubHttpServer::answer(QTcpSocket* socket)
{
    const Reply reply = m_replies.isEmpty() ? Reply { 500, "no reply queued", {} } : m_replies.dequeue();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n"
        + reply.extraHeaders + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}
