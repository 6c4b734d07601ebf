#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;

// A loopback HTTP server for tests: answers each request with the next queued reply and records
// what it received. Replies can be held back and released later, cut off mid-body, or trickled.
class StubHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    enum class Delivery {
        Whole,
        CutOff, // announces the whole body's length, sends `sentBytes` of it, then closes
        Trickle, // sends one body byte every `interval`
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // whole lines, each ending in "\r\n"
        Delivery delivery = Delivery::Whole;
        qsizetype sentBytes = 0;
        std::chrono::milliseconds interval { 0 };
    };

    explicit StubHttpServer(QObject* parent = nullptr);
    // On that loopback port (0: any free one), e.g. the port of a server that went away.
    explicit StubHttpServer(quint16 port, QObject* parent = nullptr);

    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }
    void enqueue(int status, const QByteArray& body, const QByteArray& extraHeaders = {});
    void enqueue(const Reply& reply);
    // While held, requests wait; release() answers every waiting one.
    void hold();
    void release();
    // Answers only the request that arrived last; the others keep waiting.
    void releaseLast();

    QList<Request> requests;
    // Every connection accepted, whether or not a request arrived on it.
    int connections = 0;

signals:
    void requestReceived();

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket);
    void trickle(QTcpSocket* socket, const QByteArray& rest, std::chrono::milliseconds interval);

    QTcpServer m_server;
    QQueue<Reply> m_replies;
    QList<QPointer<QTcpSocket>> m_waiting;
    bool m_holding = false;
};
