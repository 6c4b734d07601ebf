/*
 * Checks how HeroStills gets a loop's still picture: it takes the address from the catalog,
 * downloads it, and keeps the bytes on disk for later fetches. A local stub server plays the
 * catalog's host and a fake loop source holds the addresses, so the tests can count requests and
 * inspect the folder after each fetch. Replies have to be enqueued before the fetch that consumes
 * them. A refused address, a bad reply or a transport error ends in a null image, not in an
 * exception.
 */
#include "engine/HeroStills.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/FakeCachedLoopSource.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

// Hero stills: fetched from the catalog's address only when it is one the app may contact, the
// reply kept only when it is a 2xx image, and read from disk afterwards.
class TestHeroStills : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Separate from m_dir because a _data function runs before init(): files it wrote into m_dir
    // would be lost when init() replaces that directory.
    QTemporaryDir m_dataDir;
    std::unique_ptr<StubHttpServer> m_server;
    // HeroStills gets a pointer to this object. init() assigns an empty source to it, so the
    // address stays the same while old entries go.
    FakeCachedLoopSource m_loops;
    HttpClient m_http;

    static QByteArray png(const QColor& colour) { return TestFiles::png(colour); }

    QString stillsDirectory() const { return m_dir->filePath(QStringLiteral("heroStills")); }
    // Builds a new object for each call, so a second fetch cannot be answered from memory, only
    // from disk or the server. The temporary lives until the end of the full expression, which
    // covers the wait in awaitTask().
    HeroStills stills() { return HeroStills(stillsDirectory(), &m_loops, m_http); }
    // A folder that was never created lists as empty, so this also serves for tests in which
    // nothing is written.
    QStringList filesOnDisk() const { return QDir(stillsDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<StubHttpServer>();
        m_loops = FakeCachedLoopSource();
    }

    void keepsOnlyA2xxImage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("used");
        QTest::newRow("200 image") << 200 << png(Qt::red) << true;
        QTest::newRow("203 image") << 203 << png(Qt::red) << true;
        // The body is a valid image in the error rows, so only the status can be the reason for
        // refusing it.
        QTest::newRow("404 with an image page") << 404 << png(Qt::red) << false;
        QTest::newRow("500 with an image page") << 500 << png(Qt::red) << false;
        QTest::newRow("200, not an image") << 200 << QByteArray("<html>oops</html>") << false;
        QTest::newRow("200, empty") << 200 << QByteArray() << false;
    }

    void keepsOnlyA2xxImage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, used);
        m_loops.heroStills.insert(QStringLiteral("loop1"), m_server->baseUrl() + QStringLiteral("stills/loop1.png"));
        m_server->enqueue(status, body);

        const QImage image = awaitTask(stills().fetch(QStringLiteral("loop1")));
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests[0].method, QByteArray("GET"));
        QCOMPARE(image.isNull(), !used);
        // A refused reply must leave no file, or the next fetch would find it on disk.
        if (!used) {
            QVERIFY(filesOnDisk().isEmpty());
            return;
        }
        QCOMPARE(image.size(), QSize(32, 18));
        QCOMPARE(filesOnDisk(), QStringList{QStringLiteral("loop1.img")});
        QFile file(QDir(stillsDirectory()).filePath(QStringLiteral("loop1.img")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the reply's bytes unchanged, not a re-encoded image.
        QCOMPARE(file.readAll(), body);

        // Downloaded once: the next fetch reads the file.
        const QImage again = awaitTask(stills().fetch(QStringLiteral("loop1")));
        QCOMPARE(again.size(), QSize(32, 18));
        // No second reply was enqueued, and the count stays at 1.
        QCOMPARE(m_server->requests.size(), 1);
    }

    // Only https, or http to this computer, is contacted; nothing else is read.
    void fetchesNothingElse_data()
    {
        QTest::addColumn<QString>("address");
        // A valid picture, so a null result for the file URL or the plain path comes from the
        // address rule and not from unreadable content.
        const QString localImage = TestFiles::write(QDir(m_dataDir.path()), QStringLiteral("local.png"), png(Qt::blue));
        QTest::newRow("file URL") << QUrl::fromLocalFile(localImage).toString();
        QTest::newRow("plain path") << localImage;
        // Uses an address reserved for documentation, so even a request that did go out would
        // reach no real machine.
        QTest::newRow("http to another machine") << QStringLiteral("http://192.0.2.1/still.png");
        // Names this computer, so it is the scheme that rules it out.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/still.png");
        QTest::newRow("data URL") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(Qt::blue).toBase64());
        // The bracket of the IPv6 host is never closed, which makes the address unparsable.
        QTest::newRow("not a URL") << QStringLiteral("http://[::1");
        QTest::newRow("empty") << QString();
    }

    void fetchesNothingElse()
    {
        QFETCH(QString, address);
        m_loops.heroStills.insert(QStringLiteral("loop1"), address);
        QVERIFY(awaitTask(stills().fetch(QStringLiteral("loop1"))).isNull());
        QVERIFY(filesOnDisk().isEmpty());
    }

    void loopUnknownToTheCatalogHasNone()
    {
        QVERIFY(awaitTask(stills().fetch(QStringLiteral("missing"))).isNull());
        QVERIFY(m_server->requests.isEmpty());
    }

    void transportErrorGivesNone()
    {
        // Listening makes the system pick a free port, and leaving the block closes the socket
        // again. Nothing listens on that port afterwards, so the connection is refused.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        m_loops.heroStills.insert(QStringLiteral("loop1"), QStringLiteral("http://127.0.0.1:%1/x.png").arg(closedPort));
        QVERIFY(awaitTask(stills().fetch(QStringLiteral("loop1"))).isNull());
    }

    // Ids that cannot be file names are downloaded and used every time, never written or read.
    void idThatCannotNameAFileIsNeverOnDisk_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("two dots") << QStringLiteral("a..b");
        // Joined to the folder, this path would lead back into the folder itself, so comparing the
        // resolved location would not be enough to refuse it.
        QTest::newRow("parent") << QStringLiteral("../heroStills/x");
    }

    void idThatCannotNameAFileIsNeverOnDisk()
    {
        QFETCH(QString, loopId);
        QVERIFY(stills().filePath(loopId).isEmpty());
        m_loops.heroStills.insert(loopId, m_server->baseUrl() + QStringLiteral("still.png"));
        m_server->enqueue(200, png(Qt::green));
        // One reply for each fetch: with nothing kept on disk, the second fetch has to go to the
        // server again.
        m_server->enqueue(200, png(Qt::green));
        QVERIFY(!awaitTask(stills().fetch(loopId)).isNull());
        QVERIFY(!awaitTask(stills().fetch(loopId)).isNull());
        QCOMPARE(m_server->requests.size(), 2);
        QVERIFY(filesOnDisk().isEmpty());
    }

    // Keeping the picture is optional: if the folder cannot be made, the downloaded image is still
    // returned.
    void failedWriteStillGivesTheImage()
    {
        // A plain file where the folder should be.
        QVERIFY(!TestFiles::write(QDir(m_dir->path()), QStringLiteral("heroStills"), "occupied").isEmpty());
        m_loops.heroStills.insert(QStringLiteral("loop1"), m_server->baseUrl() + QStringLiteral("still.png"));
        m_server->enqueue(200, png(Qt::red));
        QVERIFY(!awaitTask(stills().fetch(QStringLiteral("loop1"))).isNull());
    }

    void unreadableFileOnDiskIsFetchedAgain()
    {
        QVERIFY(QDir().mkpath(stillsDirectory()));
        // The file has the right name but is no image, so its presence alone must not count as a
        // hit.
        TestFiles::write(QDir(stillsDirectory()), QStringLiteral("loop1.img"), "truncated");
        m_loops.heroStills.insert(QStringLiteral("loop1"), m_server->baseUrl() + QStringLiteral("still.png"));
        m_server->enqueue(200, png(Qt::red));
        QVERIFY(!awaitTask(stills().fetch(QStringLiteral("loop1"))).isNull());
        QCOMPARE(m_server->requests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHeroStills)
#include "tst_HeroStills.moc"
