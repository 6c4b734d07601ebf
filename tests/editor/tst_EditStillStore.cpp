// The still store: its generations, the one-at-a-time backfill queue and its failures, with a
// frame grab the test holds and releases; then real grabs from ffmpeg-made clips.
#include "editor/EditStillStore.h"
#include "support/AwaitTask.h"
#include "support/StartedTask.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// A frame grab that the test controls: it records each call, may wait for the test to let it go
// on, and writes a small file when the stored video exists.
struct HeldGrabber
{
    // Set it before asking for a still: a grab looks at it once, and one that has already passed
    // runs straight through.
    std::atomic<bool> holding{false};
    // Starts without permits, so a held grab blocks until one is released. A permit released early
    // is kept, not lost.
    QSemaphore gate;
    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QMutex mutex;
    QStringList order; // video file names in the order grabbed

    bool extract(const QString& video, const QString& still)
    {
        // Counted before the wait at the gate, so a test that sees the count rise knows the grab
        // has started and is still unfinished while it is held.
        ++calls;
        const int now = ++running;
        // Raises the maximum without a lock. When another thread changes it first, the exchange
        // fails and reloads `seen`, and the loop ends once the stored value is at least `now`.
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        {
            // Held only for the append and let go before the gate; a grab waiting with the lock
            // would stop any other from recording its name.
            QMutexLocker lock(&mutex);
            order << QFileInfo(video).fileName();
        }
        // Clearing `holding` later doesn't wake a grab that already waits here; that takes a
        // permit.
        if (holding)
            gate.acquire();
        bool written = false;
        // Looked up after the gate, so what counts is whether the video exists when the grab is
        // let go. Without it nothing is written and the grab reports failure.
        if (QFileInfo::exists(video)) {
            QFile file(still);
            written = file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4;
        }
        --running;
        return written;
    }

    // Lets one held grab finish.
    void releaseOne() { gate.release(); }
};

// Sorts its own copy, so tests can compare ids without relying on the order the store lists them
// in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Everything a scenario needs: a store over temporary folders and the held grab.
struct StillFixture
{
    QTemporaryDir root;
    HeldGrabber grabber;
    // Declared last and so destroyed first, while the grabber and the folders that its callbacks
    // use still exist.
    std::unique_ptr<EditStillStore> store;

    QString stillsDir() const { return root.filePath("stills"); }
    QString videosDir() const { return root.filePath("edits"); }
    QString stillPath(const QString& id) const { return QDir(stillsDir()).filePath(id + ".jpg"); }

    // Makes the folders but no store, which leaves a scenario free to plant stills that the store
    // should find at its creation.
    StillFixture()
    {
        QDir().mkpath(videosDir());
        QDir().mkpath(stillsDir());
    }

    // Call this before using `store`, which is null until then. Both callbacks hold a pointer to
    // the fixture, so it must stay in place as long as the store lives.
    void make()
    {
        EditStillStore::Dependencies dependencies;
        dependencies.stillsDir = stillsDir();
        dependencies.storedVideoPath = [this](const QString& id) { return QDir(videosDir()).filePath(id + ".mp4"); };
        dependencies.extract = [this](const QString& video, const QString& still) { return grabber.extract(video, still); };
        store = std::make_unique<EditStillStore>(dependencies);
    }

