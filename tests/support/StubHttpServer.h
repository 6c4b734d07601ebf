#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP server for tests: answers each request with the next queued reply and records
// what it received. Replies can be held back and released later.
class StubHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query
        QByteArray body;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // whole lines, each ending in "\r\n"
    };

    explicit StubHttpServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    void enqueue(int status, const QByteArray& body, const QByteArray& extraHeaders = {});
    // While held, requests wait; release() answers every waiting one.
    void hold();
    void release();
    // Answers only the request that arrived last; the others keep waiting.
    void releaseLast();

    QList<Request> requests;

signals:
    void requestReceived();

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QQueue<Reply> m_replies;
    QList<QPointer<QTcpSocket>> m_waiting;
    bool m_holding = false;
};
