// The feedback sheet's rules without a window or a network: what the message still needs, what
// each control allows while editing, sending, after a failure and once sent, and what happens to
// a reply that arrives after the sheet has closed.
#include "BuildConfig.h"
#include "account/CloudFunctionError.h"
#include "platform/core/Error.h"
#include "telemetry/FeedbackViewModel.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoroSignal>

namespace {

// A stand-in for the cloud function that holds each send until the test releases it.
class HeldSends : public QObject
{
    Q_OBJECT

public:
    QStringList sent;
    // Tested for being set, not for its text: an empty string in here would still make the send
    // throw.
    std::optional<QString> failure; // thrown as the send's error when set
    int finished = 0;

    // The callbacks keep a pointer to this object, so it must outlive the model; the tests declare
    // it first, which destroys it last.
    FeedbackViewModel::Dependencies dependencies()
    {
        return { [this](QString text) { return hold(this, std::move(text)); },
                 [this](const QUrl& url) { opened.append(url); }, QStringLiteral("help@example.org") };
    }

    QList<QUrl> opened;

signals:
    void released();

private:
    // A free coroutine: its parameters live in its own frame, whatever happens to the model.
    static QCoro::Task<void> hold(HeldSends* sends, QString text)
    {
        sends->sent.append(text);
        // Each send that is waiting resumes on the same signal. An emission before the send gets
        // here is not remembered, so a test submits first and releases afterwards.
        co_await qCoro(sends, &HeldSends::released);
        // Counted before the throw, so that a failing send can be waited for in the same way as
        // one that succeeds.
        ++sends->finished;
        // Read after the release, not when the send starts: a test can still choose the outcome
        // while the send is held.
        if (sends->failure)
            throw CloudFunctionError::networkError(*sends->failure);
    }
};

// The controls as the view shows them: editor, status line, primary button, Cancel.
QString controls(const FeedbackViewModel& model)
{
    // Puts the whole visible state into one string, so that one comparison catches a wrong control
    // anywhere. A dash stands for an empty status line, "red " comes before an error text, and
    // "(busy)" replaces the button's label while loading.
    return QStringLiteral("editor %1 | %2%3 | %4 %5 | cancel %6")
        .arg(model.editorEnabled() ? "on" : "off")
        .arg(model.hasError() ? "red " : "")
        .arg(model.statusLine().isEmpty() ? QStringLiteral("-") : model.statusLine())
        .arg(model.isLoading() ? QStringLiteral("(busy)") : model.primaryLabel())
        .arg(model.primaryEnabled() ? "on" : "off")
        .arg(model.cancelEnabled() ? "on" : "off");
}

} // namespace

