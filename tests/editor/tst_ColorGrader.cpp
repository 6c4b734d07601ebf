/*
 * Grades short generated clips through ColorGrader::grade and checks what lands in the output
 * file: the colours of its first frame, its orientation, its stream tags, its duration and packet
 * count. The expected colours come from the source's own decoded frame, put through
 * LookLUT::transform in linear light, so a case needs no stored reference picture. Most tests
 * first compare the text from failureOf with an empty string, since the output is worth probing
 * only after the grade has succeeded. The cases share one temporary folder and keep apart by
 * giving each output its own file name.
 */
#include "MediaProbe.h"
#include "RenderChecks.h"
#include "RenderClips.h"
#include "editor/ColorGrader.h"
#include "editor/LookLUT.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>

namespace {

using MediaProbe::RGB;

using RenderChecks::srgbDecode;
using RenderChecks::srgbEncode;

// The look at a strength applied in linear light to a coded R′G′B′ colour.
RGB expectedGrade(const ColorLook& look, double strength, const RGB& coded)
{
    // The order is decode, transform, blend, encode. Blending has to come before srgbEncode,
    // because the same strength applied to coded values would give another colour: linear 0.5 with
    // a target of 0.8 at strength 0.6 becomes 0.5 + 0.3 × 0.6 = 0.68, and only then is it encoded.
    RGB linear;
    for (int c = 0; c < 3; ++c)
        linear[c] = srgbDecode(coded[c]);
    const RGB target = LookLUT::transform(look, linear);
    // Strengths outside 0…1 count as the nearer end, so 2.0 grades like 1.0 and -1.0 leaves the
    // colour as it was.
    const double blend = std::clamp(strength, 0.0, 1.0);
    RGB result;
    for (int c = 0; c < 3; ++c)
        result[c] = srgbEncode(linear[c] + (target[c] - linear[c]) * blend);
    return result;
}

// Progress values as the grader reports them, with the thread they came from.
struct ProgressLog
{
    // Guards both lists, as the callback is run on the grader's thread while the log belongs to
    // the test's thread.
    QMutex mutex;
    QList<double> values;
    QStringList threads;

    ColorGrader::Progress callback()
    {
        // The lambda keeps a bare pointer to the log, so the log must outlive the grade. Both
        // lists grow under one lock, which keeps entry i of `threads` paired with entry i of
        // `values`.
        return [this](double value) {
            QMutexLocker lock(&mutex);
            values << value;
            threads << QThread::currentThread()->objectName();
        };
    }
};

} // namespace

class tst_ColorGrader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The folder goes away with the test object, and its files with it. Tests with several rows
    // put the row's tag or value in the name so that no row reads another's output.
    QString output(const QString& name) const { return m_dir.filePath(name); }

    // Dereferences the lookup without a check, so the id has to be one from the table.
    static ColorLook look(const char* id) { return *ColorLook::look(QString::fromLatin1(id)); }

    // Takes over the task and hands back its failure as text; the tests read an empty string as
    // success. `kind` may stay null when the sort of error doesn't matter.
    static QString failureOf(QCoro::Task<void> task, RenderError::Kind* kind = nullptr)
    {
        return RenderChecks::failureOf<ColorGrader::GradeError>(std::move(task), kind);
    }

