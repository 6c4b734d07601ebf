// The application itself, `tavro` without arguments, on two Xvfb monitors, with each of the video
// files users bring stored as the wallpaper of both: phone videos turned a quarter either way, one
// upside down, H.264 and HEVC in MP4 and MOV, a mirrored one, H.264 tagged avc3. Each is accepted
// by the import's check (the seeding tool runs it), plays without an abort, upright and filling the
// monitors. A download cut short after its index is refused at import and, stored by hand, leaves
// the monitors on the bare surface with one line that says so, as a file that cannot be opened does.
#include "modals/CustomWallpaperImporter.h"
#include "support/RunningApp.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"
#include "theme/ThemeColors.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct Seeding
{
    int exitCode = -1;
    QString said;
};

// Where each quadrant of the upright picture shows on a 1920 × 1080 monitor that it fills (a
// portrait picture keeps its middle band: its upper half above the monitor's middle), and the
// corners, which it fills too.
struct Sample
{
    QPoint at;
    QColor expected;
};

const QList<Sample> quadrantSamples{
    {{480, 270}, Qt::red},    {{1440, 270}, QColor(0, 255, 0)},   {{480, 810}, Qt::blue}, {{1440, 810}, Qt::yellow},
    {{8, 8}, Qt::red},        {{1911, 8}, QColor(0, 255, 0)},     {{8, 1071}, Qt::blue},  {{1911, 1071}, Qt::yellow},
};

// Monitor A's middle is under the sign-in card: its corners only.
const QList<Sample> cornerSamples{quadrantSamples.mid(4)};

bool shows(int monitorX, const QList<Sample>& samples, QString* seen)
{
    const QImage shot = ScreenTools::monitorShot(monitorX);
    if (shot.width() < 1920 || shot.height() < 1080) {
        *seen = QStringLiteral("a screenshot of %1x%2").arg(shot.width()).arg(shot.height());
        return false;
    }
    for (const Sample& sample : samples) {
        const QColor actual = shot.pixelColor(sample.at);
        if (!ScreenTools::near(actual, sample.expected, 64)) {
            *seen = QStringLiteral("%1 at %2,%3 on the monitor at %4").arg(actual.name()).arg(sample.at.x()).arg(sample.at.y()).arg(monitorX);
            return false;
        }
    }
    return true;
}

} // namespace

class tst_UserVideoFilesOnDisplays : public QObject
{
    Q_OBJECT

    QProcess m_tavro;
    QByteArray m_output;
    QTemporaryDir m_scratch;

    static Seeding seed(const QString& path)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("TAVRO_SEED_TOOL"), {path});
        if (!tool.waitForFinished(60000))
            return {};
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError())};
    }

    void launch()
    {
        m_output.clear();
        m_tavro.start(qEnvironmentVariable("TAVRO_APP"), {});
        QVERIFY(m_tavro.waitForStarted(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains("[AppDelegate] launched"), m_output.constData(), 90000);
    }

    // Still running (no abort), then quits on SIGTERM as usual.
    void quit()
    {
        QVERIFY2(m_tavro.state() == QProcess::Running, m_output.constData());
        ::kill(pid_t(m_tavro.processId()), SIGTERM);
        QVERIFY2(m_tavro.waitForFinished(60000), "still running a minute after SIGTERM");
        QCOMPARE(m_tavro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavro.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("TAVRO_APP")).isExecutable(), "TAVRO_APP names no program");
        QVERIFY2(QFileInfo(qEnvironmentVariable("TAVRO_SEED_TOOL")).isExecutable(), "TAVRO_SEED_TOOL names no program");
        QVERIFY(m_scratch.isValid());
        m_tavro.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_tavro, &QProcess::readyRead, this, [this] { m_output += m_tavro.readAll(); });
    }

    // A run that a failed row left behind.
    void cleanup() { RunningApp::stopIfRunning(m_tavro); }

    void playsUprightAndFilling_data()
    {
        QTest::addColumn<int>("rotation"); // ffmpeg's rotate tag
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("container");
        QTest::newRow("H.264 MP4, a quarter") << 90 << false << "h264" << "mp4";
        QTest::newRow("H.264 MOV, a quarter the other way") << 270 << false << "h264" << "mov";
        QTest::newRow("H.264 MP4, upside down") << 180 << false << "h264" << "mp4";
        QTest::newRow("HEVC MOV, a quarter") << 90 << false << "hevc" << "mov";
        QTest::newRow("HEVC MP4, a quarter the other way") << 270 << false << "hevc" << "mp4";
        QTest::newRow("HEVC MOV, upside down") << 180 << false << "hevc" << "mov";
        QTest::newRow("mirrored") << 0 << true << "h264" << "mp4";
        QTest::newRow("H.264 tagged avc3") << 0 << false << "avc3" << "mp4";
    }
    void playsUprightAndFilling()
    {
        QFETCH(int, rotation);
        QFETCH(bool, mirrored);
        QFETCH(QString, codec);
        QFETCH(QString, container);
        // Phones store portrait video landscape, turned a quarter to be seen.
        const bool portrait = rotation % 180 != 0;
        const QString clip = TestMedia::uprightQuadrants(rotation, mirrored, codec, container, portrait ? 180 : 320, portrait ? 320 : 180);
        QVERIFY(!clip.isEmpty());
        const Seeding seeding = seed(clip);
        QVERIFY2(seeding.exitCode == 0, qPrintable(seeding.said));

        launch();
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(1920, quadrantSamples, &seen), qPrintable(seen), 60000);
        QVERIFY2(shows(0, cornerSamples, &seen), qPrintable(seen));
        ScreenTools::monitorShot(1920, QStringLiteral("user-video-%1-%2-%3%4").arg(codec, container).arg(rotation).arg(mirrored ? "-mirrored" : ""));
        QVERIFY2(!m_output.contains("cannot play"), m_output.constData());
        quit();
    }

    void fileCutShortAfterItsIndex()
    {
        const QString cut = TestMedia::cutAfterIndex(TestMedia::uprightQuadrants(0, false, "h264", "mp4", 320, 180),
                                                     QStringLiteral("cut-short.mp4"));
        QVERIFY(!cut.isEmpty());
        const Seeding refused = seed(cut);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.said.contains(CustomWallpaperImporter::noPlayableVideoReason), qPrintable(refused.said));

        // Stored by hand: a whole file seeded under the name, then cut short in place.
        const QString stored = QDir(m_scratch.path()).filePath(QStringLiteral("stored.mp4"));
        QVERIFY(QFile::copy(TestMedia::uprightQuadrants(0, false, "h264", "mp4", 320, 180), stored));
        const Seeding seeding = seed(stored);
        QVERIFY2(seeding.exitCode == 0, qPrintable(seeding.said));
        QFile::remove(stored);
        QVERIFY(QFile::copy(cut, stored));

        launch();
        const QByteArray line = "[LoopPlayer] cannot play " + stored.toUtf8() + ": no video frame could be decoded";
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains(line), m_output.constData(), 60000);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(ScreenTools::monitorShows(1920, ThemeColors::tavroSurface(), &seen), qPrintable(seen), 60000);
        QCOMPARE(m_output.count(line), 1);
        quit();
    }
};

QTEST_MAIN(tst_UserVideoFilesOnDisplays)
#include "tst_UserVideoFilesOnDisplays.moc"
