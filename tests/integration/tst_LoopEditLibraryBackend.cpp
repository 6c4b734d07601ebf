// The library of saved versions against the local backend (scripts/peers start): versions saved
// through the cloud functions and read back as the document database's owner, records seeded
// as the owner and loaded, sources fetched from the catalog file server, real renders.
#include "platform/media/MediaInspector.h"
#include "support/AdminRequest.h"
#include "support/AwaitTask.h"
#include "support/EditLibraryFixture.h"
#include "support/EmulatorAccount.h"
#include "support/StartedTask.h"
#include "support/TestMedia.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

namespace {

// Read during static initialisation, so the environment variable has to be set before the process
// starts. Paths are appended with their own leading slash.
const QString filesBase = EmulatorAccount::host("TAVRO_CATALOG_FILES_URL", "http://127.0.0.1:9180");

// Document database values.
QJsonObject text(const QString& value) { return {{"stringValue", value}}; }
// Sent as a double even for whole numbers such as 20, unlike integer() below.
QJsonObject number(double value) { return {{"doubleValue", value}}; }
// The database's JSON form carries 64-bit integers as strings, since a JSON number read as a
// double loses precision above 2^53.
QJsonObject integer(qint64 value) { return {{"integerValue", QString::number(value)}}; }

} // namespace

class tst_LoopEditLibraryBackend : public QObject
{
    Q_OBJECT

    const QString m_documents = QStringLiteral("http://%1/v1/projects/demo-tavro/databases/(default)/documents")
                                    .arg(EmulatorAccount::host("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"));
    QNetworkAccessManager m_admin;
    std::unique_ptr<EmulatorAccount> m_account;
    // Borrowed from m_account, which owns it; valid between initTestCase() and cleanupTestCase().
    AuthManager* m_manager = nullptr;

    // The emulator takes the bearer token "owner" as administrator access that bypasses the
    // security rules, so tests can write records directly and read them back independently of the
    // library.
    AdminReply documents(const QByteArray& verb, const QString& path, const QJsonObject& body = {})
    {
        QNetworkRequest request(QUrl(m_documents + path));
        request.setRawHeader("Authorization", "Bearer owner");
        return adminRequest(m_admin, request, verb, body);
    }

    // Uses the uid signed in at the moment of the call. As init() creates a new account per test,
    // the same id, such as "OLDEST", names a different document in another test.
    QString editPath(const QString& id) const
    {
        return QStringLiteral("/users/%1/loopEdits/%2").arg(m_manager->uid(), id);
    }

    // A record written as the owner, as an older release or another device left it.
    void seed(const QString& id, QJsonObject fields)
    {
        fields.insert("id", text(id));
        // PATCH creates the document if it does not exist, and without an update mask it replaces
        // the stored fields as a whole.
        const AdminReply reply = documents("PATCH", editPath(id), QJsonObject{{"fields", fields}});
        QVERIFY2(reply.status == 200, reply.body.constData());
    }

    // Any status other than 200 gives an empty object, so isEmpty() on the result reads as "no
    // such record".
    QJsonObject stored(const QString& id)
    {
        const AdminReply reply = documents("GET", editPath(id));
        return reply.status == 200 ? QJsonDocument::fromJson(reply.body).object().value("fields").toObject() : QJsonObject();
    }

    // The catalog's loop, free, fetched from the file server in its 1080p 30 fps file.
    static Loop& addServedLoop(LibraryFixture& f, const QString& id, const QString& file = "1080-30.mp4")
    {
        // The reference lets a caller change the loop afterwards, as sourcesThatCannotBeHad() does
        // with its URL. The tests here add their loops before make().
        Loop& loop = f.addLoop(id);
        loop.permanentVideoUrl = QStringLiteral("%1/loops/%2/%3").arg(filesBase, id, file);
        return loop;
    }

    static QString codecOf(const QString& path) { return MediaInspector::inspect(path).codecName; }

    // Runs from init(), where a recorded failure makes Qt Test skip the test function. The
    // exception is caught so that an unanswered backend is reported with a hint on how to start
    // it.
    void signInNewAccount()
    {
        const QString email = QStringLiteral("edits-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        try {
            awaitTask(m_manager->createAccount(email, "correct-horse-7"));
        } catch (const Error& error) {
            QFAIL(qPrintable("the local backend does not answer (scripts/peers start): " + error.message()));
        }
        QVERIFY(m_manager->isSignedIn());
    }