    // A stored video for the id, so its backfill succeeds.
    QString storeVideo(const QString& id) { return TestFiles::write(QDir(videosDir()), id + ".mp4", "video"); }
    // Writes straight to disk behind the store's back: a still planted after make() is unknown to
    // the store.
    void plantStill(const QString& id) { TestFiles::write(QDir(stillsDir()), id + ".jpg", "old still"); }
    // Lists hidden files as well, so a leftover temporary file would show up in a comparison.
    QStringList stillFiles() const { return QDir(stillsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList available() const { return sorted(store->availableList()); }
};

using Scenario = std::function<void(StillFixture&)>;
// Lets a whole scenario be a column of the test table, so each row can carry its own code.
Q_DECLARE_METATYPE(Scenario)

class tst_EditStillStore : public QObject
{
    Q_OBJECT

private slots:
    void edgeCases_data()
    {
        QTest::addColumn<Scenario>("scenario");

        QTest::newRow("stills on disk are available at creation; other names are never looked at")
            << Scenario([](StillFixture& f) {
                   f.plantStill("A");
                   f.plantStill("B");
                   TestFiles::write(QDir(f.stillsDir()), "notes.txt", "keep");
                   TestFiles::write(QDir(f.stillsDir()), "C.jpeg", "keep");
                   f.make();
                   QCOMPARE(f.available(), (QStringList{"A", "B"}));
                   QCOMPARE(f.store->url("A"), QUrl::fromLocalFile(f.stillPath("A")));
                   QCOMPARE(f.store->url("notes"), std::nullopt);
                   // An empty list keeps nothing, yet only the .jpg files may go: "C.jpeg" and
                   // "notes.txt" stay.
                   f.store->prune({});
                   QCOMPARE(f.stillFiles(), (QStringList{"C.jpeg", "notes.txt"}));
                   f.plantStill("D");
                   // "D" was planted after the store was made and was never available, so
                   // removeAll has to go by the files in the folder and not just by the ids it
                   // knows.
                   f.store->removeAll();
                   QCOMPARE(f.stillFiles(), (QStringList{"C.jpeg", "notes.txt"}));
               });

        QTest::newRow("removeAll while a backfill runs: none, its still deleted, not failed, tried again later")
            << Scenario([](StillFixture& f) {
                   f.make();
                   f.storeVideo("A");
                   f.grabber.holding = true;
                   auto first = f.store->ensureStill("A");
                   auto outcome = startTask(std::move(first));
                   // Waits until the grab is under way; calling removeAll earlier would test a
                   // queued request instead of a running one.
                   QTRY_COMPARE_WITH_TIMEOUT(f.grabber.calls.load(), 1, 20000);
                   f.store->removeAll();
                   f.grabber.releaseOne();
                   QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
                   // `value` holds the task's result, itself an optional: the task did finish, and
                   // its answer was no still.
                   QCOMPARE(*outcome->value, std::nullopt);
                   QVERIFY(!QFileInfo::exists(f.stillPath("A")));
                   // The grab itself wrote its file; it was overtaken by removeAll. Marking the id
                   // as failed would keep the second ensureStill below from trying again.
                   QVERIFY(!f.store->failed().contains("A"));
                   QCOMPARE(f.store->epoch(), 1);
                   // Without this the second grab would wait at the gate for a permit that nobody
                   // releases.
                   f.grabber.holding = false;
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), QUrl::fromLocalFile(f.stillPath("A")));
                   QCOMPARE(f.grabber.calls.load(), 2);
                   QCOMPARE(f.available(), QStringList{"A"});
               });

        QTest::newRow("removeAll while a fresh render's still is grabbed: deleted, never available")
            << Scenario([](StillFixture& f) {
                   f.make();
                   // The render has a file name of its own, so the still has to be named after the
                   // id "A" and not after the video.
                   const QString render = f.storeVideo("render-A");
                   f.grabber.holding = true;
                   auto storing = f.store->store("A", render);
                   auto outcome = startTask(std::move(storing));
                   QTRY_COMPARE_WITH_TIMEOUT(f.grabber.calls.load(), 1, 20000);
                   // A still stored for a fresh render obeys the same rule as a backfill: what
                   // finishes after removeAll is neither published nor left on disk.
                   f.store->removeAll();
                   f.grabber.releaseOne();
                   QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
                   QCOMPARE(f.available(), QStringList());
                   QCOMPARE(f.stillFiles(), QStringList());
               });

        QTest::newRow("two requests while a backfill runs share one grab and one URL")
            << Scenario([](StillFixture& f) {
                   f.make();
                   f.storeVideo("A");
                   f.grabber.holding = true;
                   // The first request is still held when the second arrives, so the second has to
                   // join it instead of queueing another grab.
                   auto one = startTask(f.store->ensureStill("A"));
                   auto two = startTask(f.store->ensureStill("A"));
                   QTRY_COMPARE_WITH_TIMEOUT(f.grabber.calls.load(), 1, 20000);
                   QCOMPARE(f.store->backfillsInFlight(), 1);
                   f.grabber.releaseOne();
                   QTRY_VERIFY_WITH_TIMEOUT(one->done && two->done, 20000);
                   // Checked again at the end, because a second grab could otherwise have started
                   // after the first was let go.
                   QCOMPARE(f.grabber.calls.load(), 1);
                   QCOMPARE(*one->value, QUrl::fromLocalFile(f.stillPath("A")));
                   QCOMPARE(*two->value, *one->value);
                   QCOMPARE(f.store->backfillsInFlight(), 0);
               });

        QTest::newRow("a failed backfill answers none at once until remove() forgets it")
            << Scenario([](StillFixture& f) {
                   f.make();
                   // No video is stored yet, so the grab returns false and the id is marked as
                   // failed.
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), std::nullopt);
                   QVERIFY(f.store->failed().contains("A"));
                   f.storeVideo("A");
                   // The video exists by now, but the failure is remembered: the answer is still
                   // none and the call count stays at 1.
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), std::nullopt);
                   QCOMPARE(f.grabber.calls.load(), 1);
                   f.store->remove("A");
                   QVERIFY(!f.store->failed().contains("A"));
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), QUrl::fromLocalFile(f.stillPath("A")));
                   QCOMPARE(f.grabber.calls.load(), 2);
               });

        QTest::newRow("a fresh still of a failed id is available and answers, the id stays failed")
            << Scenario([](StillFixture& f) {
                   f.make();
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), std::nullopt);
                   const QString render = f.storeVideo("render-A");
                   awaitTask(f.store->store("A", render));
                   QCOMPARE(f.available(), QStringList{"A"});
                   // Storing a still doesn't clear the failure. The ensureStill below answers all
                   // the same, so availability has to be looked at before the failed set.
                   QVERIFY(f.store->failed().contains("A"));
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), QUrl::fromLocalFile(f.stillPath("A")));
               });

        QTest::newRow("an available still answers at once while other backfills wait")
            << Scenario([](StillFixture& f) {
                   f.plantStill("A");
                   f.make();
                   f.storeVideo("B");
                   f.grabber.holding = true;
                   auto waiting = startTask(f.store->ensureStill("B"));
                   QTRY_COMPARE_WITH_TIMEOUT(f.grabber.calls.load(), 1, 20000);
                   auto known = startTask(f.store->ensureStill("A"));
                   // Checked without waiting or running the event loop: a known still is answered
                   // within the call itself, though the backfill of "B" is held.
                   QVERIFY(known->done);
                   QCOMPARE(*known->value, QUrl::fromLocalFile(f.stillPath("A")));
                   f.grabber.releaseOne();
                   QTRY_VERIFY_WITH_TIMEOUT(waiting->done, 20000);
               });

        QTest::newRow("backfills run one at a time, in the order asked for")
            << Scenario([](StillFixture& f) {
                   f.make();
                   // Deliberately not in alphabetical order, so a queue that sorted its ids would
                   // be caught.
                   const QStringList ids{"C", "A", "D", "B"};
                   QList<std::shared_ptr<StartedTask<std::optional<QUrl>>>> outcomes;
                   for (const QString& id : ids) {
                       f.storeVideo(id);
                       outcomes << startTask(f.store->ensureStill(id));
                   }
                   QTRY_VERIFY_WITH_TIMEOUT(std::all_of(outcomes.cbegin(), outcomes.cend(),
                                                        [](const auto& outcome) { return outcome->done; }),
                                            20000);
                   QCOMPARE(f.grabber.order, (QStringList{"C.mp4", "A.mp4", "D.mp4", "B.mp4"}));
                   // The highest number of grabs ever seen running together, so even a brief
                   // overlap would have left a 2 here.
                   QCOMPARE(f.grabber.mostAtOnce.load(), 1);
                   QCOMPARE(f.available(), (QStringList{"A", "B", "C", "D"}));
               });

        QTest::newRow("prune with nothing kept deletes every still, also one known but vanished")
            << Scenario([](StillFixture& f) {
                   f.plantStill("A");
                   f.plantStill("B");
                   f.plantStill("C");
                   f.make();
                   // The store still lists "B" although its file is gone. The prune must drop the
                   // id even with nothing to delete on disk.
                   QFile::remove(f.stillPath("B"));
                   f.store->prune({"C"});
                   QCOMPARE(f.available(), QStringList{"C"});
                   QCOMPARE(f.stillFiles(), QStringList{"C.jpg"});
                   f.store->prune({});
                   QCOMPARE(f.available(), QStringList());
                   QCOMPARE(f.stillFiles(), QStringList());
               });

        QTest::newRow("url answers from the published set alone")
            << Scenario([](StillFixture& f) {
                   f.plantStill("A");
                   f.make();
                   // Created after make(), so the spy sees only the one change that removeAll
                   // causes.
                   QSignalSpy changes(f.store.get(), &EditStillStore::availableChanged);
                   f.store->removeAll();
                   QCOMPARE(changes.count(), 1);
                   f.plantStill("A");
                   // The file is back on disk, but url() doesn't look there: a still counts only
                   // once the store has published it.
                   QCOMPARE(f.store->url("A"), std::nullopt);
                   f.storeVideo("A");
                   QCOMPARE(awaitTask(f.store->ensureStill("A")), QUrl::fromLocalFile(f.stillPath("A")));
                   QCOMPARE(f.store->url("A"), QUrl::fromLocalFile(f.stillPath("A")));
               });

        QTest::newRow("ids that are not file names never touch the disk")
            << Scenario([](StillFixture& f) {
                   f.make();
                   QDir(f.root.path()).mkpath("stills/a");
                   // These files lie exactly where "../x" and "a/b" would lead when joined to the
                   // stills folder, so a remove() that followed such an id would delete them.
                   const QStringList planted{TestFiles::write(QDir(f.root.path()), "x.jpg", "outside"),
                                             TestFiles::write(QDir(f.stillsDir()), "a/b.jpg", "nested")};
                   const QString render = f.storeVideo("render");
                   for (const QString id : {"../x", "a/b", ""}) {
                       // The render exists, so a grab would succeed if it were tried. The call
                       // count of 0 below shows that the id is refused before that.
                       awaitTask(f.store->store(id, render));
                       QCOMPARE(awaitTask(f.store->ensureStill(id)), std::nullopt);
                       f.store->remove(id);
                   }
                   QCOMPARE(f.grabber.calls.load(), 0);
                   QCOMPARE(f.available(), QStringList());
                   for (const QString& path : planted)
                       QVERIFY2(QFileInfo::exists(path), qPrintable(path));
               });
    }

    void edgeCases()
    {
        QFETCH(Scenario, scenario);
        StillFixture fixture;
        // A failed check inside a scenario returns only from its lambda, so the clean-up below
        // runs either way.
        scenario(fixture);
        // Nothing may stay held when a scenario ends.
        fixture.grabber.holding = false;
        // Frees a grab still waiting at the gate before the fixture is destroyed. `holding` is
        // cleared first, so grabs that start later pass without a permit.
        fixture.grabber.gate.release(8);
    }

    void realGrabs_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QSize>("size");
        // An invalid colour, QColor(), means the row checks the size only.
        QTest::addColumn<QColor>("left"); // colour of the still's left-middle point

        QTest::newRow("3840 × 2160 → 1920 × 1080") << TestMedia::testPattern(3840, 2160, 5, 2.0) << QSize(1920, 1080)
                                                  << QColor();
        // The 1080 × 1920 upright picture is fitted into 1920 × 1080: the width 1080 × 1080 / 1920
        // = 607.5 is cut to 607, giving 607 × 1080.
        QTest::newRow("portrait, rotated: upright, 1080 high")
            << TestMedia::leftRedRightBlue(90, 1920, 1080) << QSize(1080, 1920).scaled(1920, 1080, Qt::KeepAspectRatio)
            << QColor();
        QTest::newRow("small: not enlarged") << TestMedia::solidColor("red", 320, 180, 30, 1.0) << QSize(320, 180)
                                             << QColor(Qt::red);
        // Streamed Matroska announces no duration.
        QTest::newRow("no duration: the first frame")
            << TestMedia::generate("edit-still-red-then-blue-live.mkv",
                                   {"-i", TestMedia::redThenBlue(320, 180), "-c", "copy", "-f", "matroska", "-live", "1"})
            << QSize(320, 180) << QColor(Qt::red);
        // The clip starts red, so a blue still shows that the frame was taken from further in and
        // not from the start.
        QTest::newRow("red, then blue: the middle") << TestMedia::redThenBlue(320, 180) << QSize(320, 180)
                                                   << QColor(Qt::blue);
    }

    // The grab itself: decoded with FFmpeg, upright, fitted, written as a JPEG.
    void realGrabs()
    {
        QFETCH(QString, video);
        QFETCH(QSize, size);
        QFETCH(QColor, left);
        QVERIFY2(!video.isEmpty(), "ffmpeg could not make the clip");
        QTemporaryDir dir;
        const QString still = dir.filePath("still.jpg");

        QVERIFY(EditStillStore::extract(video, still));
        QImageReader reader(still);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        if (left.isValid()) {
            // A quarter of the way across and halfway down: (80, 90) in a 320 × 180 still. The
            // allowance of 40 levels leaves room for video and JPEG losses.
            const QColor seen = image.pixelColor(image.width() / 4, image.height() / 2);
            QVERIFY2(std::abs(seen.red() - left.red()) < 40 && std::abs(seen.blue() - left.blue()) < 40,
                     qPrintable(seen.name()));
        }
        // The still is the only file left, so whatever the grab may write on its way has to be
        // gone, hidden files included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"still.jpg"});
    }

    void aRotatedStillIsUpright()
    {
        // Left half red, right half blue, stored turned by 90°: upright, the halves lie one above
        // the other.
        const QString video = TestMedia::leftRedRightBlue(90, 320, 180);
        QTemporaryDir dir;
        QVERIFY(EditStillStore::extract(video, dir.filePath("still.jpg")));
        const QImage image(dir.filePath("still.jpg"));
        // The stored picture is 320 × 180; the quarter turn swaps its sides.
        QCOMPARE(image.size(), QSize(180, 320));
        // The two tests leave a gap between them, so a blend of red and blue counts as neither and
        // fails the check below.
        const auto isRed = [](const QColor& c) { return c.red() > 150 && c.blue() < 100; };
        const auto isBlue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100; };
        // The points lie well inside the upper and the lower half, away from the edge between the
        // colours at about y = 160.
        const QColor top = image.pixelColor(90, 40);
        const QColor bottom = image.pixelColor(90, 280);
        // Either colour may be on top, so this doesn't pin the direction of the turn, only that
        // the halves differ from top to bottom.
        QVERIFY2((isRed(top) && isBlue(bottom)) || (isBlue(top) && isRed(bottom)), qPrintable(top.name() + bottom.name()));
        // A point near the left edge has to match the one at the centre of the same height; halves
        // lying side by side could differ here.
        QCOMPARE(isRed(image.pixelColor(20, 40)), isRed(top));
    }

    void noVideoNoStill()
    {
        QTemporaryDir dir;
        const QString notAVideo = TestFiles::write(QDir(dir.path()), "not.mp4", "not a video");
        QVERIFY(!EditStillStore::extract(notAVideo, dir.filePath("still.jpg")));
        QVERIFY(!EditStillStore::extract(dir.filePath("missing.mp4"), dir.filePath("still.jpg")));
        // Neither failure may leave a still behind, not even an empty one: the folder holds just
        // the file planted at the start.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"not.mp4"});
    }
};

// Runs without a GUI application, so the tests need no display; QImage and QImageReader work
// without one.
QTEST_GUILESS_MAIN(tst_EditStillStore)
#include "tst_EditStillStore.moc"
