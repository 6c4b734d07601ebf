/*
 * Checks what MediaInspector reports for a media path: frame rate, size, codec, duration and
 * whether it plays. Clips with known properties come from TestMedia, so the reported values can be
 * compared with the ones asked for, while broken input is written to the shared m_dir. Qt Test
 * runs a slot ending in _data first and then its partner once per row. The same inspection is
 * tried blocking, as a coroutine and at first-frame depth, and on paths that must yield nothing.
 */
#include "platform/media/MediaInspector.h"
#include "support/ContactTrap.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_MediaInspector : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QString& name, const QByteArray& content)
    {
        return TestFiles::write(QDir(m_dir.path()), name, content);
    }

private slots:
    void readsNominalRate_data()
    {
        QTest::addColumn<double>("fps");
        for (double fps : {24.0, 29.97, 30.0, 31.0, 32.0, 60.0})
            QTest::addRow("%g fps", fps) << fps;
    }

    void readsNominalRate()
    {
        QFETCH(double, fps);
        const QString clip = TestMedia::testPattern(320, 240, fps, 1.0);
        QVERIFY2(!clip.isEmpty(), "ffmpeg (package ffmpeg) could not make the clip");

        const MediaInspector::MediaInfo info = MediaInspector::inspect(clip);
        QVERIFY(info.nominalFrameRate);
        // The tolerance keeps neighbouring rates apart: a 29.97 clip reported as 30 is off by 0.03
        // and fails.
        QVERIFY2(qAbs(*info.nominalFrameRate - fps) < 0.01, qPrintable(QString::number(*info.nominalFrameRate)));
        QCOMPARE(info.pixelSize, QSize(320, 240));
        QCOMPARE(info.codecName, QStringLiteral("h264"));
        QVERIFY(info.playable);
        QVERIFY(info.durationSeconds);
        // A tenth of a second lets the length be off by two frames at 24 fps (2 / 24 = 0.083).
        QVERIFY2(qAbs(*info.durationSeconds - 1.0) < 0.1, qPrintable(QString::number(*info.durationSeconds)));
    }

    void inspectsOffTheCallingThread()
    {
        const QString clip = TestMedia::testPattern(320, 240, 60, 1.0);
        QVERIFY(!clip.isEmpty());
        // waitFor() runs an event loop until the coroutine ends, so a result posted back to this
        // thread can arrive.
        const MediaInspector::MediaInfo info = QCoro::waitFor(MediaInspector::inspectAsync(clip));
        QVERIFY(info.nominalFrameRate);
        QCOMPARE(qRound(*info.nominalFrameRate), 60);
        QVERIFY(info.playable);
    }

    // Playable at the first frame's depth: its first frame decodes. A file cut short after its
    // index passes every other check.
    void firstFrameDecodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("playable");
        const QString whole = TestMedia::uprightQuadrants(0);
        QTest::newRow("whole") << whole << true;
        QTest::newRow("media data cut short") << TestMedia::cutAfterIndex(whole, QStringLiteral("inspect-cut-short.mp4")) << false;
    }
    void firstFrameDecodes()
    {
        QFETCH(QString, path);
        QFETCH(bool, playable);
        // An empty path means the clip could not be made, which says nothing about the inspector.
        QVERIFY(!path.isEmpty());
        QVERIFY(MediaInspector::inspect(path).playable); // a decoder opens on either
        QCOMPARE(MediaInspector::inspect(path, MediaInspector::Depth::firstFrame).playable, playable);
        QCOMPARE(MediaInspector::playbackStart(path).givesFrame, playable);
    }

    void unreadableFileGivesNothing_data()
    {
        QTest::addColumn<QString>("path");
        // filePath() only joins the names; nothing is written, so the file does not exist.
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.mp4"));
        QTest::newRow("garbage") << writeFile(QStringLiteral("garbage.mp4"), QByteArray(4096, '\x5a'));
        QTest::newRow("empty") << writeFile(QStringLiteral("empty.mp4"), QByteArray());
        QTest::newRow("folder") << m_dir.path();
    }

    void unreadableFileGivesNothing()
    {
        QFETCH(QString, path);
        const MediaInspector::MediaInfo info = MediaInspector::inspect(path);
        QVERIFY(!info.playable);
        QVERIFY(!info.nominalFrameRate);
        // isEmpty() holds when either side is zero or less, so a default QSize (-1 x -1) passes.
        QVERIFY(info.pixelSize.isEmpty());
    }

    // Only the named local file is read: neither a URL given as a path nor a playlist on disk
    // makes the inspector fetch anything.
    void readsNoOtherResources_data()
    {
        ContactTrap::addBaitRows();
    }

    void readsNoOtherResources()
    {
        QFETCH(bool, asPlaylist);
        ContactTrap trap;
        // If the trap did not listen, no contact could be noticed and the test would pass for
        // nothing.
        QVERIFY(trap.isListening());
        const QString path = trap.bait(asPlaylist, QDir(m_dir.path()));
        bool contacted = false;
        const MediaInspector::MediaInfo info = trap.run([path] { return MediaInspector::inspect(path); }, contacted);
        QVERIFY(!contacted);
        QVERIFY(!info.playable);
    }
};

QTEST_GUILESS_MAIN(tst_MediaInspector)
#include "tst_MediaInspector.moc"