    // Returns once the first list has arrived. wait() counts signals that come while it runs, so
    // this relies on editsChanged being emitted from the event loop after start() has returned.
    void startAndWait(LibraryFixture& f)
    {
        QSignalSpy loaded(f.library.get(), &LoopEditLibrary::editsChanged);
        f.library->start(m_manager->uid());
        QVERIFY(loaded.wait(30000));
    }

private slots:
    void initTestCase()
    {
        m_account = std::make_unique<EmulatorAccount>();
        m_manager = m_account->manager.get();
    }

    // Every test has an account of its own, with no versions yet.
    void init() { signInNewAccount(); }

    void cleanupTestCase()
    {
        // Cleared before its owner is destroyed, so the pointer does not dangle.
        m_manager = nullptr;
        m_account.reset();
    }

    // The renderer depends on whether there is a colour change to apply: "solaris" at 0.5 is
    // graded to hevc, while "ash" at strength 0 changes no colour and is just retimed to h264.
    // Speed travels along in both cases, as the last number of the recorded call.
    void savingRendersAndStores_data()
    {
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("kind");

        QTest::newRow("solaris at 0.5: graded") << "solaris" << 0.5 << 1.0 << "grade solaris 0.5 1" << "hevc" << "color";
        QTest::newRow("original: retimed") << "original" << 1.0 << 0.8 << "retime 0.8" << "h264" << "speed";
        QTest::newRow("strength 0: retimed") << "ash" << 0.0 << 1.25 << "retime 1.25" << "h264" << "speed";
        // Kind and renderer part ways here: an unknown look cannot be graded, so the call is
        // "retime 1", yet the version is still of kind "color" because a look at strength 0.7 was
        // asked for.
        QTest::newRow("unknown look: retimed") << "no-such-look" << 0.7 << 1.0 << "retime 1" << "h264" << "color";
    }

    // Saved, listed first, fetched through the cache, rendered by the right renderer, stored with
    // its still, ready.
    void savingRendersAndStores()
    {
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QFETCH(double, speed);
        QFETCH(QString, renderer);
        QFETCH(QString, codec);
        QFETCH(QString, kind);

        LibraryFixture f;
        // The calls are still recorded in this mode, but real files come out, which the codec and
        // still checks below need.
        f.renderers.mode = RecordingRenderers::Mode::real;
        f.fakeStills = false;
        addServedLoop(f, "aurora-drift");
        f.make();
        startAndWait(f);
        QVERIFY(f.library->edits().isEmpty());

        QList<double> reports;
        const LoopEdit made = awaitTask(f.library->createEdit("aurora-drift", speed, lookId, strength, "My version",
                                                              [&](double p) { reports << p; }));

        // Comparing the whole list also shows that the version was rendered just once.
        QCOMPARE(f.renderers.calls, QStringList{renderer});
        QCOMPARE(f.ids().value(0), made.id);
        QCOMPARE(f.stateOf(made.id), EditState::makeReady());
        QCOMPARE(made.kind.rawValue(), kind);
        QVERIFY(!reports.isEmpty());
        // Progress may repeat a value but not go back. Together with the bound on the last report,
        // this keeps each one at or below 1.0.
        QVERIFY(std::is_sorted(reports.cbegin(), reports.cend()));
        QVERIFY(reports.last() <= 1.0);

        const QString video = QDir(f.editsDir()).filePath(made.id + ".mp4");
        QCOMPARE(codecOf(video), codec);
        QImageReader still(QDir(f.stillsDir()).filePath(made.id + ".jpg"));
        // The still has the full size of the 1080p source, not that of a thumbnail.
        QCOMPARE(still.size(), QSize(1920, 1080));
        QCOMPARE(f.stills->url(made.id), QUrl::fromLocalFile(still.fileName()));
        QCOMPARE(f.cache->isCached("aurora-drift"), true);

        const QJsonObject record = stored(made.id);
        QCOMPARE(record.value("sourceLoopId").toObject().value("stringValue").toString(), QStringLiteral("aurora-drift"));
        QCOMPARE(record.value("lookId").toObject().value("stringValue").toString(), lookId);
        QCOMPARE(record.value("name").toObject().value("stringValue").toString(), QStringLiteral("My version"));
    }

