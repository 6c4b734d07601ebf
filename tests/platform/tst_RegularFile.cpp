// Reading stored and chosen files: only a regular file is read, at most up to a limit, and
// nothing else holds the reader up (a FIFO with no writer, a link to /dev/zero, a folder).
#include "platform/core/RegularFile.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <unistd.h>

class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void whatIsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<RegularFile::Status>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a file") << QByteArray("settings") << qint64(8) << RegularFile::Status::read << QByteArray("settings");
        QTest::newRow("an empty file") << QByteArray() << qint64(8) << RegularFile::Status::read << QByteArray();
        QTest::newRow("over the limit, its start kept")
            << QByteArray("settings!") << qint64(8) << RegularFile::Status::tooLarge << QByteArray("settings");
    }
    void whatIsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, maxBytes);
        QTemporaryDir dir;
        const QString path = TestFiles::write(QDir(dir.path()), QStringLiteral("f"), content);
        const RegularFile::Contents read = RegularFile::read(path, maxBytes);
        QTEST(read.status, "status");
        QTEST(read.bytes, "bytes");
        QCOMPARE(read.failure.isEmpty(), read.isRead());
    }

    // Each is refused at once, by what the opened descriptor is, and named in the one line logged.
    void nothingButARegularFileIsRead_data()
    {
        SpecialFiles::addRows();
    }
    void nothingButARegularFileIsRead()
    {
        QFETCH(SpecialFiles::Kind, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stored.json"));
        QVERIFY(SpecialFiles::put(kind, path));

        const RegularFile::Contents read = RegularFile::read(path, 1 << 20);
        QCOMPARE(read.status, RegularFile::Status::notRegular);
        QCOMPARE(read.failure, QStringLiteral("not a regular file"));
        QVERIFY(read.bytes.isEmpty());
        QVERIFY(!RegularFile::open(path).isOpen());
        QCOMPARE(RegularFile::openDescriptor(QFile::encodeName(path).constData()), -1);
        QCOMPARE(errno, EINVAL);

        LogCapture log;
        QCOMPARE(RegularFile::readOrLog(path, 1 << 20, lcSystem, "Reader"), std::nullopt);
        QCOMPARE(log.count(QStringLiteral("[Reader] skipped %1: not a regular file").arg(path)), 1);
        QCOMPARE(log.lines().size(), 1);
    }

    void aMissingFileIsNotLogged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("absent.json"));
        LogCapture log;
        QCOMPARE(RegularFile::read(path, 10).status, RegularFile::Status::missing);
        QCOMPARE(RegularFile::readOrLog(path, 10, lcSystem, "Reader"), std::nullopt);
        QVERIFY(log.lines().isEmpty());
    }

    // A library handed the descriptor's path reads the file that was checked, even once another
    // file has taken the name.
    void theDescriptorsPathNamesTheCheckedFile()
    {
        QTemporaryDir dir;
        const QString path = TestFiles::write(QDir(dir.path()), QStringLiteral("video.mp4"), "checked");
        const RegularFile::Descriptor descriptor = RegularFile::open(path);
        QVERIFY(descriptor.isOpen());
        QCOMPARE(descriptor.size(), 7);
        QVERIFY(QFile::remove(path));
        QVERIFY(SpecialFiles::put(SpecialFiles::Kind::fifo, path));
        QFile again(descriptor.procPath());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("checked"));
    }
};

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_RegularFile.moc"
