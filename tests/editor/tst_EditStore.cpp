// The store of rendered versions: replacing, failing copies that leave nothing counted, and ids
// that must never become paths.
#include "editor/EditStore.h"
#include "support/AwaitTask.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened reads as empty. The tests compare with non-empty text, so a missing
// file still fails them.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names in a folder, hidden ones too.
QStringList entries(const QString& dir)
{
    // Hidden names matter because a leftover with a leading dot would otherwise go unnoticed.
    // Sorting by name lets the result be compared with a fixed list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The tests share m_root alone, and a test that needs a store builds its own over editsDir(), so
// nothing carries over from one to the next.
class tst_EditStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    // Two levels below the root, so that an id such as "../x" would lead to data/x.mp4, still
    // inside the temporary folder where a test can plant a file.
    QString editsDir() const { return m_root.filePath(QStringLiteral("data/edits")); }

private slots:
    // Qt Test calls this before each test function and each data row. Removing the tree takes the
    // root folder with it, hence the mkpath; data/edits is not recreated here.
    void init()
    {
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    void storeReplacesTheEarlierFileAndLeavesTheRender()
    {
        // The folder doesn't exist yet, so the next check shows that building a store creates it.
        EditStore store({editsDir()});
        QVERIFY(QFileInfo(editsDir()).isDir());
        const QString first = TestFiles::write(QDir(m_root.path()), "first.mp4", "first render");
        const QString second = TestFiles::write(QDir(m_root.path()), "second.mp4", "second render");

        QVERIFY(!store.isStored("V-1"));
        QVERIFY_THROWS_EXCEPTION(EditStore::StoreError, store.playbackURL("V-1"));
        awaitTask(store.store("V-1", first));
        awaitTask(store.store("V-1", second));

        QVERIFY(store.isStored("V-1"));
        const QUrl played = store.playbackURL("V-1");
        QCOMPARE(played, QUrl::fromLocalFile(QDir(editsDir()).filePath("V-1.mp4")));
        QCOMPARE(readAll(played.toLocalFile()), QByteArray("second render"));
        QCOMPARE(readAll(second), QByteArray("second render"));
        // A single entry means that no working file of the copy is left beside the result.
        QCOMPARE(entries(editsDir()), QStringList{"V-1.mp4"});

        store.remove("V-1");
        // The second call finds no file and must pass without throwing.
        store.remove("V-1");
        QVERIFY(!store.isStored("V-1"));
        try {
            store.playbackURL("V-1");
            QFAIL("no file, yet a URL");
        } catch (const EditStore::StoreError& error) {
            QCOMPARE(error.kind(), EditStore::StoreError::Kind::noSuchFile);
            QVERIFY(error.message().contains("V-1.mp4"));
        }
    }

    // A copy that breaks off part-way leaves nothing that counts as stored, and the earlier file
    // is gone all the same.
    void aCopyFailingPartWayStoresNothing()
    {
        EditStore::Dependencies dependencies{editsDir()};
        // Writes "a com", the first five bytes of "a complete render", and closes the target
        // before throwing, so the store has a real partial file to clear away.
        dependencies.copy = [](const QString& from, const QString& to) {
            // On a worker thread: half a copy, then a failure.
            QFile target(to);
            if (target.open(QIODevice::WriteOnly))
                target.write(readAll(from).left(5));
            target.close();
            throw EditStore::StoreError::copyFailed(QStringLiteral("No space left on device"));
        };
        EditStore store(dependencies);
        // Written straight into the folder, since store() would run the failing copy.
        TestFiles::write(QDir(editsDir()), "V-2.mp4", "earlier render");
        const QString render = TestFiles::write(QDir(m_root.path()), "render.mp4", "a complete render");

        try {
            awaitTask(store.store("V-2", render));
            QFAIL("the copy failed, yet the render counts as stored");
        } catch (const EditStore::StoreError& error) {
            QCOMPARE(error.kind(), EditStore::StoreError::Kind::copyFailed);
            QVERIFY2(error.message().contains("No space left on device"), qPrintable(error.message()));
        }
        QVERIFY(!store.isStored("V-2"));
        QCOMPARE(entries(editsDir()), QStringList());
        QCOMPARE(readAll(render), QByteArray("a complete render"));
    }

    // Quit while a render is copied into place: the copy's thread is joined, and neither the
    // copy nor the version's file is left, even once the copy has ended.
    void aStoreStoppedAtQuitKeepsNothing()
    {
        // The copy signals through copying that it has begun, then waits on released until the
        // test lets it go on. Both are declared before the store because the copy's thread refers
        // to them.
        QSemaphore copying;
        QSemaphore released;
        EditStore::Dependencies dependencies{editsDir()};
        dependencies.copy = [&](const QString& from, const QString& to) {
            copying.release();
            released.acquire();
            // The real copy starts only after a stop was requested, so a file written this late
            // still has to be dropped.
            EditStore::copyFile(from, to);
        };
        EditStore store(dependencies);
        TestFiles::write(QDir(editsDir()), "V-4.mp4", "earlier render");
        const QString render = TestFiles::write(QDir(m_root.path()), "render.mp4", "a complete render");

        QCoro::Task<void> storing = store.store("V-4", render);
        QVERIFY(copying.tryAcquire(1, 60000));
        // A deadline of 0 has already expired while the copy waits on released, so the join must
        // report false. The release has to come before the unlimited join, which would otherwise
        // wait for good.
        QVERIFY2(!store.stopAndJoin(QDeadlineTimer(0)), "joined a copy that still runs");
        released.release();
        QVERIFY(store.stopAndJoin(QDeadlineTimer::Forever));

        // Checked before the task is awaited: clearing the files must not depend on the caller
        // doing so.
        QVERIFY(!store.isStored("V-4"));
        QCOMPARE(entries(editsDir()), QStringList());
        QCOMPARE(readAll(render), QByteArray("a complete render"));
        try {
            awaitTask(std::move(storing));
            QFAIL("stopped, yet stored");
        } catch (const EditStore::StoreError& error) {
            QCOMPARE(error.kind(), EditStore::StoreError::Kind::copyFailed);
        }
    }

    // A link under a version's name is no stored render, whatever it points to; the next store
    // replaces the link and leaves what it named as it was.
    void aLinkIsNoStoredVersion()
    {
        EditStore store({editsDir()});
        const QString precious = TestFiles::write(QDir(m_root.path()), "precious.mp4", "the user's");
        // The link leads to a readable file, so a check that merely followed it would count V-5 as
        // stored.
        QVERIFY(QFile::link(precious, QDir(editsDir()).filePath("V-5.mp4")));
        QVERIFY(!store.isStored("V-5"));
        QVERIFY_THROWS_EXCEPTION(EditStore::StoreError, store.playbackURL("V-5"));

        awaitTask(store.store("V-5", TestFiles::write(QDir(m_root.path()), "render.mp4", "a complete render")));
        QVERIFY(store.isStored("V-5"));
        // Writing through the link would leave it in place and overwrite precious.mp4; this check
        // and the next rule out both.
        QVERIFY(!QFileInfo(store.storedFilePath("V-5")).isSymLink());
        QCOMPARE(readAll(precious), QByteArray("the user's"));
    }

    void aMissingRenderIsACopyFailure()
    {
        EditStore store({editsDir()});
        QVERIFY_THROWS_EXCEPTION(EditStore::StoreError, awaitTask(store.store("V-3", m_root.filePath("none.mp4"))));
        QVERIFY(!store.isStored("V-3"));
        QCOMPARE(entries(editsDir()), QStringList());
    }

    // The rows fix both sides of the length limit, 64 accepted and 65 refused, and the allowed
    // characters. The accented letter is there because a Unicode-aware letter test would let it
    // through.
    void idsThatAreNotFileNames_data()
    {
        QTest::addColumn<QString>("editId");
        QTest::addColumn<bool>("storable");
        QTest::newRow("uuid") << "0F8E2C1A-6B1D-4C59-9A59-4C2B8B0F3D21" << true;
        QTest::newRow("letters, digits, - and _") << "a_B-9" << true;
        QTest::newRow("64 characters") << QString(64, 'x') << true;
        QTest::newRow("65 characters") << QString(65, 'x') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("caf\u00e9") << false;
    }

    // Only safe ids reach the disk; any other is refused before a path is made of it.
    void idsThatAreNotFileNames()
    {
        QFETCH(QString, editId);
        QFETCH(bool, storable);
        QCOMPARE(EditStore::isStorableId(editId), storable);
        if (storable)
            return;

        EditStore store({editsDir()});
        // What a path made of the id would reach.
        QDir(m_root.path()).mkpath("data/edits/a");
        // Each file sits where an id joined with ".mp4" would lead: "../x" to data/x.mp4, "a/b" to
        // data/edits/a/b.mp4 and the empty id to data/edits/.mp4.
        const QStringList planted{TestFiles::write(QDir(m_root.filePath("data")), "x.mp4", "outside"),
                                  TestFiles::write(QDir(editsDir()), "a/b.mp4", "nested"),
                                  TestFiles::write(QDir(editsDir()), ".mp4", "hidden")};
        const QString render = TestFiles::write(QDir(m_root.path()), "render.mp4", "render");

        // For the ids with a planted file, the false must come from the id itself, since the file
        // does exist.
        QVERIFY(!store.isStored(editId));
        QVERIFY(store.storedFilePath(editId).isEmpty());
        try {
            awaitTask(store.store(editId, render));
            QFAIL("stored under an unsafe id");
        } catch (const EditStore::StoreError& error) {
            QCOMPARE(error.kind(), EditStore::StoreError::Kind::unstorableId);
            QCOMPARE(error.message(), QStringLiteral("This version can't be stored on this computer."));
        }
        QVERIFY_THROWS_EXCEPTION(EditStore::StoreError, store.playbackURL(editId));
        store.remove(editId);
        for (const QString& path : planted)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // x.mp4 lies one folder up and b.mp4 inside a, so a third name here would be something the
        // refused store left behind.
        QCOMPARE(entries(editsDir()), (QStringList{".mp4", "a"}));
    }
};

QTEST_GUILESS_MAIN(tst_EditStore)
#include "tst_EditStore.moc"