    // A new start lists the versions newest first, and a stored video needs no render.
    void loadingListsNewestFirst()
    {
        LibraryFixture f;
        addServedLoop(f, "aurora-drift");
        f.make();
        startAndWait(f);
        const LoopEdit first = awaitTask(f.library->createEdit("aurora-drift", 0.8, "original", 1, "First"));
        const LoopEdit second = awaitTask(f.library->createEdit("aurora-drift", 1.2, "original", 1, "Second"));
        // Seeded behind the running library's back, so the list checked next still holds two
        // versions. Its creation time lies in November 2023, which puts it last once a new start
        // reads it.
        seed("OLDEST", {{"sourceLoopId", text("gone-loop")}, {"kind", text("speed")}, {"name", text("Oldest")},
                        {"createdAt", integer(1700000000000)}});
        QCOMPARE(f.ids(), (QStringList{second.id, first.id}));

        // A second fixture on the same account plays the next start of the application: the
        // records come from the server, while the videos have to be copied into its own directory.
        LibraryFixture again;
        addServedLoop(again, "aurora-drift");
        again.make();
        QDir().mkpath(again.editsDir());
        // Has to happen before startAndWait(): a version whose video is found is ready at once,
        // and the empty list of renderer calls below depends on that.
        for (const QString& id : {first.id, second.id})
            QFile::copy(QDir(f.editsDir()).filePath(id + ".mp4"), QDir(again.editsDir()).filePath(id + ".mp4"));
        startAndWait(again);
        QCOMPARE(again.ids(), (QStringList{second.id, first.id, "OLDEST"}));
        QCOMPARE(again.stateOf(first.id), EditState::makeReady());
        QCOMPARE(again.stateOf(second.id), EditState::makeReady());
        // "gone-loop" is not in this catalog and no video was copied for it, so there is nothing
        // to show or to render from.
        QCOMPARE(again.stateOf("OLDEST"), EditState::makeNeedsSource());
        QCOMPARE(again.renderers.calls, QStringList());
    }

