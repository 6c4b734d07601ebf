// Performance monitor benchmark helper (driven by perf_monitor.py):
//   bench_perf_monitor <seconds>
// One process, three phases of <seconds> each (after a second to settle) on an idle Qt event loop: nothing else (the
// baseline), the monitor started over the real sampler, then the same monitor stopped. Prints
// the CPU seconds (getrusage of the whole process) of each phase and the samples taken in each:
//   idle <s> started <s> stopped <s> samples-started <n> samples-stopped <n> descriptors <before> <after>
#include "telemetry/PerformanceMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

namespace {

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int phaseMs = int((argc > 1 ? QByteArray(argv[1]).toDouble() : 60.0) * 1000);
    PerformanceMonitor monitor;
    int samples = 0;
    QObject::connect(&monitor, &PerformanceMonitor::gpuPercentChanged, [&samples] { ++samples; });

    double idle = 0, started = 0, stopped = 0;
    int samplesStarted = 0;
    int descriptorsBefore = 0;
    double mark = 0;
    const auto phase = [&mark] {
        const double now = processCpuSeconds();
        const double spent = now - mark;
        mark = now;
        return spent;
    };

    // A second to settle first: start-up work belongs to no phase.
    QTimer::singleShot(1000, [&] {
        mark = processCpuSeconds();
        QTimer::singleShot(phaseMs, [&] {
            idle = phase();
            descriptorsBefore = openDescriptors();
            monitor.start();
            QTimer::singleShot(phaseMs, [&] {
                monitor.stop();
                started = phase();
                samplesStarted = samples;
                QTimer::singleShot(phaseMs, [&] {
                    stopped = phase();
                    QTextStream(stdout) << "idle " << idle << " started " << started << " stopped " << stopped
                                        << " samples-started " << samplesStarted << " samples-stopped "
                                        << samples - samplesStarted << " descriptors " << descriptorsBefore << ' '
                                        << openDescriptors() << Qt::endl;
                    app.quit();
                });
            });
        });
    });
    return app.exec();
}
