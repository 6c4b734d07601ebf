// The wallpaper sync against the local backend (scripts/peers start): a burst of play changes
// reaches the signed-in user's document once, after the last change, with what the main
// display shows, read back from the document database.
#include "account/AuthManager.h"
#include "account/CloudFunctions.h"
#include "engine/WallpaperEngine.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/secrets/KeychainHelper.h"
#include "shell/AppDelegate.h"
#include "support/AdminRequest.h"
#include "support/AppDelegateTestAccess.h"
#include "support/AwaitTask.h"
#include "support/CatalogStub.h"
#include "support/EngineFixture.h"
#include "support/MemorySecretStore.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUuid>

namespace {

// An unset variable gives the fallback. One that is set but empty gives an empty host, because
// qEnvironmentVariable uses its default only for a variable that does not exist.
QString host(const char* variable, const char* fallback)
{
    return qEnvironmentVariable(variable, QString::fromLatin1(fallback));
}

} // namespace

// The account made in initTestCase() is shared by both tests. The burst test pushes as that user
// and then reads the result past the app's own client, through plain admin requests, so a push
// that was only recorded locally cannot pass.
class tst_WallpaperSyncBackend : public QObject
{
    Q_OBJECT

    MemorySecretStore m_keychain;
    // Declared before m_auth, which is constructed with it: members are destroyed in reverse
    // order, so the client outlives the manager.
    HttpClient m_http;
    QNetworkAccessManager m_admin;
    std::unique_ptr<AuthManager> m_auth;
    const QString m_documents = QStringLiteral("http://%1/v1/projects/demo-tavro/databases/(default)/documents")
                                    .arg(host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));

    // An unreadable reply, or one without "fields", comes back as an empty object. A document not
    // written yet therefore reads as empty text, and the polling caller just tries again.
    QJsonObject userFields()
    {
        QNetworkRequest request(QUrl(m_documents + "/users/" + m_auth->uid()));
        // The Firestore emulator takes the token "owner" as an administrator and skips the
        // security rules.
        request.setRawHeader("Authorization", "Bearer owner");
        const AdminReply reply = adminRequest(m_admin, request, "GET");
        return QJsonDocument::fromJson(reply.body).object().value("fields").toObject();
    }
    // Firestore's REST form wraps each value in its type, as in {"currentLoopId": {"stringValue":
    // "aurora"}}. A missing field or another type gives an empty string.
    static QString text(const QJsonObject& fields, const char* name)
    {
        return fields.value(QLatin1String(name)).toObject().value("stringValue").toString();
    }

