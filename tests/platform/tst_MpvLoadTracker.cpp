// Which end of an mpv file load fails the player: a load whose render context went before mpv could
// open its video output, or that a later load replaced, is loaded again rather than failed.
#include "platform/media/MpvLoadTracker.h"

#include <QTest>
#include <mpv/client.h>

namespace {

// One step before the end: a load sent for a render context, or mpv's answer with its entry.
struct Step
{
    enum Kind { sent, answered } kind;
    qint64 value;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_MpvLoadTracker : public QObject
{
    Q_OBJECT

private slots:
    void judgesTheEndOfALoad_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<qint64>("endedEntry");
        QTest::addColumn<int>("error");
        QTest::addColumn<quint64>("liveContext");
        QTest::addColumn<bool>("failure");

        const QList<Step> one{{Step::sent, 1}, {Step::answered, 1}};
        const QList<Step> two{{Step::sent, 1}, {Step::answered, 1}, {Step::sent, 2}, {Step::answered, 2}};
        QTest::newRow("not a video file") << one << qint64(1) << int(MPV_ERROR_UNKNOWN_FORMAT) << quint64(1) << true;
        QTest::newRow("no video in the file, its context there") << one << qint64(1) << int(MPV_ERROR_NOTHING_TO_PLAY) << quint64(1) << true;
        QTest::newRow("its context gone before the output opened") << one << qint64(1) << int(MPV_ERROR_NOTHING_TO_PLAY) << quint64(0) << false;
        QTest::newRow("a newer context made meanwhile") << one << qint64(1) << int(MPV_ERROR_NOTHING_TO_PLAY) << quint64(2) << false;
        QTest::newRow("video dropped with its context") << one << qint64(1) << int(MPV_ERROR_VO_INIT_FAILED) << quint64(0) << false;
        QTest::newRow("replaced, the next load unanswered")
            << QList<Step>{{Step::sent, 1}, {Step::answered, 1}, {Step::sent, 2}} << qint64(1)
            << int(MPV_ERROR_NOTHING_TO_PLAY) << quint64(2) << false;
        QTest::newRow("replaced, the next load answered") << two << qint64(1) << int(MPV_ERROR_LOADING_FAILED) << quint64(2) << false;
        QTest::newRow("the next load's own end") << two << qint64(2) << int(MPV_ERROR_NOTHING_TO_PLAY) << quint64(2) << true;
        QTest::newRow("a refused load leaves the one before")
            << QList<Step>{{Step::sent, 1}, {Step::answered, 1}, {Step::sent, 1}, {Step::answered, 0}} << qint64(1)
            << int(MPV_ERROR_LOADING_FAILED) << quint64(1) << true;
    }

    void judgesTheEndOfALoad()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(qint64, endedEntry);
        QFETCH(int, error);
        QFETCH(quint64, liveContext);
        QFETCH(bool, failure);

        MpvLoadTracker loads;
        for (const Step& step : steps) {
            if (step.kind == Step::sent)
                loads.loadSent(quint64(step.value));
            else
                loads.loadAnswered(step.value);
        }
        QCOMPARE(loads.endIsFailure(endedEntry, error, liveContext), failure);
    }
};

QTEST_GUILESS_MAIN(tst_MpvLoadTracker)
#include "tst_MpvLoadTracker.moc"
