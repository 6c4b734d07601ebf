// The application's analytics reach the local backend's collector: `tavro` is launched signed
// out on two monitors (the stored clip playing), the user signs in on the sign-in card, freezes
// every display from the tray menu and quits; the collector (with what the bounded flush at quit
// left in the queue file for the next launch) then holds the launch, the sign-in and the freezes
// of this installation, in order, each with "platform" "linux", the events after
// the sign-in with the account's user id, and nowhere the e-mail address.
#include "account/InstallID.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "support/AdminRequest.h"
#include "support/DBusMenuLayout.h"
#include "support/GnomeKeyring.h"
#include "support/RunningApp.h"
#include "support/ScreenTools.h"
#include "support/StatusNotifierWatcherMock.h"
#include "support/TestMedia.h"

#include "BuildConfig.h"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <csignal>

class tst_AnalyticsDelivery : public QObject
{
    Q_OBJECT

    QString m_app = qEnvironmentVariable("TAVRO_APP");
    QString m_seed = qEnvironmentVariable("TAVRO_SEED_TOOL");
    QString m_authHost = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    const QString m_email = QStringLiteral("collected-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString m_password = QStringLiteral("correct-horse-7");
    QString m_uid;
    GnomeKeyring m_keyring;
    StatusNotifierWatcherMock m_watcher;
    QNetworkAccessManager m_network;
    QProcess m_tavro;
    QByteArray m_output;

    // The collector's read-back address beside its "collect" address.
    static QUrl eventsURL(const QString& installId)
    {
        QUrl url = QUrl(QString::fromUtf8(BuildConfig::analyticsCollectorURL)).resolved(QUrl(QStringLiteral("events")));
        url.setQuery(QStringLiteral("installId=") + installId);
        return url;
    }

    QString windowOfType(const char* type) { return ScreenTools::windowOfType(m_tavro.processId(), type); }

    // The window's frame on the root window.
    static QRect geometryOf(const QString& window)
    {
        QProcess info;
        info.start("xwininfo", {"-id", window});
        info.waitForFinished(10000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const auto field = [&](const QString& name) {
            const QRegularExpression pattern(name + QStringLiteral(":\\s+(-?\\d+)"));
            return pattern.match(text).captured(1).toInt();
        };
        return { field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height") };
    }

    // How many colours the picture holds, counted up to `enough`: the card's words and fields
    // give dozens, the playing clip behind it a handful.
    static int coloursIn(const QImage& picture, int enough)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height() && colours.size() < enough; y += 2) {
            for (int x = 0; x < picture.width() && colours.size() < enough; x += 2)
                colours.insert(picture.pixel(x, y));
        }
        return int(colours.size());
    }

    // The card is drawn and still: its window keeps one frame and its middle shows the same
    // detailed picture three looks in a row, so its entrance has ended and its fields are where
    // the clicks below expect them. A window mapped but not yet painted shows the clip through it,
    // which is still too, but plain. The frame it settled in, or an empty one after a minute.
    QRect settledCard(const QString& window)
    {
        QImage last;
        QRect lastFrame;
        int same = 0;
        QDeadlineTimer deadline(60000);
        while (same < 3 && !deadline.hasExpired()) {
            const QRect frame = geometryOf(window);
            const QRect middle(frame.center() - QPoint(120, 150), QSize(240, 300));
            const QImage now = ScreenTools::monitorShot(0).copy(middle);
            const bool drawn = frame.width() > 0 && coloursIn(now, 24) >= 24;
            same = drawn && frame == lastFrame && now == last ? same + 1 : 0;
            last = now;
            lastFrame = frame;
            QTest::qWait(100);
        }
        return same >= 3 ? lastFrame : QRect();
    }

    void click(const QPoint& point)
    {
        ScreenTools::run("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }

    static QString focusedWindow()
    {
        QProcess focus;
        focus.start("xdotool", {"getwindowfocus"});
        focus.waitForFinished(10000);
        return QString::fromLatin1(focus.readAllStandardOutput()).trimmed();
    }

    void type(const QString& text)
    {
        ScreenTools::run("xdotool", {"type", "--delay", "20", text});
    }

    // The tray item's exported menu, called like a host calls it.
    QDBusMessage callMenu(const QString& item, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                           QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        QDBusPendingCall pending = m_watcher.connection().asyncCall(call);
        pending.waitForFinished();
        return pending.reply();
    }

    static QByteArray readQueueFile()
    {
        QFile file(QDir(AppPaths::appSupportDirectory()).filePath(QStringLiteral("analytics-queue.jsonl")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // `delivered` followed by the queue file's events that are not among them. The file's first
    // line is its header; every other line is one event as it would be sent.
    static QJsonArray withQueued(QJsonArray delivered, const QByteArray& queueFile)
    {
        QSet<QByteArray> seen;
        for (const QJsonValue& event : delivered)
            seen.insert(QJsonDocument(event.toObject()).toJson(QJsonDocument::Compact));
        const QList<QByteArray> lines = queueFile.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QJsonObject event = QJsonDocument::fromJson(lines.at(i)).object();
            if (!event.isEmpty() && !seen.contains(QJsonDocument(event).toJson(QJsonDocument::Compact)))
                delivered.append(event);
        }
        return delivered;
    }

    // Every event of this installation that reached the collector or still waits in the queue file.
    QJsonArray eventsSoFar()
    {
        const QString installId = UserDefaults(AppPaths::userDefaultsFile()).stringValue(InstallID::defaultsKey);
        const AdminReply reply = adminRequest(m_network, QNetworkRequest(eventsURL(installId)), "GET");
        return withQueued(QJsonDocument::fromJson(reply.body).object().value("events").toArray(), readQueueFile());
    }

    static QStringList namesOf(const QJsonArray& events)
    {
        QStringList names;
        for (const QJsonValue& event : events)
            names << event["name"].toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_app).isExecutable(), "TAVRO_APP names no program");
        // Where the application keeps its settings and queue, as this test reads them.
        RunningApp::sharePathsWithApp();
        QString problem = m_keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = m_watcher.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const AdminReply probe = adminRequest(m_network, QNetworkRequest(eventsURL(QStringLiteral("none"))), "GET");
        QVERIFY2(probe.status == 200,
                 qPrintable(QStringLiteral("the collector at %1 answers %2: start the local backend with this "
                                           "checkout's scripts/peers (its file server collects analytics)")
                                .arg(eventsURL(QStringLiteral("none")).toString())
                                .arg(probe.status)));

        const AdminReply account = adminRequest(
            m_network,
            QNetworkRequest(QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any").arg(m_authHost))),
            "POST", {{"email", m_email}, {"password", m_password}, {"returnSecureToken", true}});
        QVERIFY2(account.status == 200, account.body.constData());
        m_uid = QJsonDocument::fromJson(account.body).object().value("localId").toString();
        QVERIFY(!m_uid.isEmpty());

        QProcess seed;
        seed.start(m_seed, {TestMedia::redThenBlue(320, 180)});
        QVERIFY(seed.waitForFinished(30000));
        QVERIFY2(seed.exitCode() == 0, seed.readAllStandardError().constData());

        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
        m_tavro.start(m_app, {});
        QVERIFY(m_tavro.waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 60000);
    }

    void signInOnTheCard()
    {
        QString card;
        QTRY_VERIFY_WITH_TIMEOUT(!(card = windowOfType("UTILITY")).isEmpty(), 30000);
        const QRect frame = settledCard(card);
        ScreenTools::monitorShot(0, QStringLiteral("analytics-sign-in-card"));
        QVERIFY2(!frame.isEmpty(), "the sign-in card was not drawn, or kept moving, for a minute");
        // The card sits in the middle of the panel: the e-mail field, the password field and the
        // "Sign In" button, from the top. The button is dimmed until both fields hold text.
        const QPoint centre = frame.center();
        const QRect button(centre + QPoint(-100, -15), QSize(200, 24));
        const QImage dimmedButton = ScreenTools::monitorShot(0).copy(button);
        click(centre + QPoint(0, -129));
        // Keys go where the window manager has put the focus: wait until it has taken the click.
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), card, 60000);
        type(m_email);
        click(centre + QPoint(0, -77));
        type(m_password);
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShot(0).copy(button) != dimmedButton,
                                  "the button stayed dimmed: the typed text did not reach both fields", 60000);
        ScreenTools::monitorShot(0, QStringLiteral("analytics-sign-in-typed"));
        click(centre + QPoint(0, -3));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AuthManager] signed in as"), m_output.constData(), 60000);
    }

