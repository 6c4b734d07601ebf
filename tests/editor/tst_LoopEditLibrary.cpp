// The library of saved versions against a stub of the cloud functions: what it asks the server,
// what it keeps of the answers, how renders are scheduled and reported, and ids that must never
// become paths. Renders are stand-ins here, except where a real renderer's refusal matters.
#include "support/EditLibraryFixture.h"

#include "account/CloudFunctions.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "support/AwaitTask.h"
#include "support/StartedTask.h"
#include "support/StdoutCapture.h"
#include "support/StubHttpServer.h"
#include "support/TestMedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Builds one version as the list function returns it. The defaults name no look and no speed; a
// test adds them through extra.
QJsonObject wire(const QString& id, const QString& loopId, QJsonObject extra = {})
{
    QJsonObject edit{{"id", id}, {"sourceLoopId", loopId}, {"kind", "color"}, {"name", "Version " + id},
                     {"createdAt", 1700000000000.0}};
    // insert() replaces a key that exists, so extra can override the defaults as well as add to
    // them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        edit.insert(it.key(), it.value());
    return edit;
}

// Keeps the order of the edits, which tests rely on when they compare the library's ids with what
// they sent.
QByteArray listReply(const QList<QJsonObject>& edits)
{
    QJsonArray array;
    for (const QJsonObject& edit : edits)
        array.append(edit);
    return QJsonDocument(QJsonObject{{"edits", array}}).toJson(QJsonDocument::Compact);
}

// The answer queued for saves and deletes that are meant to succeed.
const QByteArray ok = R"({"ok":true})";

} // namespace

// Tests script the server by queueing answers, which the stub hands out in order, so an answer is
// queued before the step that sends its request. What the library asked is read back from the
// stub's list of requests, where the first entry is usually the list call made by start().
class tst_LoopEditLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<StubHttpServer> m_functions;
    HttpClient m_http;

    // The function's name is the last segment of the request's path, so the result reads as the
    // sequence of cloud functions in the order they were called.
    QStringList functionsCalled() const
    {
        QStringList names;
        for (const StubHttpServer::Request& request : std::as_const(m_functions->requests))
            names << QString::fromUtf8(request.target.mid(request.target.lastIndexOf('/') + 1));
        return names;
    }

    // value() gives a default request when the index is out of range, so a missing request yields
    // an empty object and a failed comparison instead of a crash.
    QJsonObject body(int index) const
    {
        return QJsonDocument::fromJson(m_functions->requests.value(index).body).object();
    }

    // Starts the library for a user and waits until the list the stub answers is in.
    void startWithList(LibraryFixture& f, const QList<QJsonObject>& edits)
    {
        // The answer has to be queued and the spy connected before start(), since start() is what
        // sends the request.
        m_functions->enqueue(200, listReply(edits));
        QSignalSpy loaded(f.library.get(), &LoopEditLibrary::editsChanged);
        const int before = m_functions->requests.size();
        f.library->start("user-1");
        // Waits for the request as well as for the signal that the answer was taken over. An empty
        // list has to emit editsChanged too: several tests start with none and would time out
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(m_functions->requests.size() > before && loaded.count() > 0, 20000);
    }