    // Records as older releases and other devices wrote them.
    void loadingMapsTheServersRecords()
    {
        LibraryFixture f;
        f.make();
        const ColorLook& warm = ColorLook::nearest(20, 40);
        const ColorLook& cool = ColorLook::nearest(-150, -30);
        // Guards the test itself: if either pair were nearest to "original", the checks below
        // could not tell a mapped hue from the fallback that PLAIN gets.
        QVERIFY(warm.id != "original" && cool.id != "original");
        // The stored kind "hue" is not taken over: a known look at strength 0.4 together with
        // speed 1.02 makes this speedColor.
        seed("KNOWN", {{"sourceLoopId", text("gone-loop")}, {"kind", text("hue")}, {"lookId", text("solaris")},
                       {"strength", number(0.4)}, {"speed", number(1.02)}, {"name", text("Known")},
                       {"createdAt", integer(1700000000000)}});
        // The look id is no longer known, so hue 20 and temperature 40 choose the nearest look
        // instead. Strength and speed are left out to check their defaults, 1.0 and no value.
        seed("HUE", {{"sourceLoopId", text("gone-loop")}, {"kind", text("color")}, {"lookId", text("retired-look")},
                     {"hue", number(20)}, {"temperature", number(40)}, {"name", text("Hue")},
                     {"createdAt", integer(1700000001000)}});
        // Has no look id at all. Its speed of 0.5 turns the stored kind "color" into speedColor.
        seed("HUE-ONLY", {{"sourceLoopId", text("gone-loop")}, {"kind", text("color")}, {"hue", number(-150)},
                          {"temperature", number(-30)}, {"strength", number(0.3)}, {"speed", number(0.5)},
                          {"name", text("Hue only")}, {"createdAt", integer(1700000002000)}});
        // A record of kind "speed" with a hue but neither look nor temperature: the hue is ignored
        // and the look is "original".
        seed("PLAIN", {{"sourceLoopId", text("gone-loop")}, {"kind", text("speed")}, {"hue", number(40)},
                       {"name", text("Plain")}, {"createdAt", integer(1700000003000)}});
        startAndWait(f);

        // Keyed by id so that the field checks do not depend on list order, which is compared
        // separately at the end.
        QHash<QString, LoopEdit> byId;
        for (const LoopEdit& edit : f.library->edits())
            byId.insert(edit.id, edit);

        const LoopEdit known = byId["KNOWN"];
        QCOMPARE(known.lookId, QStringLiteral("solaris"));
        QCOMPARE(known.strength, 0.4);
        QCOMPARE(known.speed, 1.02);
        QCOMPARE(known.kind, LoopEditKind::speedColor);
        // createdAt is in milliseconds: 1700000000000 is 1700000000 seconds after the epoch, which
        // is 22:13:20 UTC on 14 November 2023.
        QCOMPARE(known.createdAt, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), QTimeZone::utc()));
        QCOMPARE(known.name, QStringLiteral("Known"));
        QCOMPARE(known.sourceLoopId, QStringLiteral("gone-loop"));

        QCOMPARE(byId["HUE"].lookId, warm.id);
        QCOMPARE(byId["HUE"].strength, 1.0);
        // A missing speed stays without a value rather than becoming 1.0.
        QCOMPARE(byId["HUE"].speed, std::nullopt);
        QCOMPARE(byId["HUE"].kind, LoopEditKind::color);
        QCOMPARE(byId["HUE-ONLY"].lookId, cool.id);
        QCOMPARE(byId["HUE-ONLY"].kind, LoopEditKind::speedColor);
        QCOMPARE(byId["PLAIN"].lookId, QStringLiteral("original"));
        QCOMPARE(byId["PLAIN"].strength, 1.0);
        QCOMPARE(byId["PLAIN"].kind, LoopEditKind::speed);
        for (const QString& id : byId.keys())
            QCOMPARE(f.stateOf(id), EditState::makeNeedsSource());
        // Newest first, as the server lists them.
        QCOMPARE(f.ids(), (QStringList{"PLAIN", "HUE-ONLY", "HUE", "KNOWN"}));
    }

    // A version whose video is here is ready without a render; its missing still is made; an
    // empty list deletes every still.
    void storedVideosAndStills()
    {
        LibraryFixture f;
        f.fakeStills = false;
        addServedLoop(f, "aurora-drift");
        f.make();
        // In place before the library starts. Its 320x180 size differs from the 1080p source, so
        // the size of the still checked below shows that it was taken from this stored video.
        QFile::copy(TestMedia::testPattern(320, 180, 30, 1.0), QDir(f.editsDir()).filePath("STORED-1.mp4"));
        seed("STORED-1", {{"sourceLoopId", text("aurora-drift")}, {"kind", text("color")}, {"lookId", text("ash")},
                          {"name", text("Stored")}, {"createdAt", integer(1700000000000)}});
        // Belongs to no listed version, so loading the list has to remove it.
        TestFiles::write(QDir(f.stillsDir()), "LEFT-OVER.jpg", "still of a deleted version");
        startAndWait(f);

        QCOMPARE(f.stateOf("STORED-1"), EditState::makeReady());
        // The still is made after the list has loaded, hence the wait, whereas the ready state is
        // checked straight away.
        QTRY_COMPARE_WITH_TIMEOUT(f.stills->url("STORED-1"), QUrl::fromLocalFile(QDir(f.stillsDir()).filePath("STORED-1.jpg")),
                                  30000);
        QCOMPARE(QImageReader(QDir(f.stillsDir()).filePath("STORED-1.jpg")).size(), QSize(320, 180));
        QCOMPARE(f.files(f.stillsDir()), QStringList{"STORED-1.jpg"});
        QCOMPARE(f.renderers.calls, QStringList());

        // Emptied on the server: every still goes, the video stays.
        QCOMPARE(documents("DELETE", editPath("STORED-1")).status, 200);
        // The record was deleted directly in the database, so the library has to fetch the list
        // again to learn of it.
        awaitTask(f.library->refresh());
        QVERIFY(f.library->edits().isEmpty());
        QCOMPARE(f.files(f.stillsDir()), QStringList());
        QVERIFY(f.stills->available().isEmpty());
        QCOMPARE(f.files(f.editsDir()), QStringList{"STORED-1.mp4"});

        // Signing out empties the list; videos stay.
        f.library->stop();
        QCOMPARE(f.library->uid(), std::nullopt);
        QCOMPARE(f.files(f.editsDir()), QStringList{"STORED-1.mp4"});
    }

    void aSecondVersionOfARenderingLoopIsRefused()
    {
        LibraryFixture f;
        addServedLoop(f, "aurora-drift");
        addServedLoop(f, "winter-frost", "1080.mp4");
        f.make();
        startAndWait(f);
        // Held renders do not finish until releaseAll(), which keeps the first version rendering
        // while the next two are requested.
        f.renderers.holding = true;
        auto first = startTask(f.library->createEdit("aurora-drift", 1.0, "ash", 0.5, "First"));
        // Waits until the render has really begun; before that, the source is still being fetched.
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 1, 60000);
        QVERIFY_THROWS_EXCEPTION(LoopEditLibrary::EditError,
                                 awaitTask(f.library->createEdit("aurora-drift", 1.2, "original", 1, "Second")));
        // The limit applies per loop: another loop's version is accepted and its render runs
        // alongside the first, bringing the count to 2.
        auto other = startTask(f.library->createEdit("winter-frost", 1.2, "original", 1, "Other"));
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 2, 60000);
        f.renderers.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(first->done && other->done, 60000);
        // Being done does not mean success, so both error texts are checked, and joined to serve
        // as the failure message.
        QVERIFY2(first->error.isEmpty() && other->error.isEmpty(), qPrintable(first->error + other->error));

        const AdminReply list = documents("GET", QStringLiteral("/users/%1/loopEdits").arg(m_manager->uid()));
        // Two records, "First" and "Other": the refused "Second" left nothing on the server.
        QCOMPARE(QJsonDocument::fromJson(list.body).object().value("documents").toArray().size(), 2);
    }

    void sourcesThatCannotBeHad()
    {
        LibraryFixture f;
        // Replaces the URL set by addServedLoop(): the loop is in the catalog, but its file is not
        // on the server.
        addServedLoop(f, "aurora-drift").permanentVideoUrl = filesBase + "/missing/aurora-drift/1080-30.mp4";
        f.make();
        startAndWait(f);

        // Gone from the catalog: saved, waiting for its loop.
        const LoopEdit waiting = awaitTask(f.library->createEdit("retired-glow", 1.0, "ash", 0.5, "Waiting"));
        QCOMPARE(f.stateOf(waiting.id), EditState::makeNeedsSource());
        QVERIFY(!stored(waiting.id).isEmpty());

        // The file server has no such file: failed, with the cache's text.
        try {
            awaitTask(f.library->createEdit("aurora-drift", 1.0, "ash", 0.5, "Missing"));
            QFAIL("a missing source rendered");
        } catch (const CacheManager::CacheError& error) {
            QCOMPARE(error.statusCode(), 404);
            // createEdit() threw and returned no version, so the id comes from the head of the
            // list, where the newest one stands.
            const QString id = f.ids().value(0);
            QCOMPARE(f.stateOf(id), EditState::makeFailed(error.message()));
            // The record survives the failure, so saving does not depend on having the source.
            QVERIFY(!stored(id).isEmpty());
        }
        QCOMPARE(f.renderers.calls, QStringList());
        QCOMPARE(f.files(f.editsDir()), QStringList());
    }

    void deletingRemovesTheServersRecord()
    {
        LibraryFixture f;
        addServedLoop(f, "aurora-drift");
        f.make();
        startAndWait(f);
        const LoopEdit made = awaitTask(f.library->createEdit("aurora-drift", 0.8, "original", 1, "Short-lived"));
        // Without this check the 404 at the end would prove nothing, as a record that was never
        // stored gives the same answer.
        QVERIFY(!stored(made.id).isEmpty());
        // Not awaited: the list entry, video and still have to be gone when the call returns,
        // while the server's record follows later and is polled for.
        f.library->deleteEdit(made.id);
        QVERIFY(f.library->edits().isEmpty());
        QCOMPARE(f.files(f.editsDir()), QStringList());
        QCOMPARE(f.files(f.stillsDir()), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(documents("GET", editPath(made.id)).status, 404, 30000);
    }
};

// Runs on QCoreApplication, so no display is needed; QImageReader works without a GUI application.
QTEST_GUILESS_MAIN(tst_LoopEditLibraryBackend)
#include "tst_LoopEditLibraryBackend.moc"
