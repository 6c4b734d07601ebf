/*
 * Checks which alerts NoticeChecker raises from a served notices file, what their buttons do and
 * which ids end up stored as seen. A test queues a reply on a local HTTP server, awaits run(),
 * then reads the presenter's shown and queued alerts and presses their buttons. Pressing writes
 * the id to a UserDefaults file in a temporary directory, and links to open are appended to
 * m_opened instead of reaching a browser. The presenter, server, directory and store are rebuilt
 * for each test, so only what a test does itself is found in them.
 */
#include "modals/ModalPresenter.h"
#include "modals/NoticeChecker.h"
#include "platform/core/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"
#include "support/StubHttpServer.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString seenKey = QString::fromLatin1(NoticeChecker::seenKey);

// Builds one entry by plain joining, without escaping: notice("a", "First") gives
// {"id":"a","title":"First","body":"Read me."}. `extra` is placed just before the closing brace,
// so it has to begin with a comma.
QByteArray notice(const char* id, const char* title, const char* extra = "")
{
    return QByteArray("{\"id\":\"") + id + "\",\"title\":\"" + title + "\",\"body\":\"Read me.\"" + extra + "}";
}

QByteArray file(const QList<QByteArray>& notices) { return "{\"notices\":[" + notices.join(',') + "]}"; }

} // namespace

class tst_NoticeChecker : public QObject
{
    Q_OBJECT

    FakeScreenSource m_screens;
    std::unique_ptr<ModalPresenter> m_presenter;
    std::unique_ptr<StubHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    QList<QUrl> m_opened;

    NoticeChecker checkerOn(const QUrl& serverUrl)
    {
        return NoticeChecker(serverUrl, [this](const QUrl& url) { m_opened.append(url); }, *m_defaults);
    }
    // Most tests use the result as a temporary that is gone once run() has been awaited, before a
    // button is pressed. The actions of a raised alert therefore must not depend on the checker
    // still existing.
    NoticeChecker checker() { return checkerOn(QUrl(m_server->baseUrl())); }

    // Kept apart from init so that a test can replace the presenter halfway through while the
    // store stays. The fake panel stands in for a real window.
    void makePresenter()
    {
        ModalPresenter::Dependencies deps;
        deps.screens = &m_screens;
        deps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        m_presenter = std::make_unique<ModalPresenter>(deps);
    }

    // Presses a button of the shown alert and waits until the card has gone (or the next is up).
    void press(bool primary)
    {
        // The id is copied first, because the press may already replace the alert. Waiting for
        // another id as well as for no alert covers both ends of the queue, and hasAlert() is
        // tested first so that an absent alert is not read.
        const QUuid id = m_presenter->alert()->id;
        primary ? m_presenter->pressPrimary(id) : m_presenter->pressSecondary(id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->hasAlert() || m_presenter->alert()->id != id, 10000);
    }

    // Lists the shown alert before the queued ones, which is the order in which the user meets
    // them; empty when nothing is up.
    QStringList titlesRaised() const
    {
        QStringList titles;
        if (m_presenter->alert())
            titles.append(m_presenter->alert()->title);
        for (const TavroAlert& alert : m_presenter->queuedAlerts())
            titles.append(alert.title);
        return titles;
    }

