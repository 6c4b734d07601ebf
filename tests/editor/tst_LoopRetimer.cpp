/*
 * Tests the retimer by comparing each packet of its output with the matching packet of the source:
 * the bytes must be identical and the times scaled exactly. Times are checked in integer
 * arithmetic across the two streams' time bases, so no rounding tolerance is needed. Further tests
 * cover orientation, dropped audio, and how progress is reported. All of them write into one
 * temporary directory, so each output needs a file name of its own.
 */
#include "MediaProbe.h"
#include "RenderChecks.h"
#include "RenderClips.h"
#include "editor/LoopRetimer.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// a × ta == b × tb × 1000 / den, exactly.
bool sameTime(qint64 output, AVRational outputBase, qint64 source, AVRational sourceBase, int den)
{
    // Cross-multiplied so that nothing is divided or rounded; 128 bits leave room for the
    // products. At speed 1.5 (den 1500), source time 3 in 1/30 s becomes 3 in 1/45 s: 3 × 1 × 30 ×
    // 1500 and 3 × 1 × 1000 × 45 are both 135000.
    const __int128 left = __int128(output) * outputBase.num * sourceBase.den * den;
    const __int128 right = __int128(source) * sourceBase.num * 1000 * outputBase.den;
    return left == right;
}

} // namespace

class tst_LoopRetimer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString output(const QString& name) const { return m_dir.filePath(name); }

    // Gives the failure's text, empty when the task succeeds; the kind is passed back through the
    // pointer if one is given.
    static QString failureOf(QCoro::Task<void> task, RenderError::Kind* kind = nullptr)
    {
        return RenderChecks::failureOf<LoopRetimer::RetimeError>(std::move(task), kind);
    }

private slots:
    void copiesPacketsWithScaledTimes_data()
    {
        QTest::addColumn<double>("speed");
        // The speed in thousandths, as an integer: 1.5 is 1500, so times shrink by 1000 / 1500. It
        // must match the speed in its row.
        QTest::addColumn<int>("den");
        QTest::newRow("1") << 1.0 << 1000;
        QTest::newRow("0.5") << 0.5 << 500;
        QTest::newRow("1.5") << 1.5 << 1500;
        QTest::newRow("2") << 2.0 << 2000;
        QTest::newRow("0.001: thousandfold slower") << 0.001 << 1;
    }

    void copiesPacketsWithScaledTimes()
    {
        QFETCH(double, speed);
        QFETCH(int, den);
        const QString source = RenderClips::taggedPatches(2);
        QVERIFY2(!source.isEmpty(), "ffmpeg (package ffmpeg) could not make the clip");
        const QString retimed = output(QStringLiteral("retimed-%1.mp4").arg(QTest::currentDataTag()));

        QCOMPARE(failureOf(LoopRetimer::retime(source, speed, retimed)), QString());

        AVRational sourceBase;
        AVRational outputBase;
        const QList<MediaProbe::Packet> in = MediaProbe::videoPackets(source, &sourceBase);
        const QList<MediaProbe::Packet> out = MediaProbe::videoPackets(retimed, &outputBase);
        // Equal sizes keep out[i] in range below; the fixed count of 60 keeps two empty lists from
        // passing.
        QCOMPARE(out.size(), in.size());
        QCOMPARE(in.size(), 60);
        for (int i = 0; i < in.size(); ++i) {
            QVERIFY2(out[i].data == in[i].data, qPrintable(QStringLiteral("packet %1").arg(i)));
            QVERIFY2(sameTime(out[i].pts, outputBase, in[i].pts, sourceBase, den), qPrintable(QStringLiteral("pts of %1").arg(i)));
            QVERIFY2(sameTime(out[i].dts, outputBase, in[i].dts, sourceBase, den), qPrintable(QStringLiteral("dts of %1").arg(i)));
            QVERIFY2(sameTime(out[i].duration, outputBase, in[i].duration, sourceBase, den), qPrintable(QStringLiteral("duration of %1").arg(i)));
        }
        const MediaProbe::StreamInfo sourceInfo = MediaProbe::videoStream(source);
        const MediaProbe::StreamInfo info = MediaProbe::videoStream(retimed);
        // The duration stored for the stream has to scale too, not only the packet times.
        QVERIFY(sameTime(info.duration, info.timeBase, sourceInfo.duration, sourceInfo.timeBase, den));
        QCOMPARE(info.streamCount, 1);
        QCOMPARE(info.codecName, QStringLiteral("h264"));
    }

    // The copied packets keep the source's display matrix: a phone's portrait clip stays upright.
    void keepsTheSourceUpright()
    {
        const QString source = RenderChecks::portraitPhoneClip();
        QVERIFY(!source.isEmpty());
        const QString retimed = output(QStringLiteral("upright.mp4"));
        QCOMPARE(failureOf(LoopRetimer::retime(source, 0.5, retimed)), QString());
        const QString problem = RenderChecks::uprightProblem(retimed);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void audioIsLeftOut()
    {
        const QString retimed = output("no-audio.mp4");
        // The source has a sound track, so a single stream in the result shows that it was
        // dropped.
        QCOMPARE(failureOf(LoopRetimer::retime(RenderClips::withAudio(), 1.25, retimed)), QString());
        QCOMPARE(MediaProbe::videoStream(retimed).streamCount, 1);
    }

    void progressRisesOnTheRetimerThread()
    {
        QMutex mutex;
        QList<double> values;
        QStringList threads;
        // Called on the retimer's thread, hence the lock. The lists are read without it below,
        // once the task has ended.
        const auto record = [&](double value) {
            QMutexLocker lock(&mutex);
            values << value;
            threads << QThread::currentThread()->objectName();
        };
        QCOMPARE(failureOf(LoopRetimer::retime(RenderClips::taggedPatches(), 1, output("progress.mp4"), record)), QString());
        // Also guards last() and first(), which need a list that isn't empty.
        QCOMPARE(values.size(), 30);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(values.last(), 1.0);
        QCOMPARE(threads.first(), QStringLiteral("com.vxj.zizivezizodov.retimer"));
        // Every report must carry the same thread name as the first.
        QCOMPARE(threads.count(threads.first()), threads.size());
    }

    void noProgressWithoutAFrameRate()
    {
        bool called = false;
        const QString retimed = output("one-frame.mp4");
        QCOMPARE(failureOf(LoopRetimer::retime(RenderClips::oneFrameTransportStream(), 0.5, retimed, [&](double) { called = true; })),
                 QString());
        // No progress is reported, yet the single packet must still be copied.
        QVERIFY(!called);
        AVRational timeBase;
        QCOMPARE(MediaProbe::videoPackets(retimed, &timeBase).size(), 1);
    }

};

QTEST_GUILESS_MAIN(tst_LoopRetimer)
#include "tst_LoopRetimer.moc"
