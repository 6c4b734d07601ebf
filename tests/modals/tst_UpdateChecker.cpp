/*
 * Runs update checks from the HTTP request to the alert the user sees, and tests the version
 * comparison on its own. A checker gets a server address, a callback that records opened links in
 * m_opened, and the running version. It is not handed the presenter, yet its alerts are read from
 * m_presenter, so init() must have built that before a check. Tests using the stub server queue a
 * reply, await the check, then reduce the alerts to one Outcome. One test repeats the manifest
 * table against a real file server process.
 */
#include "modals/ModalPresenter.h"
#include "modals/ReleaseVersion.h"
#include "modals/UpdateChecker.h"
#include "support/AwaitTask.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"
#include "support/LogCapture.h"
#include "support/StubHttpServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

namespace {

const QString running = QStringLiteral("1.2");

// What a check left for the user.
enum class Outcome { nothing, offer, upToDate, failure, several };

// arg() fills both %1 marks, so "1.3.0" becomes the version and also the end of the link. Nothing
// is escaped, so the version must not contain quotes or backslashes.
QByteArray manifestJson(const QString& version)
{
    return QString::fromUtf8("{\"version\":\"%1\",\"url\":\"https://example.test/tavro/%1\",\"notes\":\"Faster loops.\"}")
        .arg(version)
        .toUtf8();
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    // The server closes on return. The number serves both as an address that refuses connections
    // and as a free port for the file server to take.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// Needed to hold an Outcome in the data tables. It has to stand outside the unnamed namespace and
// before the first table that uses the type.
Q_DECLARE_METATYPE(Outcome)

class tst_UpdateChecker : public QObject
{
    Q_OBJECT

    FakeScreenSource m_screens;
    std::unique_ptr<ModalPresenter> m_presenter;
    std::unique_ptr<StubHttpServer> m_server;
    QList<QUrl> m_opened;

    // The callback captures this test object rather than the checker, so links are still recorded
    // after a temporary checker is gone.
    UpdateChecker checkerOn(const QUrl& serverUrl)
    {
        return UpdateChecker(serverUrl, [this](const QUrl& url) { m_opened.append(url); }, running);
    }

    UpdateChecker checker() { return checkerOn(QUrl(m_server->baseUrl())); }

    // The alerts raised so far, shown one first.
    QList<TavroAlert> alerts() const
    {
        // Collects the shown alert and then the queue, so the list is in the order the alerts were
        // raised.
        QList<TavroAlert> all;
        if (m_presenter->alert())
            all.append(*m_presenter->alert());
        all.append(m_presenter->queuedAlerts());
        return all;
    }

    // Tells alerts apart by icon alone. An unknown icon also counts as a failure, which is why
    // alertsReadAsGiven checks the exact icon of the failure alert.
    static Outcome outcomeOf(const TavroAlert& alert)
    {
        if (alert.icon == QLatin1String("arrow.down.circle"))
            return Outcome::offer;
        if (alert.icon == QLatin1String("checkmark.circle"))
            return Outcome::upToDate;
        return Outcome::failure;
    }

    // The one alert a check raised, or nothing.
    Outcome onlyOutcome() const
    {
        // More than one alert gives its own outcome, so a check that reports twice fails its
        // comparison instead of passing on the first alert.
        const QList<TavroAlert> raised = alerts();
        if (raised.size() > 1)
            return Outcome::several;
        return raised.isEmpty() ? Outcome::nothing : outcomeOf(raised.first());
    }

private slots:
    void init()
    {
        m_screens.setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080))}, 1);
        ModalPresenter::Dependencies deps;
        deps.screens = &m_screens;
        deps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        m_presenter = std::make_unique<ModalPresenter>(deps);
        m_server = std::make_unique<StubHttpServer>();
        m_opened.clear();
    }

    // Without this, the assignment in init() would construct the new presenter while the old one
    // still existed.
    void cleanup()
    {
        m_presenter.reset();
        m_server.reset();
    }

    void compare_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("runningVersion");
        QTest::addColumn<bool>("newer");
        // As text "1.10" sorts before "1.9"; by number the second part is 10 against 9.
        QTest::newRow("numeric, not lexical") << "1.10" << "1.9" << true;
        QTest::newRow("extra non-zero part") << "1.2.1" << "1.2" << true;
        QTest::newRow("extra zero part is the same release") << "1.2.0" << "1.2" << false;
        QTest::newRow("missing zero part is the same release") << "1.2" << "1.2.0" << false;
        QTest::newRow("equal") << "1.2" << "1.2" << false;
        QTest::newRow("older") << "1.1" << "1.2" << false;
        QTest::newRow("unversioned build sees any release") << "0.1" << "0" << true;
        QTest::newRow("leading zeros by value") << "1.02" << "1.2" << false;
        // The second parts are too long for a 64-bit signed integer, so converting them would
        // overflow. Comparing them as text would fail too, since "1" sorts before "9"; the longer
        // number has to win.
        QTest::newRow("long numbers by value") << "1.100000000000000000001" << "1.99999999999999999999" << true;
        QTest::newRow("letters by character") << "1.2b" << "1.2a" << true;
    }

    void compare()
    {
        QFETCH(QString, offered);
        QFETCH(QString, runningVersion);
        QFETCH(bool, newer);
        QCOMPARE(ReleaseVersion::isNewer(offered, runningVersion), newer);
    }

    // "asked" is the result of check(false) and "silent" that of check(true). A silent check
    // reports offers only, so up to date and failure both turn into nothing.
    void checkAgainstServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("asked");
        QTest::addColumn<Outcome>("silent");
        QTest::newRow("newer") << 200 << manifestJson("1.3.0") << Outcome::offer << Outcome::offer;
        QTest::newRow("equal") << 200 << manifestJson("1.2") << Outcome::upToDate << Outcome::nothing;
        QTest::newRow("equal with a zero part") << 200 << manifestJson("1.2.0") << Outcome::upToDate << Outcome::nothing;
        QTest::newRow("older") << 200 << manifestJson("1.1.9") << Outcome::upToDate << Outcome::nothing;
        QTest::newRow("notes missing") << 200 << QByteArray("{\"version\":\"9\",\"url\":\"https://example.test\"}")
                                       << Outcome::failure << Outcome::nothing;
        QTest::newRow("notes null") << 200 << QByteArray("{\"version\":\"9\",\"url\":\"https://example.test\",\"notes\":null}")
                                    << Outcome::failure << Outcome::nothing;
        // The number 9 is above the running version, so a lenient parser would show up as an
        // offer. The version has to be a JSON string.
        QTest::newRow("version a number") << 200 << QByteArray("{\"version\":9,\"url\":\"https://example.test\",\"notes\":\"\"}")
                                          << Outcome::failure << Outcome::nothing;
        QTest::newRow("extra keys") << 200
                                    << QByteArray("{\"version\":\"2.0\",\"url\":\"https://example.test\",\"notes\":\"n\",\"size\":5,\"beta\":null}")
                                    << Outcome::offer << Outcome::offer;
        QTest::newRow("404 page") << 404 << QByteArray("<html><body>Not Found</body></html>") << Outcome::failure
                                  << Outcome::nothing;
        // The body decides, not the status: a valid manifest is used even under 500, and the 404
        // row fails because its page is not a manifest.
        QTest::newRow("manifest under an error status") << 500 << manifestJson("1.3") << Outcome::offer << Outcome::offer;
        QTest::newRow("empty body") << 200 << QByteArray() << Outcome::failure << Outcome::nothing;
    }

    void checkAgainstServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Outcome, asked);
        QFETCH(Outcome, silent);
        for (const bool isSilent : {false, true}) {
            // Dismissing one alert can bring up the next from the queue, so this repeats until
            // none is left.
            while (m_presenter->hasAlert())
                m_presenter->dismissAlert();
            // Each check takes one reply, so one is queued per pass; the two passes make the two
            // requests counted below.
            m_server->enqueue(status, body);
            awaitTask(checker().check(isSilent));
            QCOMPARE(onlyOutcome(), isSilent ? silent : asked);
        }
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(m_server->requests.first().target, QByteArray("/tavro/linux-update.json"));
    }

    // The same manifests stored on the development file server (a private instance on a free port,
    // its folder in front of the committed site tree) give the same outcomes.
    void checkAgainstFileServer_data() { checkAgainstServer_data(); }
    void checkAgainstFileServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Outcome, asked);
        QFETCH(Outcome, silent);
        // The stub can answer with any status, but a stored file comes back with 200, so the error
        // rows cannot be reproduced here.
        if (status != 200)
            QSKIP("the file server answers a stored file with 200");
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("tavro")));
        QFile manifest(root.filePath(QStringLiteral("tavro/linux-update.json")));
        QVERIFY(manifest.open(QIODevice::WriteOnly) && manifest.write(body) == body.size());
        // Closing flushes the manifest to disk before the other process reads it.
        manifest.close();

        const quint16 port = closedPort();
        QProcess server;
        server.start(QStringLiteral("node"), {QStringLiteral(TAVRO_FILE_SERVER_SCRIPT), root.path(), QString::number(port)});
        QVERIFY2(server.waitForStarted(30000), qPrintable(server.errorString()));
        QByteArray said;
        // A started process is not yet listening, so the test waits for its ready message. Each
        // read consumes the output, so the pieces are gathered in case the message arrives split.
        QTRY_VERIFY2_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains("catalog files on"),
                                  qPrintable(said + server.readAllStandardError()), 30000);

        UpdateChecker onFileServer = checkerOn(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        for (const bool isSilent : {false, true}) {
            while (m_presenter->hasAlert())
                m_presenter->dismissAlert();
            awaitTask(onFileServer.check(isSilent));
            QCOMPARE(onlyOutcome(), isSilent ? silent : asked);
        }
        server.terminate();
        QVERIFY(server.waitForFinished(30000));
    }

    void connectionRefused()
    {
        UpdateChecker refused = checkerOn(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
        // The silent check goes first because it must leave no alert; the asked check can then be
        // judged without clearing anything.
        awaitTask(refused.check(true));
        QCOMPARE(onlyOutcome(), Outcome::nothing);
        awaitTask(refused.check(false));
        QCOMPARE(onlyOutcome(), Outcome::failure);
    }

    void alertsReadAsGiven()
    {
        m_server->enqueue(200, manifestJson("1.3.0"));
        m_server->enqueue(200, manifestJson("1.2"));
        m_server->enqueue(404, "gone");
        UpdateChecker updates = checker();
        awaitTask(updates.check(false));
        awaitTask(updates.check(false));
        awaitTask(updates.check(false));
        // Nothing was dismissed between the checks, so the first alert is still shown and the
        // other two wait behind it.
        const QList<TavroAlert> raised = alerts();
        QCOMPARE(raised.size(), 3);
        QCOMPARE(raised[0].title, QStringLiteral("TAVRO 1.3.0 is available"));
        QCOMPARE(raised[0].message, QStringLiteral("Faster loops."));
        QCOMPARE(raised[0].primaryLabel, QStringLiteral("Download Update"));
        QCOMPARE(raised[0].secondaryLabel, std::optional<QString>(QStringLiteral("Later")));
        QVERIFY(!raised[0].detailed);
        QCOMPARE(raised[1].icon, QStringLiteral("checkmark.circle"));
        QCOMPARE(raised[1].title, QStringLiteral("TAVRO is up to date"));
        QCOMPARE(raised[1].message, QStringLiteral("You're running the latest version."));
        QCOMPARE(raised[1].primaryLabel, QStringLiteral("OK"));
        QVERIFY(!raised[1].secondaryLabel);
        QCOMPARE(raised[2].icon, QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(raised[2].title, QStringLiteral("Update check failed"));
        QCOMPARE(raised[2].message, QStringLiteral("Couldn't reach the update server. Try again later."));
        // Buttons are pressed by alert id, so two alerts sharing one could be mistaken for each
        // other.
        QVERIFY(raised[0].id != raised[1].id && raised[1].id != raised[2].id);
    }

    void silentOfferComesAgainAfterLater()
    {
        UpdateChecker updates = checker();
        m_server->enqueue(200, manifestJson("1.3"));
        awaitTask(updates.check(true));
        QCOMPARE(onlyOutcome(), Outcome::offer);
        m_presenter->pressSecondary(m_presenter->alert()->id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->hasAlert(), 10000);
        m_server->enqueue(200, manifestJson("1.3"));
        // Choosing Later is not remembered: the same version is offered again by the next silent
        // check.
        awaitTask(updates.check(true));
        QCOMPARE(onlyOutcome(), Outcome::offer);
        QVERIFY(m_opened.isEmpty());
    }

    void offerOpensOnlyHttpsLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.test/tavro/1.3" << true;
        QTest::newRow("http") << "http://example.test/tavro/1.3" << false;
        QTest::newRow("file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("not a url") << "not a url" << false;
    }

    void offerOpensOnlyHttpsLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // Built as an object rather than with manifestJson(), so any link text is escaped
        // correctly.
        QJsonObject manifest { {"version", "1.3"}, {"url", url}, {"notes", "n"} };
        m_server->enqueue(200, QJsonDocument(manifest).toJson());
        // This temporary checker is destroyed before the button is pressed, so the alert's action
        // has to work without it.
        awaitTask(checker().check(true));
        // The offer appears whatever the link is; the scheme matters only once the button is
        // pressed.
        QCOMPARE(onlyOutcome(), Outcome::offer);
        LogCapture log;
        m_presenter->pressPrimary(m_presenter->alert()->id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->hasAlert(), 10000);
        QCOMPARE(m_opened, opens ? QList<QUrl> { QUrl(url) } : QList<QUrl> {});
        // A refused link still closes the alert, and leaves one log line in place of the opened
        // page.
        QCOMPARE(log.lines().filter(QStringLiteral("[UpdateChecker] link not opened")).size(), opens ? 0 : 1);
    }

    void checkForUpdatesReturnsBeforeTheReply()
    {
        // Holding the reply before starting makes the order certain: the request can arrive while
        // no answer is possible, so the alert can come only after release().
        m_server->hold();
        m_server->enqueue(200, manifestJson("1.3"));
        UpdateChecker updates = checker();
        updates.checkForUpdates(true);
        QVERIFY(!m_presenter->hasAlert());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30000);
        m_server->release();
        QTRY_VERIFY_WITH_TIMEOUT(m_presenter->hasAlert(), 30000);
    }
};

QTEST_MAIN(tst_UpdateChecker)
#include "tst_UpdateChecker.moc"
