/*
 * Carries one browser sign-in from the opened page to the redirect on a loopback port. The
 * constructor already listens, so redirectURI() knows its port before the page's URL is built;
 * start() then opens the browser and suspends until ended(). Connections pass through accept(),
 * readFrom() and answer(). The redirect, the time limit, cancel() and a browser that did not open
 * all meet in finish(), which stores the result and wakes start().
 */
#include "platform/net/WebAuthenticationSession.h"

#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"

#include <QDesktopServices>
#include <QTcpSocket>
#include <QCoroSignal>

namespace {

const char* const type = "WebAuthenticationSession";

// A browser's request line and headers fit easily; anything larger is not a redirect of ours.
constexpr qsizetype maximumRequestSize = 16 * 1024;

const QByteArray finishedPage = QByteArrayLiteral("Sign-in received. You can close this tab and return to Tavro.\n");

} // namespace

bool WebAuthenticationSession::openInSystemBrowser(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

WebAuthenticationSession::WebAuthenticationSession(QString callbackPath, QObject* parent)
    : QObject(parent)
    , m_callbackPath(std::move(callbackPath))
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(defaultTimeLimit);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] {
        Log::info(lcNet, type, QStringLiteral("no redirect within the time limit; the sign-in ends"));
        finish(std::nullopt);
    });
    connect(&m_server, &QTcpServer::newConnection, this, &WebAuthenticationSession::accept);
    // Port 0 lets the system pick a free port. A failure is only logged here; start() turns it
    // into an exception.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        Log::warning(lcNet, type, QStringLiteral("cannot listen on 127.0.0.1: ") + m_server.errorString());
}

WebAuthenticationSession::~WebAuthenticationSession() = default;

void WebAuthenticationSession::setBrowserOpener(BrowserOpener opener)
{
    m_opener = std::move(opener);
}

void WebAuthenticationSession::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit.setInterval(limit);
}

void WebAuthenticationSession::setCallbackCheck(CallbackCheck check)
{
    m_callbackCheck = std::move(check);
}

QString WebAuthenticationSession::redirectURI() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(m_callbackPath);
}

QCoro::Task<std::optional<QUrl>> WebAuthenticationSession::start(QUrl url)
{
    // A session serves one sign-in: m_ended is not set back, and finish() closes the listener.
    Q_ASSERT(!m_started);
    m_started = true;
    if (!m_server.isListening()) {
        m_ended = true;
        throw NetworkError(QNetworkReply::UnknownNetworkError,
                           QStringLiteral("The sign-in could not wait for its reply on this computer."));
    }
    m_timeLimit.start();
    if (!m_opener(url)) {
        Log::warning(lcNet, type, QStringLiteral("the browser did not open; the sign-in ends"));
        finish(std::nullopt);
    }
    // finish() may already have run, for instance when the browser did not open. Waiting then for
    // a signal that has already been emitted would never return.
    if (!m_ended)
        co_await qCoro(this, &WebAuthenticationSession::ended);
    co_return m_callback;
}

void WebAuthenticationSession::cancel()
{
    if (m_started && !m_ended) {
        Log::info(lcNet, type, QStringLiteral("cancelled"));
        finish(std::nullopt);
    }
}

void WebAuthenticationSession::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Moves the socket from the server to the session, which owns it until its disconnection
        // deletes it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
}

void WebAuthenticationSession::readFrom(QTcpSocket* socket)
{
    // A request may arrive in several pieces, so the bytes so far are kept on the socket and
    // joined with the new ones until the blank line that ends the headers.
    const QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", buffer);
    if (!buffer.contains("\r\n\r\n")) {
        if (buffer.size() > maximumRequestSize)
            answer(socket, 431, "Request Header Fields Too Large", "Request too large.\n");
        return;
    }
    // Request line: method, target (path and query), version.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const QUrl callback = QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + target,
                                            QUrl::StrictMode);
    // The leading slash matters because the target is joined directly to the port: with port 4000,
    // a target "1/cb" would read as port 40001. Only the path is compared, so the query may hold
    // anything.
    const bool isCallback = requestLine.size() == 3 && target.startsWith('/') && callback.isValid()
        && callback.path() == m_callbackPath;
    if (!isCallback) {
        answer(socket, 404, "Not Found", "Not found.\n");
        return;
    }
    if (method != "GET") {
        answer(socket, 405, "Method Not Allowed", "GET only.\n");
        return;
    }
    // A refused callback leaves m_ended false and the listener open, so the real redirect can
    // still arrive.
    if (m_callbackCheck && !m_callbackCheck(callback)) {
        Log::warning(lcNet, type, QStringLiteral("a callback that does not belong to this sign-in was refused"));
        answer(socket, 400, "Bad Request", "This reply does not belong to the sign-in under way.\n");
        return;
    }
    answer(socket, 200, "OK", finishedPage);
    if (m_started && !m_ended)
        finish(callback);
}

void WebAuthenticationSession::answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& text)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close"
                    "\r\nContent-Length: "
                  + QByteArray::number(text.size()) + "\r\n\r\n" + text);
    // Closes only after the pending bytes have been written, so the answer is not cut off.
    socket->disconnectFromHost();
}

void WebAuthenticationSession::finish(std::optional<QUrl> callback)
{
    // The first ending wins; a timeout or cancel that comes after the redirect cannot replace its
    // URL.
    if (m_ended)
        return;
    m_ended = true;
    // Stored before ended() is emitted, since the signal resumes start(), which returns this
    // value.
    m_callback = std::move(callback);
    m_timeLimit.stop();
    m_server.close();
    emit ended();
}

#include "moc_WebAuthenticationSession.cpp"
