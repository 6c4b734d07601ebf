// tavro_seed_assignments, the tool scripts/run gives its video to, on an Xvfb screen with monitors A
// and B: it stores a video the application can play for every display and refuses any other file
// with the message the application's own import shows, leaving what was stored before.
#include "modals/CustomWallpaperImporter.h"
#include "platform/core/AppPaths.h"
#include "support/TestFiles.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the slots in the order they are declared, so the refusal rows run before
// storesAnH264Clip puts its clip in the settings file they share. Each refusal row compares that
// file with its own earlier content, so it needs no particular starting state.
class tst_SeedTool : public QObject
{
    Q_OBJECT

    QString m_tool = qEnvironmentVariable("TAVRO_SEED_TOOL");
    QTemporaryDir m_scratch;

    // The -1 stays when the tool did not start or did not end in time. It matches neither the 1
    // expected of a refusal nor the 0 of a success, so both comparisons fail.
    struct Outcome
    {
        int exitCode = -1;
        QString said;
    };

    // Runs the tool to its end with the path as its one argument and keeps only what it wrote to
    // standard error.
    Outcome seed(const QString& path)
    {
        QProcess tool;
        tool.start(m_tool, {path});
        if (!tool.waitForFinished(60000))
            return {};
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError())};
    }

    // What is stored for every display, as the settings file holds it.
    static QString storedChoices()
    {
        // Compared as raw text, without parsing. A settings file that does not exist reads as
        // empty, so "no file before, no file after" also counts as unchanged.
        QFile settings(AppPaths::userDefaultsFile());
        if (!settings.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(settings.readAll());
    }

    // A kind without a branch of its own, such as "h264", falls through to the playable test
    // pattern.
    QString fixture(const QString& kind)
    {
        const QDir scratch(m_scratch.path());
        if (kind == QLatin1String("text"))
            return TestFiles::write(scratch, "notavideo.mp4", "This is a text file, not a video.\n");
        if (kind == QLatin1String("truncated")) {
            QFile whole(TestMedia::testPattern(320, 180, 30, 2));
            if (!whole.open(QIODevice::ReadOnly))
                return {};
            // The first 600 bytes only: the file starts like the real clip and then breaks off.
            return TestFiles::write(scratch, "truncated.mp4", whole.read(600));
        }
        if (kind == QLatin1String("audio only"))
            return TestMedia::generate("seed-audio-only.mp4",
                                       {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
        return TestMedia::testPattern(320, 180, 30, 2);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(m_tool).isExecutable(), "TAVRO_SEED_TOOL names no program");
        QVERIFY(m_scratch.isValid());
    }

    void refusesWhatTheImportRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << "text" << CustomWallpaperImporter::noPlayableVideoReason;
        QTest::newRow("truncated") << "truncated" << CustomWallpaperImporter::noPlayableVideoReason;
        QTest::newRow("audio only") << "audio only" << CustomWallpaperImporter::noPlayableVideoReason;
    }

    void refusesWhatTheImportRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = fixture(kind);
        // A fixture that could not be made must fail here. Otherwise the tool might refuse the
        // missing file and the row would seem to pass.
        QVERIFY(QFileInfo(path).isFile());
        const QString before = storedChoices();
        const Outcome outcome = seed(path);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.said.contains(reason), qPrintable(outcome.said));
        QVERIFY2(outcome.said.contains(CustomWallpaperImporter::supportedFormatsText), qPrintable(outcome.said));
        QVERIFY(!outcome.said.contains(QStringLiteral("stored")));
        QCOMPARE(storedChoices(), before);
    }

    void storesAnH264Clip()
    {
        const QString clip = fixture(QStringLiteral("h264"));
        const Outcome outcome = seed(clip);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.said.contains(QStringLiteral("for 2 display(s)")), qPrintable(outcome.said));
        QVERIFY2(storedChoices().contains(QFileInfo(clip).fileName()), qPrintable(storedChoices()));

        // A refusal afterwards leaves the stored clip in place.
        QCOMPARE(seed(fixture(QStringLiteral("text"))).exitCode, 1);
        QVERIFY(storedChoices().contains(QFileInfo(clip).fileName()));
    }
};

QTEST_MAIN(tst_SeedTool)
#include "tst_SeedTool.moc"
