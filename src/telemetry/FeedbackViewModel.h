#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

// The state and rules of the "Help & Feedback" sheet: the message and how many characters it
// still needs, one send at a time through the cloud function, its outcome, and the support
// address. Each sheet makes its own, so every opening starts afresh; a reply that arrives after
// the sheet is gone changes nothing. Main thread only.
class FeedbackViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    // The line under the editor: the error (statusIsError), the characters still needed, or "".
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool statusIsError READ hasError NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(bool editorEnabled READ editorEnabled NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stateChanged FINAL)
    // "Send" or "Done"; the view shows a small busy indicator instead while a send is in flight.
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT FINAL)
    Q_PROPERTY(QString supportLinkLabel READ supportLinkLabel CONSTANT FINAL)

public:
    static constexpr int minimumLength = 10;

    struct Dependencies
    {
        // Posts the trimmed message with the version and the system; throws Error on failure.
        std::function<QCoro::Task<void>(QString)> send;
        std::function<void(const QUrl&)> openUrl;
        QString supportEmail;
    };
    // The cloud function, the desktop's mail program and the build's support address.
    static Dependencies applicationDependencies();

    explicit FeedbackViewModel(QObject* parent = nullptr);
    explicit FeedbackViewModel(Dependencies dependencies, QObject* parent = nullptr);

    // White space and line breaks removed at both ends.
    static QString trimmed(const QString& text);
    // User-perceived characters: an emoji with its modifiers, or a letter with its combining
    // marks, counts once.
    static int characterCount(const QString& text);

    const QString& message() const { return m_message; }
    void setMessage(const QString& message);
    bool isLoading() const { return m_isLoading; }
    bool sent() const { return m_sent; }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    int missingCharacters() const;
    QString statusLine() const;
    bool editorEnabled() const { return !m_isLoading && !m_sent; }
    bool cancelEnabled() const { return !m_isLoading; }
    bool primaryEnabled() const;
    QString primaryLabel() const;
    const QString& supportEmail() const { return m_deps.supportEmail; }
    QString supportLinkLabel() const;
    QUrl supportMailUrl() const;

    // The primary button: closes the sheet once sent, otherwise sends the trimmed message.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();
    // Opens a new message to the support address in the desktop's mail program.
    Q_INVOKABLE void openSupportEmail();

signals:
    void messageChanged();
    void isLoadingChanged();
    void sentChanged();
    void errorMessageChanged();
    // Any of the derived values may have changed.
    void stateChanged();
    // The sheet should close.
    void dismissRequested();

private:
    QCoro::Task<void> send(QString text);
    void setLoading(bool loading);

    Dependencies m_deps;
    QString m_message;
    bool m_isLoading = false;
    bool m_sent = false;
    std::optional<QString> m_errorMessage;
};