class tst_FeedbackViewModel : public QObject
{
    Q_OBJECT

private slots:
    void whatTheMessageStillNeeds_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << "" << "editor on | 10 more characters needed | Send off | cancel on";
        QTest::newRow("only white space") << " \n\t  \n" << "editor on | 10 more characters needed | Send off | cancel on";
        // Outer white space is dropped, inner spaces count: "abc de fg" is 3 + 1 + 2 + 1 + 2 = 9,
        // one short of ten.
        QTest::newRow("nine amid spaces and newlines")
            << "  \n\tabc de fg \n " << "editor on | 1 more character needed | Send off | cancel on";
        QTest::newRow("spaces inside count") << "a b c d e " << "editor on | 1 more character needed | Send off | cancel on";
        QTest::newRow("ten") << "\nabcd efghi\n" << "editor on | - | Send on | cancel on";
        // Characters are counted as a reader sees them. Each thumb with its skin tone is two code
        // points and four UTF-16 units, so a count by QString::size() would give 36 here instead
        // of 9.
        QTest::newRow("emoji with skin tones, one each")
            << QString("\U0001F44D\U0001F3FD").repeated(9) << "editor on | 1 more character needed | Send off | cancel on";
        // 5 thumbs, 3 families held together by zero-width joiners and 2 flags made of two
        // regional letters each: 5 + 3 + 2 = 10.
        QTest::newRow("ten emoji with modifiers")
            << QString("\U0001F44D\U0001F3FD").repeated(5) + QString("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(3)
                   + QString("\U0001F1E9\U0001F1EA").repeated(2)
            << "editor on | - | Send on | cancel on";
        // Eight letters with one mark each and a ninth with two marks give nine characters.
        QTest::newRow("combining marks, one each")
            << QString("e\u0301").repeated(8) + QString("a\u0308\u0323") << "editor on | 1 more character needed | Send off | cancel on";
        QTest::newRow("ten accented letters") << QString("e\u0301").repeated(10) << "editor on | - | Send on | cancel on";
        QTest::newRow("a long message") << QString(500, 'x') << "editor on | - | Send on | cancel on";
    }
    void whatTheMessageStillNeeds()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        HeldSends sends;
        FeedbackViewModel model(sends.dependencies());
        QSignalSpy changes(&model, &FeedbackViewModel::stateChanged);
        model.setMessage(message);
        QCOMPARE(controls(model), expected);
        // Setting an empty message on a new model changes nothing and must stay silent. The row
        // with only white space must still signal, though its controls read the same as for an
        // empty message.
        QCOMPARE(changes.isEmpty(), message.isEmpty());
    }

    void sendsTheTrimmedMessageOnce_data()
    {
        QTest::addColumn<QString>("failure"); // empty: accepted
        QTest::addColumn<QString>("after");
        QTest::newRow("accepted") << "" << "editor off | - | Done on | cancel on";
        QTest::newRow("refused") << "Connection refused"
                                 << "editor on | red Couldn't send your feedback: the server could not be reached. | Send on | cancel on";
    }
    void sendsTheTrimmedMessageOnce()
    {
        QFETCH(QString, failure);
        QFETCH(QString, after);
        HeldSends sends;
        // Left unset for the accepted row, because a set but empty failure would make the send
        // throw.
        if (!failure.isEmpty())
            sends.failure = failure;
        FeedbackViewModel model(sends.dependencies());
        QSignalSpy dismissals(&model, &FeedbackViewModel::dismissRequested);
        model.setMessage(QStringLiteral("  \nThe dock hides behind the panel\n\n"));
        model.submit();
        // No event loop has run since submit(), so the busy state must be in place by the time it
        // returns.
        QCOMPARE(controls(model), QStringLiteral("editor off | - | (busy) off | cancel off"));
        model.submit(); // the disabled button again: nothing more goes out
        model.cancel(); // disabled as well
        QCOMPARE(sends.sent, QStringList { QStringLiteral("The dock hides behind the panel") });
        QVERIFY(dismissals.isEmpty());

        emit sends.released();
        // Polls with the event loop running, so the check doesn't depend on whether the reply
        // reaches the model during the emit or later.
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(controls(model), after);
        QCOMPARE(model.sent(), failure.isEmpty());
        QCOMPARE(model.message(), QStringLiteral("  \nThe dock hides behind the panel\n\n")); // kept as typed
        QCOMPARE(sends.sent.size(), 1);
        // An accepted message doesn't close the sheet by itself; that waits for the button, now
        // labelled Done.
        QVERIFY(dismissals.isEmpty());

        if (failure.isEmpty()) {
            // After success the same submit() asks to close the sheet instead of sending, so the
            // count of sends stays at one.
            model.submit(); // "Done"
            QCOMPARE(dismissals.size(), 1);
            QCOMPARE(sends.sent.size(), 1);
        } else {
            // The next send clears the error at once; the editor stayed editable.
            model.setMessage(QStringLiteral("The dock hides behind the top panel"));
            model.submit();
            QCOMPARE(controls(model), QStringLiteral("editor off | - | (busy) off | cancel off"));
            // Must come before the release, since the held send looks at the failure when it
            // resumes.
            sends.failure.reset();
            emit sends.released();
            QTRY_VERIFY(model.sent());
            QCOMPARE(sends.sent.last(), QStringLiteral("The dock hides behind the top panel"));
        }
    }

    void cancelCloses()
    {
        HeldSends sends;
        FeedbackViewModel model(sends.dependencies());
        QSignalSpy dismissals(&model, &FeedbackViewModel::dismissRequested);
        // Fourteen characters, enough to be sent, so the empty list below shows that cancelling
        // discards a message that was ready.
        model.setMessage(QStringLiteral("half a thought"));
        model.cancel();
        QCOMPARE(dismissals.size(), 1);
        QVERIFY(sends.sent.isEmpty());
    }

    // Destroys the model while its send is still held, then lets the send finish. The counter
    // shows that the send ran on past its wait, with no model left to take the result; a
    // continuation that touched the model would use freed memory.
    void replyAfterTheSheetClosedChangesNothing()
    {
        HeldSends sends;
        auto model = std::make_unique<FeedbackViewModel>(sends.dependencies());
        model->setMessage(QStringLiteral("Please add a sleep timer"));
        model->submit();
        model.reset();
        emit sends.released();
        QTRY_COMPARE(sends.finished, 1);

        // The second round ends the send with an exception, which takes another path than a normal
        // return and must not reach the destroyed model either.
        sends.failure = QStringLiteral("Not signed in");
        model = std::make_unique<FeedbackViewModel>(sends.dependencies());
        model->setMessage(QStringLiteral("Please add a sleep timer"));
        model->submit();
        model.reset();
        emit sends.released();
        QTRY_COMPARE(sends.finished, 2);
        QCOMPARE(sends.sent.size(), 2);
    }

    void supportLinkWritesToTheSupportAddress()
    {
        HeldSends sends;
        FeedbackViewModel model(sends.dependencies());
        QCOMPARE(model.supportLinkLabel(), QStringLiteral("Email help@example.org"));
        model.openSupportEmail();
        QCOMPARE(sends.opened, QList<QUrl> { QUrl(QStringLiteral("mailto:help@example.org")) });

        // The build's own address, a local one for the local backend.
        FeedbackViewModel built;
        // A model built without dependencies takes its address from the build configuration.
        QCOMPARE(built.supportEmail(), QString::fromUtf8(BuildConfig::supportEmail));
        QVERIFY(built.supportEmail().contains(QLatin1Char('@')));
        // The two sides must agree in both directions: a .test address goes with the local backend
        // and with no other build.
        QCOMPARE(built.supportEmail().endsWith(QLatin1String(".test")), BuildConfig::usesLocalBackend);
    }
};

QTEST_GUILESS_MAIN(tst_FeedbackViewModel)
#include "tst_FeedbackViewModel.moc"