private slots:
    void initTestCase()
    {
        // Set before the AuthManager is built, so that anything it asks of KeychainHelper, even
        // while being constructed, meets the in-memory store.
        KeychainHelper::setStore(&m_keychain);
        // The Auth emulator serves the real services under its own address, with their host names
        // as the first part of the path; hence the bases put together below.
        const QString base = QStringLiteral("http://%1/").arg(host("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099"));
        m_auth = std::make_unique<AuthManager>(
            IdentityClient::Configuration { base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                            AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                            "http://localhost" },
            m_http);
        CloudFunctions::Context context;
        context.functionsBaseURL
            = QStringLiteral("http://%1/demo-tavro/us-central1/").arg(host("TAVRO_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001"));
        context.documentBaseURL = QStringLiteral("http://%1/").arg(host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
        context.projectId = QStringLiteral("demo-tavro");
        context.http = &m_http;
        context.attestation = &UnavailableAttestationClient::shared();
        // The callbacks below keep this raw pointer, so m_auth must not be replaced while the
        // context is in use.
        AuthManager* auth = m_auth.get();
        context.idToken = [auth] { return auth->getIDToken(); };
        context.uid = [auth] { return auth->uid(); };
        context.email = [auth] { return auth->email(); };
        CloudFunctions::setContext(context);
        // Twelve hex digits of a new UUID make the address differ from run to run, so a backend
        // that still holds earlier accounts does not refuse it as taken.
        const QString email = QStringLiteral("sync-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        try {
            awaitTask(m_auth->createAccount(email, QStringLiteral("correct-horse-7")));
        } catch (const Error& error) {
            // A failure in initTestCase() makes Qt Test skip the test functions, so a backend that
            // is down shows up as this one message.
            QFAIL(qPrintable("the local backend does not answer (scripts/peers start): " + error.message()));
        }
    }

    void burstOfChangesPushesOnceAfterTheLast()
    {
        EngineFixture engine;
        engine.screens->setScreens(EngineFixture::twoDisplays(), 1);
        CatalogStub catalog;
        catalog.load({{"aurora", "Aurora Drift", true}, {"dunes", "Dune Sea", false}});
        QStringList pushes;
        QElapsedTimer sinceLastRequest;
        qint64 pushedAfterMs = -1;
        AppDelegate::Dependencies deps;
        deps.screens = engine.screens.get();
        deps.assignments = engine.assignments.get();
        deps.auth = [this]() -> AuthManager& { return *m_auth; };
        // Stands in front of the real call: it notes the push and its time, then passes it on, so
        // the count and the stored document come from the same push.
        deps.syncCurrentWallpaper = [&](const QString& loopId, const QString& loopTitle) {
            pushes << loopId + '|' + loopTitle;
            pushedAfterMs = sinceLastRequest.elapsed();
            CloudFunctions::syncCurrentWallpaper(loopId, loopTitle);
        };
        AppDelegate delegate(deps);
        AppDelegateTestAccess::adopt(delegate, std::make_unique<WallpaperEngine>(engine.dependencies()), catalog.catalog.get());
        WallpaperEngine& wallpapers = *delegate.engine();
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4"));

        // Five changes half a second apart; the main display ends on "Aurora Drift".
        const QStringList loops{"dunes", "aurora", "dunes", "dunes", "aurora"};
        for (int i = 0; i < loops.size(); ++i) {
            if (i > 0)
                QTest::qWait(500);
            wallpapers.playTransient(file, loops[i], 1, false);
            delegate.scheduleWallpaperSync();
            // Starting again resets the clock, so the callback measures from the latest request
            // and not from the first, about two seconds earlier.
            sinceLastRequest.start();
            QVERIFY2(pushes.isEmpty(), "no push while requests keep coming");
        }
        QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 1, 10000);
        QCOMPARE(pushes.first(), QStringLiteral("aurora|Aurora Drift"));
        QVERIFY2(pushedAfterMs >= 2000, qPrintable(QString::number(pushedAfterMs)));
        // The push travels by network, so each retry fetches the document anew. The title on the
        // next line is read without a retry and has to be there as soon as the id is.
        QTRY_COMPARE_WITH_TIMEOUT(text(userFields(), "currentLoopId"), QStringLiteral("aurora"), 30000);
        QCOMPARE(text(userFields(), "currentLoopTitle"), QStringLiteral("Aurora Drift"));
        // Leaves half a second for a second push to show itself before the count is checked again.
        QTest::qWait(500);
        QCOMPARE(pushes.size(), 1);
    }

    // Has to stay after the burst test. Qt Test runs slots in the order of declaration, and this
    // one signs out the shared account, which nothing signs in again.
    void nobodySignedInPushesNothing()
    {
        EngineFixture engine;
        engine.screens->setScreens(EngineFixture::twoDisplays(), 1);
        int pushes = 0;
        AppDelegate::Dependencies deps;
        deps.screens = engine.screens.get();
        deps.auth = [this]() -> AuthManager& { return *m_auth; };
        deps.syncCurrentWallpaper = [&](const QString&, const QString&) { ++pushes; };
        // Replaces the default delay, which the burst test expects to be two seconds or more, to
        // keep this test short.
        deps.wallpaperSyncDelay = std::chrono::milliseconds(50);
        AppDelegate delegate(deps);
        AppDelegateTestAccess::adopt(delegate, std::make_unique<WallpaperEngine>(engine.dependencies()), nullptr);
        m_auth->signOut();
        delegate.scheduleWallpaperSync();
        QTimer* timer = AppDelegateTestAccess::wallpaperSyncTimer(delegate);
        QTRY_VERIFY(!timer->isActive());
        QTest::qWait(100); // the push runs on the turn after the timer
        QCOMPARE(pushes, 0);
    }
};

QTEST_MAIN(tst_WallpaperSyncBackend)
#include "tst_WallpaperSyncBackend.moc"
