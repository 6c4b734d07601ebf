// Memory and open descriptors across many plays through the playback coordinator: the real
// delegate, engine, cache and catalog on two fake displays with fake players (offscreen), two
// cached loops set on every display in turn. Prints the resident set and the open descriptors
// after the first plays and at the end, and their ratios.
//   bench_coordinator_plays [plays] [baseline-after]
#include "playback/PlaybackCoordinator.h"
#include "support/PlayPathsRig.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

const QMap<QString, QString> tiers{{"1080", "https://example.com/1080.mp4"}, {"1440", "https://example.com/1440.mp4"}};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int plays = args.size() > 1 ? args[1].toInt() : 500;
    const int baselineAfter = args.size() > 2 ? args[2].toInt() : 20;
    QTextStream out(stdout);

    PlayPathsRig rig(QList<CatalogStub::Entry>{{"aurora", "Aurora Drift", false, tiers}, {"dunes", "Dune Sea", false, tiers}},
                     EngineFixture::twoDisplays());
    rig.cacheLoop(QStringLiteral("aurora"), QStringLiteral("1440"));
    rig.cacheLoop(QStringLiteral("dunes"), QStringLiteral("1440"));
    PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(),
                                     [&rig] { return rig.delegate.get(); }});
    const Loop loops[2] = {*rig.catalog.catalog->loop(QStringLiteral("aurora")), *rig.catalog.catalog->loop(QStringLiteral("dunes"))};

    qint64 baseRss = 0;
    qint64 baseFds = 0;
    for (int play = 1; play <= plays; ++play) {
        const Loop& loop = loops[play % 2];
        coordinator.setOnAll(loop, AppDelegate::PlaySource::hero);
        while (!coordinator.workingLoopIds().isEmpty() || rig.loopOn(1) != loop.id)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the rig itself records would grow with every play; the application keeps none of it.
        rig.recordedPlays.clear();
        rig.engine.made.clear();
        if (play == baselineAfter) {
            baseRss = residentKiB();
            baseFds = openDescriptors();
            out << "after " << play << " plays: rss " << baseRss << " KiB, fds " << baseFds << Qt::endl;
        } else if (play % 100 == 0) {
            out << "after " << play << " plays: rss " << residentKiB() << " KiB, fds " << openDescriptors() << Qt::endl;
        }
    }
    const qint64 rss = residentKiB();
    const qint64 fds = openDescriptors();
    const double rssRatio = baseRss > 0 ? double(rss) / baseRss : 0;
    const double fdRatio = baseFds > 0 ? double(fds) / baseFds : 0;
    out << "end (" << plays << " plays): rss " << rss << " KiB, fds " << fds << Qt::endl;
    out << "ratio to play " << baselineAfter << ": rss " << QString::number(rssRatio, 'f', 3) << ", fds "
        << QString::number(fdRatio, 'f', 3) << Qt::endl;
    return rssRatio <= 1.1 && fdRatio <= 1.1 ? 0 : 1;
}
