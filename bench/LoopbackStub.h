/*
 * A small HTTP/1.1 responder on a loopback port, for clients running on other threads. run() must
 * be invoked on the thread the object was moved to, because the server and its sockets belong to
 * the thread that creates them. Bytes from a connection then go through serve(), which answers the
 * complete requests and keeps the rest, leaving the connection open for more.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <ctime>
#include <pthread.h>

// Answers every request at once on its own thread: 200 with a small day map for a read, "{}"
// otherwise. Counts the requests answered.
class LoopbackStub : public QObject
{
public:
    std::atomic<int> answered { 0 };
    std::atomic<quint16> port { 0 };
    // Not atomic, so read it only after run() has returned, for example through a blocking queued
    // call.
    clockid_t threadClock {};

    void run()
    {
        pthread_getcpuclockid(pthread_self(), &threadClock);
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        port = m_server->serverPort();
    }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so the unanswered tail of earlier reads comes first.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                break;
            const QByteArray head = buffer.left(headerEnd);
            const qsizetype lengthAt = head.toLower().indexOf("content-length:");
            const qsizetype length = lengthAt < 0 ? 0 : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toLongLong();
            // The 4 is the \r\n\r\n after the head: a 100-byte head with a 20-byte body needs 124
            // bytes before it is answered.
            if (buffer.size() < headerEnd + 4 + length)
                break;
            const QByteArray body = head.startsWith("GET ")
                ? QByteArray(R"({"fields":{"playSecondsByDay":{"mapValue":{"fields":{"2026-12-15":{"integerValue":"1"}}}}}})")
                : QByteArray("{}");
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            buffer.remove(0, headerEnd + 4 + length);
            ++answered;
        }
        socket->setProperty("buffer", buffer);
    }

    QTcpServer* m_server = nullptr;
};