private slots:
    void init()
    {
        // A fresh server for each test, so no unused answers carry over and request indices start
        // at 0, as calls like body(1) expect.
        m_functions = std::make_unique<StubHttpServer>();
        CloudFunctions::Context context;
        context.functionsBaseURL = m_functions->baseUrl();
        context.documentBaseURL = m_functions->baseUrl();
        context.projectId = "demo-tavro";
        context.http = &m_http;
        context.attestation = &UnavailableAttestationClient::shared();
        context.idToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("id-token"); };
        // The uid stays the same for every test; which user the library works for is decided by
        // the argument of start().
        context.uid = [] { return QStringLiteral("user-1"); };
        context.email = [] { return QString(); };
        CloudFunctions::setContext(context);
    }

    void cleanup()
    {
        // The context holds the stub's address, so it is cleared before the stub goes away.
        CloudFunctions::setContext(std::nullopt);
        m_functions.reset();
    }

    // Every report of the renderer reaches the main thread as one call, in order: first the
    // state, then the caller's callback.
    void progressArrivesInOrder()
    {
        LibraryFixture f;
        f.addCachedLoop("dunes");
        f.make();
        m_functions->enqueue(200, listReply({}));
        f.library->start("user-1");
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), 1, 20000);

        QList<double> reported;
        QList<EditState> statesSeen;
        QThread* mainThread = QThread::currentThread();
        bool offThread = false;
        LoopEditLibrary* library = f.library.get();
        QString id;
        QObject::connect(library, &LoopEditLibrary::stateChanged, library, [&] {
            // Until the version is listed there is no state to record, so signals around the empty
            // list are skipped and the sequence starts with the new version.
            if (!library->edits().isEmpty())
                statesSeen << library->state().value(library->edits().first().id);
        });
        m_functions->enqueue(200, ok);
        // A speed of 0.8 with the look "original" needs a retime and no grading. awaitTask()
        // returns once the version is saved and rendered, so everything below can be checked
        // without waiting.
        const LoopEdit made = awaitTask(f.library->createEdit("dunes", 0.8, "original", 0, "Slow dunes", [&](double p) {
            offThread = offThread || QThread::currentThread() != mainThread;
            reported << p;
            // The state already shows this report.
            QCOMPARE(library->state().value(library->edits().first().id), EditState::makeRendering(p));
        }));

        QVERIFY(!offThread);
        QCOMPARE(reported, (QList<double>{0.25, 0.5, 0.75, 1.0}));
        // Rendering at 0 is set by the library when the render starts and is not passed to the
        // callback, which is why there are seven states but four reports.
        QCOMPARE(statesSeen,
                 (QList<EditState>{EditState::makePending(), EditState::makeRendering(0), EditState::makeRendering(0.25),
                                   EditState::makeRendering(0.5), EditState::makeRendering(0.75),
                                   EditState::makeRendering(1.0), EditState::makeReady()}));
        QCOMPARE(f.ids(), QStringList{made.id});
        QCOMPARE(f.renderers.calls, QStringList{"retime 0.8"});
        // The list comes first and the save second, which makes body(1) the saved version.
        QCOMPARE(functionsCalled(), (QStringList{"listLoopEdits", "saveLoopEdit"}));
        const QJsonObject saved = body(1);
        QCOMPARE(saved.value("editId").toString(), made.id);
        QCOMPARE(saved.value("speed").toDouble(), 0.8);
        QCOMPARE(saved.value("lookId").toString(), QStringLiteral("original"));
        QCOMPARE(saved.value("strength").toDouble(), 0.0);
        QCOMPARE(saved.value("name").toString(), QStringLiteral("Slow dunes"));
        QCOMPARE(made.kind, LoopEditKind::speed);
        // The id is an upper-case UUID without braces. Text that is no UUID would parse to the
        // null one and come back different.
        QVERIFY(QUuid::fromString(made.id).toString(QUuid::WithoutBraces).toUpper() == made.id);
        QCOMPARE(f.files(f.editsDir()), QStringList{made.id + ".mp4"});
        QCOMPARE(f.files(f.stillsDir()), QStringList{made.id + ".jpg"});
        QVERIFY2(!QDir(f.tmpDir()).entryList(QDir::Files).join(',').contains("edit-render-"),
                 "the render file stays behind");
    }

    void signedOutNothingIsAsked()
    {
        LibraryFixture f;
        f.addCachedLoop("dunes");
        f.make();
        // Caught by hand so that the kind and the message can both be compared. QFAIL covers the
        // case where nothing is thrown.
        try {
            awaitTask(f.library->createEdit("dunes", 1.0, "ash", 0.5, "Ash"));
            QFAIL("saved without an account");
        } catch (const LoopEditLibrary::EditError& error) {
            QCOMPARE(error.kind(), LoopEditLibrary::EditError::Kind::notSignedIn);
            QCOMPARE(error.message(), QStringLiteral("Sign in to save an adjusted version."));
        }
        // Without a user, a refresh ends quietly and sends nothing, unlike a save, which throws.
        awaitTask(f.library->refresh());
        QCOMPARE(m_functions->requests.size(), 0);
        QCOMPARE(f.library->uid(), std::nullopt);
        QVERIFY(f.library->edits().isEmpty());
    }

    // While a version of a loop renders, another of the same loop is refused before anything is
    // sent; a version of another loop goes ahead.
    void oneVersionOfALoopAtATime()
    {
        LibraryFixture f;
        f.addCachedLoop("dunes");
        f.addCachedLoop("pines");
        f.make();
        startWithList(f, {});
        // Renders now stop until released, which keeps the first version in flight for as long as
        // the test needs.
        f.renderers.holding = true;

        m_functions->enqueue(200, ok);
        // startTask() lets the save run on without waiting for it. awaitTask() would never return
        // here, because the save ends only after the held render.
        auto first = startTask(f.library->createEdit("dunes", 1.0, "ash", 0.5, "First"));
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 1, 20000);
        QVERIFY(f.library->isRenderInFlight("dunes"));
        // Taken after the first save was sent, so an unchanged count below means that the refused
        // version caused no request.
        const int asked = m_functions->requests.size();
        try {
            // Another speed and another look, so the refusal depends on the loop alone and not on
            // the settings.
            awaitTask(f.library->createEdit("dunes", 1.2, "original", 1, "Second"));
            QFAIL("a second version of a rendering loop was accepted");
        } catch (const LoopEditLibrary::EditError& error) {
            QCOMPARE(error.kind(), LoopEditLibrary::EditError::Kind::renderInFlight);
            QCOMPARE(error.message(), QStringLiteral("Your last version of this wallpaper is still rendering. Try "
                                                     "again when it finishes."));
        }
        QCOMPARE(m_functions->requests.size(), asked);

        m_functions->enqueue(200, ok);
        auto other = startTask(f.library->createEdit("pines", 1.2, "original", 1, "Other"));
        // The save for the other loop is sent while the first render is still held, so it does not
        // wait for that render.
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), asked + 1, 20000);
        f.renderers.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(first->done && other->done, 20000);
        QVERIFY2(first->error.isEmpty(), qPrintable(first->error));
        QVERIFY2(other->error.isEmpty(), qPrintable(other->error));
        // New versions go to the front of the list, so the one saved last comes first.
        QCOMPARE(f.ids(), (QStringList{other->value->id, first->value->id}));
        QVERIFY(!f.library->isRenderInFlight("dunes"));
    }

    void aFailedRefreshOnlyLogs()
    {
        LibraryFixture f;
        f.make();
        // The loop is not cached, so the version settles as needing its source and no render can
        // change the state during the test.
        startWithList(f, {wire("KEPT", "gone-loop")});
        QCOMPARE(f.stateOf("KEPT"), EditState::makeNeedsSource());
        const auto edits = f.library->edits();
        const auto states = f.library->state();

        StdoutCapture output;
        QSignalSpy changes(f.library.get(), &LoopEditLibrary::editsChanged);
        m_functions->enqueue(500, "internal trouble");
        awaitTask(f.library->refresh());
        // The whole output is compared: one line with the status and the body of the answer, and
        // nothing else.
        QCOMPARE(output.text(), QStringLiteral("[LoopEditLibrary] refresh failed: HTTP 500: internal trouble\n"));
        QCOMPARE(f.library->edits(), edits);
        QCOMPARE(f.library->state(), states);
        // The edits stay equal and no signal is sent either, so views are not told to reload for a
        // failed refresh.
        QCOMPARE(changes.count(), 0);
    }

    // A list that arrives after the user signed out (and someone signed in again) is dropped.
    void aListArrivingAfterStopIsDropped()
    {
        LibraryFixture f;
        f.make();
        QList<QStringList> published;
        LoopEditLibrary* library = f.library.get();
        QObject::connect(library, &LoopEditLibrary::editsChanged, library, [&] { published << f.ids(); });

        // Answers are held back until both users' requests are waiting, so the first user's list
        // can only arrive after the switch.
        m_functions->hold();
        f.library->start("user-1");
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), 1, 20000);
        f.library->stop();
        f.library->start("user-2");
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), 2, 20000);
        // Answers go out in the order of the requests: OLD belongs to user-1, who has left, and
        // NEW to user-2.
        m_functions->enqueue(200, listReply({wire("OLD", "gone-loop")}));
        m_functions->enqueue(200, listReply({wire("NEW", "gone-loop")}));
        m_functions->release();

        QTRY_COMPARE_WITH_TIMEOUT(f.ids(), QStringList{"NEW"}, 20000);
        // Looks at every published list and not just the last, since OLD might otherwise have
        // appeared briefly and been replaced.
        for (const QStringList& ids : std::as_const(published))
            QVERIFY(!ids.contains("OLD"));
        QVERIFY(!f.library->state().contains("OLD"));
    }

    void deleting()
    {
        LibraryFixture f;
        TestFiles::write(QDir(f.root()), "placeholder", "");
        f.make();
        // With its video already in place, a version is ready at once even though its loop is not
        // cached. A missing still is made from the video, which the wait below allows for.
        TestFiles::write(QDir(f.editsDir()), "GONE.mp4", "video");
        TestFiles::write(QDir(f.editsDir()), "OTHER.mp4", "video");
        startWithList(f, {wire("GONE", "gone-loop"), wire("OTHER", "gone-loop")});
        QTRY_COMPARE_WITH_TIMEOUT(f.files(f.stillsDir()), (QStringList{"GONE.jpg", "OTHER.jpg"}), 20000);
        QCOMPARE(f.stateOf("GONE"), EditState::makeReady());

        // An id the list does not hold: only the server hears of it.
        QSignalSpy states(f.library.get(), &LoopEditLibrary::stateChanged);
        m_functions->enqueue(200, ok);
        f.library->deleteEdit("UNKNOWN");
        // deleteEdit() does not wait for the server, so the request is polled for. Index 0 is the
        // list call from the start.
        QTRY_COMPARE_WITH_TIMEOUT(functionsCalled().value(1), QStringLiteral("deleteLoopEdit"), 20000);
        QCOMPARE(body(1), (QJsonObject{{"editId", "UNKNOWN"}}));
        QCOMPARE(f.ids(), (QStringList{"GONE", "OTHER"}));
        QCOMPARE(f.library->state().size(), 2);
        QCOMPARE(f.files(f.editsDir()), (QStringList{"GONE.mp4", "OTHER.mp4"}));
        QCOMPARE(f.files(f.stillsDir()), (QStringList{"GONE.jpg", "OTHER.jpg"}));

        // A listed one goes everywhere at once, even when the server then refuses.
        m_functions->enqueue(503, "unavailable");
        f.library->deleteEdit("GONE");
        // Checked without any wait: the list, the state and both files are gone when deleteEdit()
        // returns, before the 503 can have arrived.
        QCOMPARE(f.ids(), QStringList{"OTHER"});
        QVERIFY(!f.library->state().contains("GONE"));
        QCOMPARE(f.files(f.editsDir()), QStringList{"OTHER.mp4"});
        QCOMPARE(f.files(f.stillsDir()), QStringList{"OTHER.jpg"});
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), 3, 20000);
        QCOMPARE(body(2), (QJsonObject{{"editId", "GONE"}}));
    }

    // A render that ends unkept, because its version was deleted meanwhile or because it failed
    // partway, leaves nothing of its file behind, at once rather than at the next start.
    void aRenderEndedUnkeptLeavesNoFile_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted while rendering") << true;
        QTest::newRow("failed partway") << false;
    }
    void aRenderEndedUnkeptLeavesNoFile()
    {
        QFETCH(bool, deleted);
        LibraryFixture f;
        f.addCachedLoop("dunes");
        f.make();
        startWithList(f, {});
        f.renderers.holding = true;
        m_functions->enqueue(200, ok);
        auto saving = startTask(f.library->createEdit("dunes", 1.0, "ash", 0.5, "Ash"));
        // Only once the render runs is there something to clean up. Deleting or failing it earlier
        // would test a version that never started.
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 1, 20000);
        const QString id = f.ids().value(0);
        if (deleted) {
            m_functions->enqueue(200, ok);
            // The version is removed while its render is still held, so the render finishes for
            // something that is no longer listed and has to discard its result.
            f.library->deleteEdit(id);
        } else {
            // The failure is keyed by the render's file name, which contains the id, and is set
            // while the render is held, so it strikes after the start.
            f.renderers.failing << QStringLiteral("edit-render-%1.mp4").arg(id);
        }
        f.renderers.releaseAll();
        // The save ends in both cases, whether its version was deleted or its render failed; it
        // must not hang.
        QTRY_VERIFY_WITH_TIMEOUT(saving->done, 20000);
        if (deleted) {
            QVERIFY(f.library->edits().isEmpty());
            QVERIFY(!f.library->state().contains(id));
        } else {
            // A failed version stays listed with its error, while a deleted one leaves no state
            // behind.
            QCOMPARE(f.library->state().value(id).state, EditState::failed);
        }
        QCOMPARE(f.files(f.editsDir()), QStringList());
        QCOMPARE(f.files(f.stillsDir()), QStringList());
        // Hidden files are listed as well, so a partial file under a name starting with a dot
        // would be found.
        QVERIFY(!QDir(f.tmpDir()).entryList(QDir::Files | QDir::Hidden).join(',').contains("edit-render-"));
    }

    // A server id becomes a file name only when it is safe as one; other versions stay listed and
    // deletable, marked as unstorable, and never touch the disk.
    void idsThatCannotBeFileNames()
    {
        LibraryFixture f;
        f.addCachedLoop("dunes");
        f.make();
        QDir(f.editsDir()).mkpath("a");
        QDir(f.stillsDir()).mkpath("a");
        // Each file lies where an id would lead if it were joined to a directory as it is: "../x"
        // steps out of the edits and stills directories, "a/b" goes into the subdirectories made
        // above. Reading, writing or deleting through such an id would hit one of them.
        const QStringList planted{TestFiles::write(QDir(f.root()), "data/x.mp4", "outside"),
                                  TestFiles::write(QDir(f.editsDir()), "a/b.mp4", "nested"),
                                  TestFiles::write(QDir(f.stillsDir()), "a/b.jpg", "nested"),
                                  TestFiles::write(QDir(f.root()), "x.jpg", "outside")};
        // The three unsafe ids name a cached loop, so only their ids keep them from rendering.
        // SAFE-1 shows that a usable id in the same list is handled normally.
        startWithList(f,
                      {wire("../x", "dunes"), wire("a/b", "dunes"), wire("", "dunes"), wire("SAFE-1", "gone-loop")});

        QCOMPARE(f.ids(), (QStringList{"../x", "a/b", "", "SAFE-1"}));
        for (const QString id : {"../x", "a/b", ""}) {
            QCOMPARE(f.stateOf(id), EditState::makeFailed("This version can't be stored on this computer."));
            // The store refuses the id by itself, so a caller that skips the library's state still
            // gets no path.
            QVERIFY_THROWS_EXCEPTION(EditStore::StoreError, f.store->playbackURL(id));
        }
        QCOMPARE(f.stateOf("SAFE-1"), EditState::makeNeedsSource());
        QCOMPARE(f.renderers.calls, QStringList());

        for (int i = 0; i < 3; ++i)
            m_functions->enqueue(200, ok);
        f.library->deleteEdit("../x");
        f.library->deleteEdit("a/b");
        f.library->deleteEdit("");
        QCOMPARE(f.ids(), QStringList{"SAFE-1"});
        // One list request and three deletes: the server is told about the unsafe ids too, even
        // the empty one.
        QTRY_COMPARE_WITH_TIMEOUT(m_functions->requests.size(), 4, 20000);
        for (const QString& path : planted)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(f.files(f.editsDir()), QStringList());
        QCOMPARE(f.files(f.stillsDir()), QStringList());
    }

    // Graded encodes take much memory: loaded versions render one at a time, the others stay
    // pending, and a version the user saves goes ahead of them. Retimes run beside.
    void gradedRendersOneAtATime()
    {
        LibraryFixture f;
        QList<QJsonObject> loaded;
        for (int i = 1; i <= 5; ++i) {
            f.addCachedLoop(QStringLiteral("loop-%1").arg(i));
            // A look at full strength without a speed makes each of these a graded render, the
            // kind that has to queue.
            loaded << wire(QStringLiteral("LOADED-%1").arg(i), QStringLiteral("loop-%1").arg(i),
                           {{"lookId", "solaris"}, {"strength", 1.0}});
        }
        f.addCachedLoop("saved-loop");
        f.addCachedLoop("retimed-loop");
        f.make();
        f.renderers.holding = true;
        startWithList(f, loaded);

        // All five loops are cached and could start, yet one render runs. It is the first of the
        // list; the others wait their turn.
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 1, 20000);
        QCOMPARE(f.stateOf("LOADED-1"), EditState::makeRendering(0));
        for (int i = 2; i <= 5; ++i)
            QCOMPARE(f.stateOf(QStringLiteral("LOADED-%1").arg(i)), EditState::makePending());

        m_functions->enqueue(200, ok);
        auto saved = startTask(f.library->createEdit("saved-loop", 1.0, "ash", 0.7, "Saved"));
        m_functions->enqueue(200, ok);
        auto retimed = startTask(f.library->createEdit("retimed-loop", 1.25, "original", 1, "Faster"));
        // The retime runs beside the graded render.
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.running.load(), 2, 20000);
        // Two calls are the held grade and the retime. The saved "ash" version has not started,
        // since it needs the same single place as the loaded ones.
        QTRY_COMPARE_WITH_TIMEOUT(f.renderers.calls.size(), 2, 20000);

        // Seven renders in total: five loaded, one saved, one retimed.
        f.renderers.releaseAll(7);
        QTRY_VERIFY_WITH_TIMEOUT(saved->done && retimed->done, 60000);
        for (int i = 1; i <= 5; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(f.stateOf(QStringLiteral("LOADED-%1").arg(i)), EditState::makeReady(), 60000);
        // "ash" comes directly after the grade that was already running and before the four loaded
        // ones still waiting, so saving jumps the queue but does not interrupt. Two grades at once
        // would also show below, where the peak of 2 is one grade and one retime.
        QCOMPARE(f.renderers.calls,
                 (QStringList{"grade solaris 1 1", "retime 1.25", "grade ash 0.7 1", "grade solaris 1 1",
                              "grade solaris 1 1", "grade solaris 1 1", "grade solaris 1 1"}));
        QCOMPARE(f.renderers.mostAtOnce.load(), 2);
    }

    // A loaded speed the renderers cannot express leaves the version failed with their text.
    void aSpeedTheRetimerRefuses()
    {
        LibraryFixture f;
        f.renderers.mode = RecordingRenderers::Mode::real;
        // The real renderer opens its source, so this loop needs a playable video: 160 x 90, 30
        // fps, one second.
        f.addCachedLoop("dunes", TestMedia::testPattern(160, 90, 30, 1.0));
        f.make();
        // 1e12 times 1000 is too large for an int, so the time scale cannot be computed. The look
        // "original" keeps grading out of it and sends the version to the retimer.
        startWithList(f, {wire("FAST", "dunes", {{"speed", 1e12}, {"lookId", "original"}})});
        QTRY_VERIFY_WITH_TIMEOUT(f.settled("FAST"), 60000);
        const EditState state = f.stateOf("FAST");
        QCOMPARE(state.state, EditState::failed);
        QVERIFY2(!state.errorText.isEmpty(), qPrintable(describe(state)));
        // The retimer is called with the loaded speed as it is, not clamped to the 1.5 that
        // effectiveSpeed allows; the refusal comes from the renderer.
        QCOMPARE(f.renderers.calls, QStringList{"retime 1e+12"});
        QCOMPARE(f.files(f.editsDir()), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_LoopEditLibrary)
#include "tst_LoopEditLibrary.moc"
