#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

// A browser sign-in as desktop applications do it on Linux: the system browser (which shares
// the user's cookies) opens the sign-in page, and a listener on 127.0.0.1 at a random port
// receives the redirect that ends it. The first request to the callback path that passes the
// callback check ends the session; one that fails it answers 400 and the session keeps waiting
// (any local process can reach the listener), other paths answer 404. A closed browser tab cannot be seen from here, so the session also
// ends, without a callback, when cancelled or when no redirect arrives within the time limit.
class WebAuthenticationSession : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeLimit = std::chrono::minutes(5);
    // Opens a URL in the user's browser; false when no browser could be started.
    using BrowserOpener = std::function<bool(const QUrl&)>;
    // Whether a request to the callback path is the redirect of this sign-in (its state matches).
    using CallbackCheck = std::function<bool(const QUrl&)>;
    static bool openInSystemBrowser(const QUrl& url);

    // Starts listening at once; callbackPath is the redirect's path, such as "/oauth2redirect/app".
    explicit WebAuthenticationSession(QString callbackPath, QObject* parent = nullptr);
    ~WebAuthenticationSession() override;

    void setBrowserOpener(BrowserOpener opener);
    void setTimeLimit(std::chrono::milliseconds limit);
    // Without a check, every request to the callback path ends the session.
    void setCallbackCheck(CallbackCheck check);

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port><callbackPath>": the redirect URI to give the sign-in page.
    QString redirectURI() const;

    // Opens the page in the browser and waits for the redirect: its whole URL, or nothing when
    // the session was cancelled, timed out, or the browser did not open. Throws NetworkError
    // when the listener could not be opened. Call once.
    QCoro::Task<std::optional<QUrl>> start(QUrl url);
    // Ends a waiting session without a callback (the user gave up); nothing once it has ended.
    void cancel();
    bool hasEnded() const { return m_ended; }

signals:
    void ended();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& text);
    void finish(std::optional<QUrl> callback);

    QString m_callbackPath;
    QTcpServer m_server;
    QTimer m_timeLimit;
    BrowserOpener m_opener = &WebAuthenticationSession::openInSystemBrowser;
    CallbackCheck m_callbackCheck;
    bool m_started = false;
    bool m_ended = false;
    std::optional<QUrl> m_callback;
};
