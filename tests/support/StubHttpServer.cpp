/*
 * Accepts loopback connections and gathers the bytes of each socket until a whole request is
 * there. The request is then recorded in `requests`, announced by requestReceived(), and either
 * answered at once or parked in m_waiting while the server holds. A reply leaves the queue when a
 * request is answered, not when it arrives, so the order of answering decides who gets which
 * reply.
 */
#include "StubHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

StubHttpServer::StubHttpServer(QObject* parent)
    : StubHttpServer(0, parent)
{
}

StubHttpServer::StubHttpServer(quint16 port, QObject* parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            // Starts as a child of m_server; from here on it lives until this object goes, as
            // nothing here deletes it sooner.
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
    enqueue(Reply { status, body, extraHeaders });
}

void StubHttpServer::enqueue(const Reply& reply)
{
    m_replies.enqueue(reply);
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
    // With requests A and B waiting and replies 1 and 2 queued, this sends 1 to B; a later
    // release() sends 2 to A.
    const QPointer<QTcpSocket> socket = m_waiting.takeLast();
    if (socket)
        answer(socket);
}

void StubHttpServer::readFrom(QTcpSocket* socket)
{
    // One request per connection, as its replies say ("Connection: close"): a client that sends
    // another on it before seeing the close sends it again on a new connection.
    if (socket->property("answered").toBool())
        return;
    // A request may come in several pieces, so what has arrived is kept on the socket between
    // calls.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = headerLines.takeFirst().trimmed().split(' ');
    Request request { requestLine.value(0), requestLine.value(1), {}, {} };
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype contentLength = request.headers.value("content-length").toLongLong();
    // 4 is the length of the blank line's "\r\n\r\n": headers ending at 100 and a content length
    // of 20 need 124 bytes. Without that header the length is 0.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    requests.append(request);
    socket->setProperty("buffer", QByteArray());
    // Set before the signal, so bytes that arrive while a slot runs cannot become a second
    // request. A directly connected slot can still enqueue the reply or call hold() for this one.
    socket->setProperty("answered", true);
    emit requestReceived();
    if (m_holding)
        m_waiting.append(socket);
    else
        answer(socket);
}

void StubHttpServer::answer(QTcpSocket* socket)
{
    const Reply reply = m_replies.isEmpty() ? Reply { 500, "no reply queued", {} } : m_replies.dequeue();
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n" + reply.extraHeaders
                  + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(reply.body.size()) + "\r\n\r\n");
    switch (reply.delivery) {
    case Delivery::Whole:
        socket->write(reply.body);
        socket->disconnectFromHost();
        break;
    case Delivery::CutOff:
        socket->write(reply.body.left(reply.sentBytes));
        socket->disconnectFromHost();
        break;
    case Delivery::Trickle:
        trickle(socket, reply.body, reply.interval);
        break;
    }
}

void StubHttpServer::trickle(QTcpSocket* socket, const QByteArray& rest, std::chrono::milliseconds interval)
{
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(rest.left(1));
    const QPointer<QTcpSocket> alive(socket);
    // Three bytes go out at 0, 1 and 2 intervals, and the connection closes at 3. The client may
    // leave in between, hence the check.
    QTimer::singleShot(interval, this, [this, alive, rest = rest.mid(1), interval] {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            trickle(alive, rest, interval);
    });
}
