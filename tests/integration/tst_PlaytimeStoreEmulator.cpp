// Daily play time in the user's document on the local document database (scripts/peers start),
// for a fresh account of the local identity service, read back as the database's owner.
#include "account/AuthManager.h"
#include "account/CloudNewsletterRegistration.h"
#include "platform/core/UserDefaults.h"
#include "platform/secrets/KeychainHelper.h"
#include "support/AdminRequest.h"
#include "support/AwaitTask.h"
#include "support/MemorySecretStore.h"
#include "telemetry/PlaytimeStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

QString host(const char* variable, const char* fallback)
{
    return qEnvironmentVariable(variable, QString::fromLatin1(fallback));
}

} // namespace

class tst_PlaytimeStoreEmulator : public QObject
{
    Q_OBJECT

    const QString m_documentBase = QStringLiteral("http://%1/").arg(host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
    QTemporaryDir m_dir;
    MemorySecretStore m_keychain;
    HttpClient m_http;
    QNetworkAccessManager m_admin;
    CloudNewsletterRegistration m_newsletter;
    std::unique_ptr<AuthManager> m_manager;
    std::unique_ptr<UserDefaults> m_defaults;
    QDateTime m_now;
    QString m_uid;

    QString userPath() const
    {
        return m_documentBase + "v1/projects/demo-tavro/databases/(default)/documents/users/" + m_uid;
    }

    // The user's document as the owner sees it (rules bypassed).
    QJsonObject storedFields()
    {
        QNetworkRequest request { QUrl(userPath()) };
        request.setRawHeader("Authorization", "Bearer owner");
        const AdminReply reply = adminRequest(m_admin, request, "GET");
        // A missing document or a reply without fields gives an empty object, since a failed step
        // of the chain yields an empty value.
        return QJsonDocument::fromJson(reply.body).object().value("fields").toObject();
    }

    // Day key → seconds of the stored map.
    QMap<QString, qint64> storedDays()
    {
        const QJsonObject days
            = storedFields().value("playSecondsByDay").toObject().value("mapValue").toObject().value("fields").toObject();
        QMap<QString, qint64> result;
        // The database's REST form carries 64-bit integers as strings, such as "integerValue":
        // "150", so the value is read as a string and then converted; reading it directly as a
        // number would give 0.
        for (auto it = days.begin(); it != days.end(); ++it)
            result.insert(it.key(), it.value().toObject().value("integerValue").toString().toLongLong());
        return result;
    }

    // Replaces the whole map, with 60 seconds for each key. The update mask names just
    // playSecondsByDay, so other fields such as lastPlayingAt stay, while days written by an
    // earlier case are gone. An empty list leaves an empty map.
    void seedDays(const QStringList& keys)
    {
        QJsonObject days;
        for (const QString& key : keys)
            days.insert(key, QJsonObject { { "integerValue", "60" } });
        QNetworkRequest request { QUrl(userPath() + "?updateMask.fieldPaths=playSecondsByDay") };
        request.setRawHeader("Authorization", "Bearer owner");
        const AdminReply reply = adminRequest(
            m_admin, request, "PATCH",
            QJsonObject { { "fields", QJsonObject { { "playSecondsByDay", QJsonObject { { "mapValue", QJsonObject { { "fields", days } } } } } } } });
        QCOMPARE(reply.status, 200);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Installed before the manager is made, so that the session it keeps goes to memory and
        // not to the desktop's keyring.
        KeychainHelper::setStore(&m_keychain);
        const QString base = QStringLiteral("http://%1/").arg(host("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099"));
        m_manager = std::make_unique<AuthManager>(
            IdentityClient::Configuration { base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                            AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                            "http://localhost" },
            m_http, &m_newsletter);
        // A random address gives each run a new account, and so a user document with no days left
        // from earlier runs.
        const QString email = "playtime-" + QUuid::createUuid().toString(QUuid::Id128).left(12) + "@example.com";
        try {
            awaitTask(m_manager->createAccount(email, "correct-horse-7"));
        } catch (const Error& error) {
            QFAIL(qPrintable("the local backend does not answer (scripts/peers start): " + error.message()));
        }
        QVERIFY(m_manager->isSignedIn());
        m_uid = m_manager->uid();

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.ini"));
        PlaytimeStore::Context context;
        context.documentBaseURL = m_documentBase;
        context.projectId = QStringLiteral("demo-tavro");
        context.http = &m_http;
        AuthManager* manager = m_manager.get();
        // Asked anew through the manager at each use, so a sign-out takes effect without setting
        // the context again; signedOutSendsNothing relies on this.
        context.uid = [manager] { return manager->uid(); };
        context.idToken = [manager] { return manager->getIDToken(); };
        context.defaults = m_defaults.get();
        context.now = [this] { return m_now; };
        PlaytimeStore::setContext(context);
    }

    void cleanupTestCase()
    {
        // Cleared first, because the context's functions hold a raw pointer to the manager
        // destroyed on the next line.
        PlaytimeStore::setContext(std::nullopt);
        m_manager.reset();
        KeychainHelper::setStore(nullptr);
    }

    // The cases share one account and start from the same day, 2026-12-15, so a marker left by one
    // would keep the next from pruning.
    void init()
    {
        // Each case starts without a prune marker.
        m_defaults->remove(PlaytimeStore::pruneMarkerKeyPrefix + m_uid);
    }

    void incrementsOfADayAddUp()
    {
        m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 0));
        // Taken from the real clock, one minute back to allow for a small clock difference, while
        // m_now sets the day key.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
        awaitTask(PlaytimeStore::increment(120));
        awaitTask(PlaytimeStore::increment(30));
        QCOMPARE(storedDays().value("2026-12-15"), qint64(150));
        const QDateTime lastPlaying
            = QDateTime::fromString(storedFields().value("lastPlayingAt").toObject().value("timestampValue").toString(), Qt::ISODateWithMs);
        QVERIFY2(lastPlaying.isValid() && lastPlaying >= before, qPrintable(lastPlaying.toString(Qt::ISODate)));
    }

    void oldDaysArePrunedOnceADay()
    {
        // The cut lies 34 days before 2026-12-15: 2026-11-11 is kept and 2026-11-10, one day
        // older, goes. A key that is no date stays.
        seedDays({ "2026-11-10", "2026-11-11", "x" });
        m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 0));
        awaitTask(PlaytimeStore::increment(5));
        QCOMPARE(storedDays().keys(), (QStringList { "2026-11-11", "2026-12-15", "x" }));
        QCOMPARE(storedDays().value("2026-12-15"), qint64(5));

        // The same day again: no second prune.
        seedDays({ "2026-11-01" });
        awaitTask(PlaytimeStore::increment(5));
        // 2026-11-01 is far past the cut but stays, because the first increment already set the
        // marker for this day. The seeding dropped the other keys, so 2026-12-15 comes back from
        // the second increment alone.
        QCOMPARE(storedDays().keys(), (QStringList { "2026-11-01", "2026-12-15" }));
    }

    void midnightSeparatesTwoDays()
    {
        seedDays({});
        m_now = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59));
        awaitTask(PlaytimeStore::increment(40));
        // One second later it is 00:00:00 on 2026-12-16, so the 20 seconds go to the new day and
        // the 40 stay with the old.
        m_now = m_now.addSecs(1);
        awaitTask(PlaytimeStore::increment(20));
        const QMap<QString, qint64> expected { { "2026-12-15", 40 }, { "2026-12-16", 20 } };
        QCOMPARE(storedDays(), expected);
    }

    // Declared last because Qt Test runs the cases in this order and nothing signs in again after
    // it.
    void signedOutSendsNothing()
    {
        seedDays({ "2026-11-01" });
        m_manager->signOut();
        QVERIFY(m_manager->uid().isEmpty());
        m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 0));
        awaitTask(PlaytimeStore::increment(120));
        // The old day would have been pruned by an increment that reached the database, as no
        // marker is set.
        QCOMPARE(storedDays().keys(), QStringList { "2026-11-01" });
        QVERIFY(m_defaults->stringValue(PlaytimeStore::pruneMarkerKeyPrefix + m_uid).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PlaytimeStoreEmulator)
#include "tst_PlaytimeStoreEmulator.moc"