private slots:
    void gradedColoursFollowTheLookInLinearLight_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("bt709");
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::newRow("tagged, vivid") << RenderClips::taggedPatches() << true << "vivid" << 1.0;
        QTest::newRow("tagged, solaris at 0.6") << RenderClips::taggedPatches() << true << "solaris" << 0.6;
        // At strength 0 the blend returns the linear source value, so this row measures only what
        // decoding, conversion and encoding do to the colours.
        QTest::newRow("tagged, strength 0 keeps the source") << RenderClips::taggedPatches() << true << "molten" << 0.0;
        QTest::newRow("untagged 180 lines read as BT.601, deep sea") << RenderClips::untaggedPatches() << false << "deepsea" << 1.0;
        QTest::newRow("full range, rose gold") << RenderClips::fullRangePatches() << true << "rosegold" << 1.0;
    }

    void gradedColoursFollowTheLookInLinearLight()
    {
        QFETCH(QString, source);
        QFETCH(bool, bt709);
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QVERIFY2(!source.isEmpty(), "ffmpeg (package ffmpeg) could not make the clip");
        const QString graded = output(QStringLiteral("graded-%1.mp4").arg(QTest::currentDataTag()));

        QCOMPARE(failureOf(ColorGrader::grade(source, *ColorLook::look(lookId), strength, 1.0, graded)), QString());

        const auto sourceFrame = MediaProbe::firstFrame(source);
        const auto gradedFrame = MediaProbe::firstFrame(graded);
        QVERIFY(sourceFrame && gradedFrame);
        QCOMPARE(gradedFrame->format, int(AV_PIX_FMT_YUV420P10LE));
        // One matrix reads both frames: the output has to keep the source's matrix, or the two
        // readings would differ even where the grade is right.
        const MediaProbe::Matrix matrix = bt709 ? MediaProbe::bt709 : MediaProbe::bt601;
        for (const QPoint& centre : RenderClips::patchCentres()) {
            const RGB expected = expectedGrade(*ColorLook::look(lookId), strength,
                                               MediaProbe::rgbAt(*sourceFrame, centre.x(), centre.y(), matrix));
            const RGB actual = MediaProbe::rgbAt(*gradedFrame, centre.x(), centre.y(), matrix);
            for (int c = 0; c < 3; ++c) {
                // Channels run from 0 to 1, so the allowance is two 8-bit levels, about 0.0078.
                // The message multiplies by 255 to show levels.
                QVERIFY2(std::abs(actual[c] - expected[c]) <= 2.0 / 255,
                         qPrintable(QStringLiteral("patch at %1,%2 channel %3: %4 instead of %5")
                                        .arg(centre.x()).arg(centre.y()).arg(c)
                                        .arg(actual[c] * 255, 0, 'f', 2).arg(expected[c] * 255, 0, 'f', 2)));
            }
        }
    }

    // The export carries no display matrix: a phone's portrait clip comes out turned upright.
    void turnsTheSourceUpright()
    {
        const QString source = RenderChecks::portraitPhoneClip();
        QVERIFY(!source.isEmpty());
        const QString graded = output(QStringLiteral("upright.mp4"));
        // Strength 0 keeps the colours of the source, which leaves the orientation as the only
        // thing under test.
        QCOMPARE(failureOf(ColorGrader::grade(source, look("ash"), 0.0, 1.0, graded)), QString());
        const QString problem = RenderChecks::uprightProblem(graded);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void writesOneMain10Track_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("tagged");
        QTest::newRow("all three tags") << RenderClips::taggedPatches() << true;
        QTest::newRow("no tags") << RenderClips::untaggedPatches() << false;
        // A source with just one of the three tags counts as untagged: the checks below then want
        // all three reported as unknown, not the one tag copied.
        QTest::newRow("matrix only") << RenderClips::fullRangePatches() << false;
        QTest::newRow("audio is left out") << RenderClips::withAudio() << false;
    }

    void writesOneMain10Track()
    {
        QFETCH(QString, source);
        QFETCH(bool, tagged);
        QVERIFY(!source.isEmpty());
        const QString graded = output(QStringLiteral("shape-%1.mp4").arg(QTest::currentDataTag()));
        QCOMPARE(failureOf(ColorGrader::grade(source, look("ash"), 0.5, 1.0, graded)), QString());

        const MediaProbe::StreamInfo info = MediaProbe::videoStream(graded);
        // One stream in all, so a source with sound must come out without its audio track.
        QCOMPARE(info.streamCount, 1);
        QCOMPARE(info.codecName, QStringLiteral("hevc"));
        QCOMPARE(info.profile, int(FF_PROFILE_HEVC_MAIN_10));
        QCOMPARE(info.codecTag, QStringLiteral("hvc1"));
        // Expected in every row, the full-range source included, so its levels have to be
        // converted to limited range.
        QCOMPARE(info.colorRange, QStringLiteral("tv"));
        if (tagged) {
            QCOMPARE(info.colorPrimaries, QStringLiteral("bt709"));
            QCOMPARE(info.colorTransfer, QStringLiteral("bt709"));
            QCOMPARE(info.colorSpace, QStringLiteral("bt709"));
        } else {
            QCOMPARE(info.colorPrimaries, QStringLiteral("unknown"));
            QCOMPARE(info.colorTransfer, QStringLiteral("unknown"));
            QCOMPARE(info.colorSpace, QStringLiteral("unknown"));
        }
    }

    void speedScalesTheDuration_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("1") << 1.0;
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("1.5") << 1.5;
    }

    void speedScalesTheDuration()
    {
        QFETCH(double, speed);
        const QString source = RenderClips::taggedPatches(2);
        QVERIFY(!source.isEmpty());
        const QString graded = output(QStringLiteral("speed-%1.mp4").arg(speed));
        QCOMPARE(failureOf(ColorGrader::grade(source, look("glacier"), 1, speed, graded)), QString());

        // The clip lasts two seconds, so speed 0.5 gives 4 s and speed 1.5 gives about 1.333 s.
        const double expected = 2.0 / speed;
        // One output frame is the allowance. It grows as the speed falls: 1/15 s at speed 0.5,
        // 1/45 s at 1.5.
        const double frame = 1.0 / (30 * speed);
        const double actual = MediaProbe::videoStream(graded).durationSeconds();
        QVERIFY2(std::abs(actual - expected) <= frame + 1e-6, qPrintable(QString::number(actual)));
        AVRational timeBase;
        // Two seconds at 30 frames a second make 60 packets at each speed: frames are retimed,
        // never dropped or repeated.
        QCOMPARE(MediaProbe::videoPackets(graded, &timeBase).size(), 60);
    }

    void progressRisesOnTheGraderThread()
    {
        ProgressLog log;
        QCOMPARE(failureOf(ColorGrader::grade(RenderClips::taggedPatches(), look("ember"), 1, 1, output("progress.mp4"), log.callback())), QString());
        // One value for each of the clip's 30 frames. The log can be read here without its mutex
        // because failureOf has already returned the outcome of the finished grade.
        QCOMPARE(log.values.size(), 30);
        QVERIFY(std::is_sorted(log.values.begin(), log.values.end()));
        QVERIFY(log.values.first() > 0);
        // The last value has to be exactly 1, not merely close, so a listener can take it as the
        // end.
        QCOMPARE(log.values.last(), 1.0);
        QCOMPARE(log.threads.first(), QStringLiteral("com.vxj.zizivezizodov.colorgrader"));
        // Counts the entries equal to the first one; if the count is the whole list, each report
        // came from the same thread.
        QCOMPARE(log.threads.count(log.threads.first()), log.threads.size());
    }

    void noProgressWithoutAFrameRate()
    {
        const QString source = RenderClips::oneFrameTransportStream();
        QVERIFY(!source.isEmpty());
        ProgressLog log;
        const QString graded = output("one-frame.mp4");
        QCOMPARE(failureOf(ColorGrader::grade(source, look("dusk"), 1, 1, graded, log.callback())), QString());
        // Without a frame rate no progress is reported at all, yet the grade still succeeds and
        // writes its single frame.
        QVERIFY(log.values.isEmpty());
        AVRational timeBase;
        QCOMPARE(MediaProbe::videoPackets(graded, &timeBase).size(), 1);
    }

};

QTEST_GUILESS_MAIN(tst_ColorGrader)
#include "tst_ColorGrader.moc"
