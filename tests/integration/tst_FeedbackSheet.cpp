// The "Help & Feedback" sheet used as a person would, over the settings view under Xvfb: typed
// into, sent to the local backend's "feedback" function (scripts/peers start) as a fresh user and
// read back as the database's owner; the function unreachable, a refusing server, a signed-out
// account; and the support link handed to the desktop's mail program.
#include "BuildConfig.h"
#include "account/CloudFunctions.h"
#include "modals/SettingsViewModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/XdgAutostartLoginItem.h"
#include "support/AwaitTask.h"
#include "support/EmulatorAccount.h"
#include "support/QuickItems.h"
#include "support/StoredDocuments.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"
#include "telemetry/FeedbackViewModel.h"
#include "theme/Theme.h"

#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Drives the real settings window with clicks and keys, then checks the sheet's state, its view
// model and the records stored for one fresh user. The window, account and settings are built once
// in initTestCase, while each test opens a new sheet through openSheet() and closes it again.
// Tests run in order: the first expects exactly one stored record, and the failure rows add more
// for the same user. Those rows swap the process-wide CloudFunctions context or sign out, and put
// both back before retrying.
class tst_FeedbackSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<EmulatorAccount> m_account;
    // The settings model keeps plain pointers to this and the login item, and the window shows the
    // model. Members are destroyed in reverse order, so each user goes before what it uses.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<XdgAutostartLoginItem> m_loginItem;
    std::unique_ptr<SettingsViewModel> m_settings;
    std::unique_ptr<QQuickView> m_window;
    QNetworkAccessManager m_admin;
    QString m_openedRecord; // what the recording xdg-open was given, one line per call
    // One address for the whole run, so the signed-out row can sign in again as the same user.
    const QString m_email = QStringLiteral("feedback-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString m_password = QStringLiteral("correct-horse-7");

    // Null when no such item exists, which is how the tests notice that a sheet has closed.
    QQuickItem* item(const char* name) { return QuickItems::find(m_window->rootObject(), name); }
    void click(const char* name) { QuickItems::click(*m_window, item(name)); }
    void keepShot(const QString& name) { QuickItems::keepShot(*m_window, name); }

    // Opens a new sheet from the settings' footer link and returns its view model.
    FeedbackViewModel* openSheet()
    {
        click("feedbackLink");
        QQuickItem* sheet = nullptr;
        // The sheet appears some time after the click, so each try looks it up again. Callers must
        // check for the null that a timeout gives.
        if (!QTest::qWaitFor([&] { return (sheet = item("feedbackView")) && sheet->isVisible(); }, 10000))
            return nullptr;
        // The view model is a property of the item around "feedbackView", not of that item itself.
        return qvariant_cast<FeedbackViewModel*>(sheet->parentItem()->property("model"));
    }

    // Keys as a keyboard sends them; characters beyond ASCII arrive whole, as an input method
    // hands them over.
    void type(const QString& text)
    {
        // Key events go to the window, which passes them to the focused item, so the editor needs
        // focus before the first key.
        click("feedbackEditor");
        QTRY_VERIFY(item("feedbackEditor")->hasActiveFocus());
        qsizetype i = 0;
        while (i < text.size()) {
            if (text.at(i) == QLatin1Char('\n')) {
                QTest::keyClick(m_window.get(), Qt::Key_Return);
                ++i;
                continue;
            }
            // Text between newlines is cut into runs that are either all ASCII or all not. In "
            // stutters after waking \U0001F44D\U0001F3FD\n\n  " the first 23 characters become
            // single key clicks, the emoji and its skin tone go out as one event of four UTF-16
            // units, then come two Returns and two spaces. Both halves of a surrogate pair lie
            // above 0x80, so a pair isn't split.
            const bool ascii = text.at(i).unicode() < 0x80;
            qsizetype end = i;
            while (end < text.size() && text.at(end) != QLatin1Char('\n') && (text.at(end).unicode() < 0x80) == ascii)
                ++end;
            if (ascii) {
                for (qsizetype k = i; k < end; ++k)
                    QTest::keyClick(m_window.get(), text.at(k).toLatin1());
            } else
                QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, text.mid(i, end - i), Qt::NoModifier);
            i = end;
        }
    }

    QString statusText()
    {
        QQuickItem* status = item("feedbackStatus");
        // A hidden status counts as empty, so comparing with an empty string means that nothing is
        // shown.
        return status->isVisible() ? status->property("text").toString() : QString();
    }

    // The "feedback" records this user sent, as the database holds them.
    QList<QJsonObject> storedFeedback()
    {
        return StoredDocuments::where(m_admin, QStringLiteral("feedback"), QStringLiteral("uid"), m_account->manager->uid());
    }

    static QString text(const QJsonObject& fields, const char* name) { return StoredDocuments::text(fields, name); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ...)");
        // Has to come before the first QQuickWindow is created; the software renderer needs no
        // graphics hardware.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

        m_account = std::make_unique<EmulatorAccount>();
        try {
            awaitTask(m_account->manager->createAccount(m_email, m_password));
        } catch (const Error& error) {
            QFAIL(qPrintable("the local backend does not answer (scripts/peers start): " + error.message()));
        }

        // The desktop's opener, recording what it is given.
        QDir bin(m_dir.filePath(QStringLiteral("bin")));
        QVERIFY(bin.mkpath(QStringLiteral(".")));
        m_openedRecord = m_dir.filePath(QStringLiteral("opened.txt"));
        // Appends each argument as a line of its own. arg() replaces only %1, so the %s for the
        // shell's printf stays as it is.
        const QString opener = TestFiles::write(bin, QStringLiteral("xdg-open"),
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(m_openedRecord).toUtf8());
        // Without the execute bit a search through PATH would pass over the script.
        QVERIFY(QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner));
        // Put in front, so programs started from this process find the recorder before the
        // desktop's own xdg-open.
        qputenv("PATH", bin.absolutePath().toUtf8() + ':' + qgetenv("PATH"));

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_loginItem = std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::userAutostartFolder(),
                                                              m_dir.filePath(QStringLiteral("tavro")));
        SettingsViewModel::Dependencies deps;
        deps.loginItems = m_loginItem.get();
        deps.defaults = m_defaults.get();
        deps.accountEmail = [this] { return m_email; };
        deps.version = QString::fromUtf8(BuildConfig::appVersion);
        m_settings = std::make_unique<SettingsViewModel>(deps);

        m_window = std::make_unique<QQuickView>();
        m_window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        m_window->setColor(Qt::transparent);
        m_window->setResizeMode(QQuickView::SizeRootObjectToView);
        // The theme and the model below are in place before setSource, because the view's bindings
        // are evaluated while it loads.
        Theme::installInto(*m_window->engine());
        m_window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(m_settings.get()) } });
        m_window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Modals/SettingsView.qml")));
        // Logged one by one, since the check below would only say that the list isn't empty.
        for (const QQmlError& error : m_window->errors())
            qWarning() << error.toString();
        QVERIFY(m_window->errors().isEmpty());
        m_window->resize(620, 660);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 60000));
        // An item gets active focus only in an active window, and type() waits for exactly that.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), 60000));
    }

    void cleanupTestCase()
    {
        // The view goes first, while the settings model it is bound to still exists.
        m_window.reset();
        m_account.reset();
    }

    void sentAndReadBack()
    {
        FeedbackViewModel* model = openSheet();
        QVERIFY(model);
        QCOMPARE(item("feedbackView")->width(), 420.0);
        QCOMPARE(statusText(), QStringLiteral("10 more characters needed"));
        QVERIFY(!item("feedbackPrimary")->isEnabled());

        // Blanks around the text don't count: "   \nThe loop" trims to "The loop", 8 characters,
        // so 2 of the 10 are still needed.
        type(QStringLiteral("   \nThe loop"));
        QCOMPARE(statusText(), QStringLiteral("2 more characters needed"));
        // The blanks and newlines at the end test trimming again: the stored message below must
        // stop at the emoji.
        type(QStringLiteral(" stutters after waking \U0001F44D\U0001F3FD\n\n  "));
        QCOMPARE(statusText(), QString());
        QVERIFY(item("feedbackPrimary")->isEnabled());
        QTest::qWait(200); // the caret, for the picture
        keepShot(QStringLiteral("feedback-sheet-editing"));

        click("feedbackPrimary");
        QTRY_VERIFY_WITH_TIMEOUT(model->sent(), 30000);
        QVERIFY(item("feedbackSentRow")->isVisible());
        // The row's label is its last child item.
        QCOMPARE(item("feedbackSentRow")->childItems().last()->property("text").toString(),
                 QStringLiteral("Feedback sent. Thank you!"));
        QCOMPARE(item("feedbackPrimary")->property("text").toString(), QStringLiteral("Done"));
        QVERIFY(!item("feedbackEditor")->isEnabled());
        QCOMPARE(statusText(), QString());
        QTest::qWait(200);
        keepShot(QStringLiteral("feedback-sheet-sent"));

        const QList<QJsonObject> stored = storedFeedback();
        // Exactly one, because the user is new and no earlier test has sent anything.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(text(stored[0], "message"), QStringLiteral("The loop stutters after waking \U0001F44D\U0001F3FD"));
        QCOMPARE(text(stored[0], "product"), QStringLiteral("tavro"));
        const QJsonObject meta = stored[0].value("meta").toObject().value("mapValue").toObject().value("fields").toObject();
        QCOMPARE(text(meta, "os"), QStringLiteral("Linux"));
        QCOMPARE(text(meta, "appVersion"), QString::fromUtf8(BuildConfig::appVersion));

        // "Done" closes the sheet.
        click("feedbackPrimary");
        // The sheet's item has to disappear altogether, and the flag in the settings model has to
        // follow.
        QTRY_VERIFY(!item("feedbackView"));
        QVERIFY(!m_settings->showFeedback());
    }

    void failuresShowInRedAndStayEditable_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("start"); // how the error text begins
        // What failed and why in plain words; the status and the server's page go to the log.
        QTest::newRow("functions unreachable") << "unreachable" << "Couldn't send your feedback: the server could not be reached.";
        QTest::newRow("refused with a long page") << "refusing" << "Couldn't send your feedback: the server answered 500.";
        QTest::newRow("signed out") << "signed out" << "Not signed in";
    }
    void failuresShowInRedAndStayEditable()
    {
        QFETCH(QString, failure);
        QFETCH(QString, start);
        // Declared at function level so that it is still listening when the message is sent, long
        // after the branch that sets its address.
        StubHttpServer refusing;
        CloudFunctions::Context failing = m_account->context();
        if (failure == "unreachable") {
            // Listening lets the system pick a free port; the server closes at the end of this
            // block, so the later connection is refused.
            QTcpServer closed; // a port nobody listens on any more
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            failing.functionsBaseURL = QStringLiteral("http://127.0.0.1:%1/demo-tavro/us-central1/").arg(closed.serverPort());
        } else if (failure == "refusing") {
            // The sentence has 50 characters, so the page has 600. Shown in full it would not fit
            // the three lines allowed below. One answer is enough, since the retry goes to the
            // real backend.
            refusing.enqueue(500, QStringLiteral("The server could not take your message right now. ").repeated(12).toUtf8());
            failing.functionsBaseURL = refusing.baseUrl();
        } else {
            // Leaves the context's address as it was, so the missing sign-in is the only cause of
            // the failure.
            m_account->manager->signOut();
        }
        CloudFunctions::setContext(failing);

        FeedbackViewModel* model = openSheet();
        QVERIFY(model);
        QCOMPARE(statusText(), QStringLiteral("10 more characters needed")); // a new sheet starts afresh
        type(QStringLiteral("Colours look washed out on my second display"));
        click("feedbackPrimary");
        QTRY_VERIFY_WITH_TIMEOUT(model->hasError(), 30000);
        QQuickItem* status = item("feedbackStatus");
        QVERIFY2(statusText().startsWith(start), qPrintable(statusText()));
        // The colour is compared as a value, so it doesn't matter how the view spells it.
        QCOMPARE(status->property("color").value<QColor>(), QColor(QStringLiteral("#ff453a")));
        QVERIFY(status->property("lineCount").toInt() <= 3);
        QVERIFY(!status->property("truncated").toBool());
        QVERIFY(item("feedbackEditor")->isEnabled());
        QVERIFY(item("feedbackPrimary")->isEnabled());
        QVERIFY(!item("feedbackSentRow")->isVisible());
        QTest::qWait(200);
        // replace() changes the string in place, so it works on a copy: "signed out" ends up as
        // "signed-out" in the picture's name.
        keepShot(QStringLiteral("feedback-sheet-error-") + QString(failure).replace(' ', '-'));

        // Still editable, and the next send clears the error as it starts.
        type(QStringLiteral(" and the first"));
        // The working context returns before the retry, with the same sheet still open. Only the
        // signed-out row also needs a new sign-in.
        CloudFunctions::setContext(m_account->context());
        if (!m_account->manager->isSignedIn())
            awaitTask(m_account->manager->signIn(m_email, m_password));
        click("feedbackPrimary");
        // These checks don't wait: the busy state has to begin with the click itself, and polling
        // could miss it if the reply came quickly.
        QCOMPARE(statusText(), QString());
        QVERIFY(!item("feedbackEditor")->isEnabled());
        QVERIFY(!item("feedbackCancel")->isEnabled());
        QVERIFY(QuickItems::find(item("feedbackPrimary"), "busyIndicator")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(model->sent(), 30000);
        const QString retried = QStringLiteral("Colours look washed out on my second display and the first");
        const QList<QJsonObject> stored = storedFeedback();
        // Looks for any match instead of a count, because the first test's message and those of
        // earlier rows, with this same text, are stored for this user too.
        QVERIFY(std::any_of(stored.begin(), stored.end(), [&](const QJsonObject& fields) { return text(fields, "message") == retried; }));
        click("feedbackCancel");
        QTRY_VERIFY(!item("feedbackView"));
    }

    void supportLinkOpensAMailMessage()
    {
        QVERIFY(openSheet());
        QCOMPARE(item("supportEmailLink")->childItems().first()->property("text").toString(),
                 QStringLiteral("Email ") + QString::fromUtf8(BuildConfig::supportEmail));
        keepShot(QStringLiteral("feedback-sheet"));
        // One opener per click: the second click's line comes after exactly one of the first's.
        const QString mail = QStringLiteral("mailto:") + QString::fromUtf8(BuildConfig::supportEmail);
        // The record file doesn't exist before the first click, which reads as an empty list.
        // Skipping empty parts drops the piece after the last newline.
        const auto opened = [this] {
            QFile record(m_openedRecord);
            return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                    : QStringList();
        };
        click("supportEmailLink");
        QTRY_COMPARE_WITH_TIMEOUT(opened().size(), 1, 20000);
        QCOMPARE(opened(), QStringList{mail});
        click("supportEmailLink");
        // Waits for at least two lines, so an extra opener ends the wait too and the exact
        // comparison below then shows its line.
        QTRY_VERIFY_WITH_TIMEOUT(opened().size() >= 2, 20000);
        QCOMPARE(opened(), (QStringList{mail, mail}));
        click("feedbackCancel");
        QTRY_VERIFY(!item("feedbackView"));
    }
};

// Creates a GUI application before the test object, which the platform check and the QQuickView
// need.
QTEST_MAIN(tst_FeedbackSheet)
#include "tst_FeedbackSheet.moc"
