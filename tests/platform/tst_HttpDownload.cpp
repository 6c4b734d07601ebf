// HttpClient::download: a 2xx body streamed into its file with progress; nothing on disk for
// any other outcome; the writer behind it.
#include "platform/net/DownloadWriter.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/FileSizeLimit.h"
#include "support/StubHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <optional>

// Runs HttpClient downloads against small servers on the loopback interface, then checks the
// status or exception that comes back, the progress fractions and what is on disk. Every test uses
// the same client and the same target path, so each one depends on that path being free when it
// starts. awaitTask turns the asynchronous call into a plain value or a thrown exception. The last
// two tests leave HTTP out and drive DownloadWriter directly through append, finish and discard.
class tst_HttpDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    HttpClient m_client;

    QString target() const { return m_dir.filePath(QStringLiteral("video.download")); }

private slots:
    // Runs before each test and each data row. A missing file is fine because the result is
    // ignored, and a symbolic link is removed itself, not what it points to.
    void init() { QFile::remove(target()); }

    void storesTheBodyAndReportsProgressToOne()
    {
        StubHttpServer server;
        // 300 KiB can arrive in several pieces, which gives the order check on the fractions
        // something to compare.
        const QByteArray body(300 * 1024, 'v');
        server.enqueue(200, body);
        QList<double> progress;
        const int status = awaitTask(m_client.download(QUrl(server.baseUrl() + "clip.mp4"), target(),
                                                       [&](double fraction) { progress.append(fraction); }));
        QCOMPARE(status, 200);
        QFile file(target());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // Equal neighbours pass, so 0.5, 0.5, 1.0 is accepted, while any step back fails.
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QCOMPARE(server.requests.value(0).method, QByteArray("GET"));
    }

    void replacesAnEarlierFile()
    {
        StubHttpServer server;
        server.enqueue(200, "new");
        // Leaves 4096 bytes at the path. If the download wrote over them without truncating, the
        // file would read as "new" followed by 4093 old bytes.
        QVERIFY(QFile(target()).open(QIODevice::WriteOnly) && QFile::resize(target(), 4096));
        QCOMPARE(awaitTask(m_client.download(QUrl(server.baseUrl()), target(), {})), 200);
        QFile file(target());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
    }

    void noProgressWithoutAnAnnouncedLength()
    {
        // A reply that ends with the connection instead of a length.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // The reply has no Content-Length, so the body ends where the connection does and there is
        // no total to work a fraction from. disconnectFromHost() sends what is still buffered
        // before it closes, so the body is not lost.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nstreamed body");
                socket->disconnectFromHost();
            });
        });
        bool reported = false;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        QCOMPARE(awaitTask(m_client.download(url, target(), [&](double) { reported = true; })), 200);
        QVERIFY(!reported);
        QFile file(target());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("streamed body"));
    }

    void statusOutsideSuccessWritesNothing()
    {
        StubHttpServer server;
        server.enqueue(404, "not found");
        bool reported = false;
        // An HTTP error status comes back as a value, unlike the transport failures below, which
        // throw.
        QCOMPARE(awaitTask(m_client.download(QUrl(server.baseUrl()), target(), [&](double) { reported = true; })), 404);
        QVERIFY(!QFile::exists(target()));
        QVERIFY(!reported);
    }

    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cut off short of its length") << "cutOff";
        QTest::newRow("refused address") << "refused";
        QTest::newRow("file URL") << "file";
        QTest::newRow("nobody listening") << "closed";
    }
    void failuresLeaveNoFile()
    {
        QFETCH(QString, kind);
        StubHttpServer server;
        QUrl url(server.baseUrl());
        if (kind == "cutOff") {
            // The body is 5000 bytes and the cut comes at 1000, so the connection ends before the
            // announced length is reached.
            server.enqueue({ 200, QByteArray(5000, 'x'), {}, StubHttpServer::Delivery::CutOff, 1000 });
        } else if (kind == "refused") {
            // Plain http is accepted for the loopback servers of the other tests, but this host
            // must be turned down.
            url = QUrl(QStringLiteral("http://example.com/clip.mp4"));
        } else if (kind == "file") {
            // This source file exists and can be read, so the failure has to come from the URL's
            // scheme and not from a missing file.
            url = QUrl::fromLocalFile(QFINDTESTDATA("tst_HttpDownload.cpp"));
        } else {
            // Listening on port 0 lets the system pick a free port. The probe closes at the end of
            // this block, so nothing listens there when the download starts.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
        }
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(m_client.download(url, target(), {})));
        QVERIFY(!QFile::exists(target()));
        if (kind == "refused" || kind == "file")
            QVERIFY(server.requests.isEmpty());
    }

    // A gzip bomb: 64 MiB of zeros in a small compressed body. A file download asks for the
    // bytes as stored and refuses an encoded body; a plain request that Qt cannot decompress fails
    // rather than passing for a 200 reply.
    void aBodyQtCannotDecompressIsAFailure()
    {
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), { QStringLiteral("-c"), QStringLiteral("-1") });
        QVERIFY(gzip.waitForStarted(20000));
        const QByteArray zeros(1024 * 1024, '\0');
        for (int mib = 0; mib < 64; ++mib)
            gzip.write(zeros);
        // gzip reads until its input ends. Without closing the channel it would keep waiting and
        // waitForFinished() would time out.
        gzip.closeWriteChannel();
        QVERIFY(gzip.waitForFinished(60000));
        const QByteArray bomb = gzip.readAllStandardOutput();
        QVERIFY(bomb.size() > 0 && bomb.size() < 1024 * 1024);

        StubHttpServer server;
        // One reply is for the download and the next for the plain get, since each request takes
        // one from the queue.
        server.enqueue(200, bomb, "Content-Encoding: gzip\r\n");
        server.enqueue(200, bomb, "Content-Encoding: gzip\r\n");
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(m_client.download(QUrl(server.baseUrl()), target(), {})));
        QVERIFY(!QFile::exists(target()));
        QCOMPARE(server.requests.first().headers.value("accept-encoding"), QByteArray("identity"));

        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(m_client.get(QUrl(server.baseUrl()), {})));
        // Small and damaged: no size bound comes into it, only Qt's content error beside 200.
        QByteArray damaged = bomb.left(10) + QByteArray(64, '\xff');
        // The ten bytes kept are the fixed gzip header, so the body still starts as gzip, but the
        // 64 bytes of 0xff after it are no valid deflate block. The whole body is 74 bytes.
        server.enqueue(200, damaged, "Content-Encoding: gzip\r\n");
        QVERIFY_THROWS_EXCEPTION(NetworkError, awaitTask(m_client.get(QUrl(server.baseUrl()), {})));
    }

    void unwritableTargetIsAFileSystemError()
    {
        StubHttpServer server;
        server.enqueue(200, "body");
        QVERIFY(QDir().mkpath(target())); // a folder occupies the file's path
        try {
            awaitTask(m_client.download(QUrl(server.baseUrl()), target(), {}));
            QFAIL("expected an Error");
        } catch (const NetworkError&) {
            QFAIL("a file-system failure is no network error");
        } catch (const Error& error) {
            QVERIFY2(error.message().contains(target()), qPrintable(error.message()));
        }
        // A failed download must not clear away something at the path that it did not create.
        QVERIFY(QFileInfo(target()).isDir());
        // init() cannot do this, because QFile::remove() does not delete a folder, and the next
        // test would find the path taken.
        QDir(target()).removeRecursively();
    }

    // A disk that fills up mid-download names its cause, with the errno behind it, never an
    // unknown error; the transfer stops and no file is left.
    void fullDiskNamesItsCause_data()
    {
        QTest::addColumn<bool>("deviceFull"); // else a file size limit past the first piece
        QTest::addColumn<QString>("cause");
        // On Linux every write to /dev/full fails with ENOSPC, so no disk has to be filled.
        QTest::newRow("no space left (a link to /dev/full)") << true << AtomicFile::causeOf(ENOSPC);
        QTest::newRow("file size limit") << false << AtomicFile::causeOf(EFBIG);
    }
    void fullDiskNamesItsCause()
    {
        QFETCH(bool, deviceFull);
        QFETCH(QString, cause);
        StubHttpServer server;
        server.enqueue(200, QByteArray(512 * 1024, 'v'));
        if (deviceFull)
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), target()));
        // Optional, so that only one row sets the limit. It is 64 KiB against a body of 512 KiB,
        // so early pieces fit and a later one fails with EFBIG.
        std::optional<FileSizeLimit::Scoped> limit;
        if (!deviceFull)
            limit.emplace(64 * 1024);
        try {
            awaitTask(m_client.download(QUrl(server.baseUrl()), target(), {}));
            QFAIL("expected a WriteError");
        } catch (const AtomicFile::WriteError& error) {
            QCOMPARE(error.cause(), cause);
            // Both causes count as out of space, the size limit as well as the full device.
            QVERIFY(error.isOutOfSpace());
            QVERIFY2(error.message().contains(target()), qPrintable(error.message()));
        }
        limit.reset();
        // exists() follows links, so isSymLink() is asked too, to notice a link left at the path
        // itself.
        QVERIFY(!QFileInfo::exists(target()) && !QFileInfo(target()).isSymLink());
    }

    // The writer's own thread keeps the pieces in order, and a discard waits for the pieces still
    // queued: none of them may create the file again afterwards.
    void writerKeepsOrderAndDiscardsAfterQueuedPieces()
    {
        QByteArray expected;
        {
            DownloadWriter writer(target());
            for (int index = 0; index < 2000; ++index) {
                // Piece 42 is "000042" and a newline. All pieces are seven bytes long and differ,
                // so one that is lost, repeated or swapped changes the 14000 bytes compared below.
                const QByteArray piece = QByteArray::number(index).rightJustified(6, '0') + '\n';
                expected += piece;
                QVERIFY(writer.append(piece));
            }
            // An empty result means that no write failed. The file is read only after this wait,
            // when the queued pieces have been written.
            QCOMPARE(awaitTask(writer.finish()), std::nullopt);
        }
        QFile written(target());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected);

        // The same path still holds the file from the first half, so the discard has to leave
        // nothing of that either. 2000 pieces of 4096 bytes make 8192000 bytes, enough to keep the
        // queue busy.
        DownloadWriter discarded(target());
        for (int index = 0; index < 2000; ++index)
            discarded.append(QByteArray(4096, 'x'));
        QCOMPARE(awaitTask(discarded.discard()), std::nullopt);
        QVERIFY(!QFile::exists(target()));
    }

    void writerRefusesPiecesAfterAFailedWrite()
    {
        QVERIFY(QDir().mkpath(target()));
        DownloadWriter writer(target());
        // The folder makes writing impossible, yet the first append succeeds, because it only
        // queues the piece and the failure happens later on the writer's thread.
        QVERIFY(writer.append("first"));
        // The expression is evaluated again and again, so several "later" pieces may be accepted
        // before the failure is known and append returns false.
        QTRY_VERIFY_WITH_TIMEOUT(!writer.append("later"), 30000);
        const std::optional<AtomicFile::WriteError> failure = awaitTask(writer.finish());
        QVERIFY(failure && failure->message().contains(target()));
        // Reading through the optional is sound here, because a failed QVERIFY above has already
        // left the test.
        QCOMPARE(failure->cause(), AtomicFile::causeOf(EISDIR));
        QVERIFY(QFileInfo(target()).isDir());
        QDir(target()).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(tst_HttpDownload)
#include "tst_HttpDownload.moc"