    void freezeEveryDisplayFromTheTray()
    {
        QStringList items;
        QTRY_VERIFY_WITH_TIMEOUT(!(items = m_watcher.registeredItems()).isEmpty(), 30000);
        const QString item = items.last().section(QLatin1Char('/'), 0, 0);
        const auto idOf = [&](const QString& label) {
            const QDBusMessage layout = callMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList{QStringLiteral("label")}});
            if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2)
                return -1;
            return DBusMenuLayout::itemId(layout.arguments().at(1).value<QDBusArgument>(), label);
        };
        callMenu(item, QStringLiteral("AboutToShow"), {0});
        int freezeId = -1;
        QTRY_VERIFY_WITH_TIMEOUT((freezeId = idOf(QStringLiteral("Freeze All"))) >= 0, 30000);
        callMenu(item, QStringLiteral("Event"), {freezeId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        callMenu(item, QStringLiteral("Event"), {0, QStringLiteral("closed"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        // The menu offers the way back once a display is frozen.
        QTRY_VERIFY_WITH_TIMEOUT(callMenu(item, QStringLiteral("AboutToShow"), {0}).type() == QDBusMessage::ReplyMessage
                                     && idOf(QStringLiteral("Unfreeze All")) >= 0,
                                 30000);
        // Each display's freeze is told once its still is up, after the menu has changed.
        QStringList names;
        QTRY_VERIFY2_WITH_TIMEOUT((names = namesOf(eventsSoFar())).count("tavro_display_frozen") == 2,
                                  qPrintable(names.join(',')), 60000);
    }

    void collectorHoldsTheEventsAfterQuit()
    {
        // Quitting sends what is queued, within a bound; what is left stays in the queue file.
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY(m_tavro.waitForFinished(30000));
        QCOMPARE(m_tavro.exitCode(), 0);

        const QString installId = UserDefaults(AppPaths::userDefaultsFile()).stringValue(InstallID::defaultsKey);
        QVERIFY2(!installId.isEmpty(), "the application stored its install id");

        // What reached the collector, and what still waits in the queue file for the next launch:
        // the flush at quit is bounded, and a busy machine may not finish it. An event both sent
        // and still queued (its reply came too late) counts once.
        QJsonArray events;
        QStringList names;
        QTRY_VERIFY2_WITH_TIMEOUT((names = namesOf(events = eventsSoFar())).contains("tavro_display_frozen"),
                                  qPrintable(names.join(',') + "\n" + QString::fromUtf8(m_output)), 60000);

        // Oldest events go first, so the bounded flush delivers at least the launch itself.
        const AdminReply delivered = adminRequest(m_network, QNetworkRequest(eventsURL(installId)), "GET");
        const QStringList collected = namesOf(QJsonDocument::fromJson(delivered.body).object().value("events").toArray());
        QVERIFY2(collected.value(0) == "tavro_app_launched", qPrintable(collected.join(',') + "\n" + QString::fromUtf8(m_output)));

        const auto at = [&](qsizetype index) -> const QJsonObject { return events.at(index).toObject(); };
        const qsizetype launched = names.indexOf("tavro_app_launched");
        const qsizetype signedIn = names.indexOf("tavro_signin");
        const qsizetype frozen = names.indexOf("tavro_display_frozen");
        QVERIFY2(launched >= 0 && launched < signedIn && signedIn < frozen, qPrintable(names.join(',')));
        QCOMPARE(names.count("tavro_display_frozen"), 2);
        for (const QJsonValue& event : events) {
            QCOMPARE(event["installId"].toString(), installId);
            QCOMPARE(event["parameters"]["platform"].toString(), QStringLiteral("linux"));
        }
        // The user properties are set right after the launch event.
        QCOMPARE(at(signedIn)["userProperties"]["platform"].toString(), QStringLiteral("linux"));
        QVERIFY2(!at(launched).contains("userId"), "no user id before the sign-in");
        QCOMPARE(at(signedIn)["parameters"]["method"].toString(), QStringLiteral("password"));
        QCOMPARE(at(frozen)["userId"].toString(), m_uid);
        QCOMPARE(at(frozen)["userProperties"]["product"].toString(), QStringLiteral("tavro"));
        const QByteArray all = QJsonDocument(events).toJson();
        QVERIFY2(!all.contains(m_email.toUtf8()), "the e-mail address never reaches the collector");
    }
};

QTEST_MAIN(tst_AnalyticsDelivery)
#include "tst_AnalyticsDelivery.moc"
