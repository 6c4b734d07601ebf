/*
 * Runs the feedback sheet from typed message to sent or failed. submit() is the way in: it checks
 * the state, turns loading on and starts the send() coroutine, which waits for the injected sender
 * and then sets either the sent flag or the error text. The status line and the button states are
 * not stored but computed on demand from the message, the loading flag, the sent flag and the
 * error. Each setter therefore has to emit its signal, or the sheet keeps showing old values.
 */
#include "telemetry/FeedbackViewModel.h"

#include "BuildConfig.h"
#include "account/CloudFunctionError.h"
#include "account/CloudFunctions.h"
#include "platform/core/Error.h"
#include "platform/core/Log.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

FeedbackViewModel::Dependencies FeedbackViewModel::applicationDependencies()
{
    return {
        [](QString message) { return CloudFunctions::sendFeedback(std::move(message)); },
        [](const QUrl& url) { QDesktopServices::openUrl(url); },
        QString::fromUtf8(BuildConfig::supportEmail),
    };
}

FeedbackViewModel::FeedbackViewModel(QObject* parent)
    : FeedbackViewModel(applicationDependencies(), parent)
{
}

FeedbackViewModel::FeedbackViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // The derived properties depend on several fields at once, so every field's signal is
    // forwarded to stateChanged. A new field that feeds a derived value needs its signal in this
    // list too.
    for (auto changed : { &FeedbackViewModel::messageChanged, &FeedbackViewModel::isLoadingChanged,
                          &FeedbackViewModel::sentChanged, &FeedbackViewModel::errorMessageChanged })
        connect(this, changed, this, &FeedbackViewModel::stateChanged);
}

QString FeedbackViewModel::trimmed(const QString& text)
{
    return text.trimmed();
}

int FeedbackViewModel::characterCount(const QString& text)
{
    // Counts graphemes, not QChars: "e" followed by a combining accent is two QChars but one step
    // here. toNextBoundary() returns -1 at the end of the text, which ends the loop, and an empty
    // text gives 0.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

void FeedbackViewModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

int FeedbackViewModel::missingCharacters() const
{
    // With a minimum of 10, "  thanks  " trims to 6 characters and gives 4; longer messages stop
    // at 0 instead of going negative.
    return std::max(0, minimumLength - characterCount(trimmed(m_message)));
}

QString FeedbackViewModel::statusLine() const
{
    // An error hides the character count until the next submit() clears it.
    if (m_errorMessage)
        return *m_errorMessage;
    const int missing = missingCharacters();
    if (m_sent || missing == 0)
        return {};
    return QString::number(missing) + QStringLiteral(" more character") + (missing == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" needed");
}

bool FeedbackViewModel::primaryEnabled() const
{
    return !m_isLoading && missingCharacters() == 0;
}

QString FeedbackViewModel::primaryLabel() const
{
    return m_sent ? QStringLiteral("Done") : QStringLiteral("Send");
}

QString FeedbackViewModel::supportLinkLabel() const
{
    return QStringLiteral("Email ") + m_deps.supportEmail;
}

QUrl FeedbackViewModel::supportMailUrl() const
{
    return QUrl(QStringLiteral("mailto:") + m_deps.supportEmail);
}

void FeedbackViewModel::submit()
{
    if (m_sent) {
        emit dismissRequested();
        return;
    }
    const QString text = trimmed(m_message);
    // The button is disabled meanwhile; one send at a time, whoever calls.
    if (text.isEmpty() || m_isLoading)
        return;
    setLoading(true);
    if (m_errorMessage) {
        m_errorMessage.reset();
        emit errorMessageChanged();
    }
    // The returned task is dropped, but the coroutine runs on by itself, which is why send()
    // handles its exceptions inside and guards against this object's deletion.
    send(text);
}

QCoro::Task<void> FeedbackViewModel::send(QString text)
{
    // Taken before the first suspension, because members may be touched after the wait only if
    // this object still exists.
    const QPointer<FeedbackViewModel> alive(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<void> sending = m_deps.send(text);
        co_await std::move(sending);
    } catch (const CloudFunctionError& error) {
        // The status and the reply go to the log; the sheet says it in plain words.
        Log::warning(lcTelemetry(), "FeedbackViewModel", QStringLiteral("send failed: ") + error.message());
        failure = QStringLiteral("Couldn't send your feedback: %1.").arg(error.reason());
    } catch (const Error& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The sheet may have closed meanwhile: then there is nothing left to show the outcome on.
    if (!alive)
        co_return;
    if (failure) {
        m_errorMessage = failure;
        emit errorMessageChanged();
    } else {
        m_sent = true;
        emit sentChanged();
    }
    // The message is kept after a success, so primaryEnabled() becomes true again here and the
    // button, now "Done", can close the sheet.
    setLoading(false);
}

void FeedbackViewModel::setLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void FeedbackViewModel::cancel()
{
    // Ignored while a send is in flight, so the sheet stays open to show the outcome.
    if (!m_isLoading)
        emit dismissRequested();
}

void FeedbackViewModel::openSupportEmail()
{
    if (m_deps.openUrl)
        m_deps.openUrl(supportMailUrl());
}

#include "moc_FeedbackViewModel.cpp"