    QStringList seen() const { return m_defaults->stringListValue(seenKey); }

private slots:
    void init()
    {
        m_screens.setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080))}, 1);
        makePresenter();
        m_server = std::make_unique<StubHttpServer>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.ini")));
        m_opened.clear();
    }

    void cleanup()
    {
        // The presenter goes first, as pressing its alerts writes to m_defaults, and the directory
        // goes last, after the store whose file lies in it.
        m_presenter.reset();
        m_server.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void unseenNoticesComeInFileOrderOneAfterAnother()
    {
        m_server->enqueue(200, file({notice("a", "First"), notice("b", "Second")}));
        awaitTask(checker().run());
        QCOMPARE(m_server->requests.first().target, QByteArray("/tavro/notices.json"));
        QCOMPARE(titlesRaised(), (QStringList {"First", "Second"}));
        const TavroAlert first = *m_presenter->alert();
        QCOMPARE(first.icon, QStringLiteral("bell"));
        QCOMPARE(first.message, QStringLiteral("Read me."));
        QCOMPARE(first.primaryLabel, QStringLiteral("OK"));
        QVERIFY(!first.secondaryLabel);
        QVERIFY(!first.detailed);
        press(true);
        QCOMPARE(titlesRaised(), QStringList {"Second"});
        // An id is stored when its alert is pressed, not when it is raised: "b" is on screen by
        // now but not yet in the list.
        QCOMPARE(seen(), QStringList {"a"});
        press(true);
        QCOMPARE(seen(), (QStringList {"a", "b"}));
        QVERIFY(m_opened.isEmpty());
    }

    void seenIdStaysHiddenWhateverItsTitle()
    {
        // Only the id decides: "a" is stored already, so its new title does not bring it back,
        // while "b" is raised.
        m_defaults->setStringList(seenKey, {"a"});
        m_server->enqueue(200, file({notice("a", "Changed title"), notice("b", "New")}));
        awaitTask(checker().run());
        QCOMPARE(titlesRaised(), QStringList {"New"});
    }

    void oneIdTwiceShowsTwiceAndIsStoredOnce()
    {
        // Neither entry has been seen when the file is read, so both are raised. The second press
        // finds "a" already stored and adds nothing.
        m_server->enqueue(200, file({notice("a", "One"), notice("a", "Two")}));
        awaitTask(checker().run());
        QCOMPARE(titlesRaised(), (QStringList {"One", "Two"}));
        press(true);
        press(true);
        QCOMPARE(seen(), QStringList {"a"});
    }

    void buttons_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("primaryLabel");
        QTest::addColumn<bool>("hasDismiss");
        QTest::addColumn<bool>("primaryOpens");
        // In these rows the label alone decides the buttons: with urlLabel the primary button
        // carries it and Dismiss appears, without it there is a single OK even if a url is given.
        // The url decides only whether pressing opens something, and among the labelled rows just
        // the https one does.
        QTest::newRow("url without label") << QByteArray(",\"url\":\"https://example.test/a\"") << "OK" << false << false;
        QTest::newRow("label and https url") << QByteArray(",\"url\":\"https://example.test/a\",\"urlLabel\":\"Take Survey\"")
                                             << "Take Survey" << true << true;
        QTest::newRow("label without url") << QByteArray(",\"urlLabel\":\"Take Survey\"") << "Take Survey" << true << false;
        QTest::newRow("label, null url") << QByteArray(",\"url\":null,\"urlLabel\":\"Take Survey\"") << "Take Survey" << true << false;
        QTest::newRow("label, invalid url") << QByteArray(",\"url\":\"not a url\",\"urlLabel\":\"Go\"") << "Go" << true << false;
        QTest::newRow("label, http url") << QByteArray(",\"url\":\"http://example.test/a\",\"urlLabel\":\"Go\"") << "Go" << true << false;
        QTest::newRow("label, file url") << QByteArray(",\"url\":\"file:///usr/bin/xterm\",\"urlLabel\":\"Go\"") << "Go" << true << false;
        QTest::newRow("label, javascript url") << QByteArray(",\"url\":\"javascript:alert(1)\",\"urlLabel\":\"Go\"") << "Go" << true << false;
    }

    void buttons()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, primaryLabel);
        QFETCH(bool, hasDismiss);
        QFETCH(bool, primaryOpens);
        // Each row runs once per button; a row without Dismiss has no second button to press.
        for (const bool primary : {true, false}) {
            if (!primary && !hasDismiss)
                continue;
            // The first pass stored "a" as seen, so without this the second pass would raise no
            // alert.
            m_defaults->remove(seenKey);
            m_opened.clear();
            m_server->enqueue(200, file({notice("a", "Notice", extra.constData())}));
            awaitTask(checker().run());
            QCOMPARE(m_presenter->alert()->primaryLabel, primaryLabel);
            QCOMPARE(m_presenter->alert()->secondaryLabel,
                hasDismiss ? std::optional<QString>(QStringLiteral("Dismiss")) : std::nullopt);
            press(primary);
            // Either button marks the notice as seen, but Dismiss opens nothing even where the
            // primary button would.
            QCOMPARE(seen(), QStringList {"a"});
            QCOMPARE(m_opened, primary && primaryOpens ? QList<QUrl> {QUrl("https://example.test/a")} : QList<QUrl> {});
        }
    }

    void nothingShownOrStored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // One bad entry rejects the whole file: "a" is complete here, yet it must not be shown
        // because "b" has no body.
        QTest::newRow("one notice lacks body")
            << 200 << QByteArray("{\"notices\":[{\"id\":\"a\",\"title\":\"A\",\"body\":\"x\"},{\"id\":\"b\",\"title\":\"B\"}]}");
        QTest::newRow("a title of another type") << 200 << QByteArray("{\"notices\":[{\"id\":\"a\",\"title\":5,\"body\":\"x\"}]}");
        QTest::newRow("a label of another type")
            << 200 << QByteArray("{\"notices\":[{\"id\":\"a\",\"title\":\"A\",\"body\":\"x\",\"urlLabel\":true}]}");
        QTest::newRow("empty list") << 200 << QByteArray("{\"notices\":[]}");
        QTest::newRow("no notices") << 200 << QByteArray("{\"news\":[]}");
        QTest::newRow("404 page") << 404 << QByteArray("<html>Not Found</html>");
    }

    void nothingShownOrStored()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->enqueue(status, body);
        awaitTask(checker().run());
        QVERIFY(!m_presenter->hasAlert());
        // Stricter than an empty list: the key must not have been written at all.
        QVERIFY(!m_defaults->contains(seenKey));
    }

    void noNetworkShowsNothing()
    {
        // Listening without a port lets the system pick a free one. Closing the server again
        // leaves an address on this machine where nothing answers, so the request fails without
        // any outside network.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        awaitTask(checkerOn(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))).run());
        QVERIFY(!m_presenter->hasAlert());
        QVERIFY(!m_defaults->contains(seenKey));
    }

    void markingSeenKeepsIdsWrittenMeanwhile()
    {
        m_server->enqueue(200, file({notice("a", "A")}));
        awaitTask(checker().run());
        // Changes the store between the check and the press. The press has to read the list anew
        // and append to it; writing back a list remembered from the check would leave only "a".
        m_defaults->setStringList(seenKey, {"elsewhere"});
        press(true);
        QCOMPARE(seen(), (QStringList {"elsewhere", "a"}));
    }

    void storedNonListReadsAsEmpty()
    {
        // The stored text equals the notice's id but is not a list, so it counts as no ids at all.
        // The press then replaces it with a proper list.
        m_defaults->setValue(seenKey, QStringLiteral("a"));
        m_server->enqueue(200, file({notice("a", "A")}));
        awaitTask(checker().run());
        QCOMPARE(titlesRaised(), QStringList {"A"});
        press(true);
        QCOMPARE(seen(), QStringList {"a"});
    }

    void queuedNoticeReturnsWithTheNextCheck()
    {
        m_server->enqueue(200, file({notice("a", "A"), notice("b", "B")}));
        awaitTask(checker().run());
        press(true);
        // Starts over with a new presenter on the same store. "a" was pressed and stays away; "b"
        // was raised but never pressed, so the second reply brings it back.
        m_presenter.reset();
        makePresenter();
        m_server->enqueue(200, file({notice("a", "A"), notice("b", "B")}));
        awaitTask(checker().run());
        QCOMPARE(titlesRaised(), QStringList {"B"});
    }

    void checkReturnsBeforeTheReply()
    {
        // The server holds its reply until release(), which leaves time to see that check() has
        // returned with no alert raised.
        m_server->hold();
        m_server->enqueue(200, file({notice("a", "A")}));
        // Kept in a local, unlike in the other tests, because check() does not wait and the
        // checker should be alive while the reply is pending.
        NoticeChecker notices = checker();
        notices.check();
        QVERIFY(!m_presenter->hasAlert());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30000);
        m_server->release();
        QTRY_VERIFY_WITH_TIMEOUT(m_presenter->hasAlert(), 30000);
    }
};

QTEST_MAIN(tst_NoticeChecker)
#include "tst_NoticeChecker.moc"
