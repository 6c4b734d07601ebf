/*
 * Tests the performance figures from the raw readings to the text on screen. A sampler parses
 * process and GPU files, a monitor reads it once on start and then on a timer and turns
 * differences between samples into a CPU percentage, and a readout formats the figures as columns.
 * Most monitor tests replace the readings and the clock with a script, so the arithmetic is exact
 * even though the timer runs in real time. One test measures the running process and compares it
 * with getrusage.
 */
#include "platform/diagnostics/ProcessStatsSampler.h"
#include "support/TestFiles.h"
#include "telemetry/PerformanceMonitor.h"
#include "telemetry/PerformanceReadout.h"

#include <QDir>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <atomic>
#include <clocale>
#include <thread>
#include <vector>

namespace {

// Scripted readings: each sample takes the next usage and GPU value; an empty usage is a failed read.
struct ScriptedReadings
{
    // When the script runs out, the last entry is repeated, so extra ticks see an unchanged
    // process. A list with no entries makes each read fail.
    QList<std::optional<ProcessStatsSampler::ProcessUsage>> usages;
    // Past the end there is no reading at all, unlike the usages, which repeat their last entry.
    QList<std::optional<double>> gpus;
    // Clock in seconds that moves only when a test moves it. The CPU figure divides by this
    // clock's difference, so a late timer tick doesn't change the result.
    double now = 100;
    int processReads = 0;
    int gpuReads = 0;

    // The callbacks point back to this object, so it must stay in place and outlive the monitor.
    PerformanceMonitor::Dependencies dependencies()
    {
        return {
            [this] { return usages.value(processReads++, usages.isEmpty() ? std::nullopt : usages.last()); },
            [this] { return gpus.value(gpuReads++, std::nullopt); },
            [this] { return now; },
        };
    }
};

// User plus system time of the whole process, summed over its threads, so it can grow by more than
// one second per second.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int openDescriptorCount()
{
    // QDir::System is needed because descriptors for sockets and pipes are links without a regular
    // file behind them, which a plain file listing would leave out.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

class tst_PerformanceMonitor : public QObject
{
    Q_OBJECT

private slots:
    void samplerReadsFixtureTrees()
    {
        QTemporaryDir root;
        QDir dir(root.path());
        dir.mkpath(QStringLiteral("self"));
        dir.mkpath(QStringLiteral("drm/card0/device"));
        dir.mkpath(QStringLiteral("drm/card1/device"));
        // A connector's directory also starts with "card". Its value of 99 must not be taken for a
        // graphics card's reading.
        dir.mkpath(QStringLiteral("drm/card1-HDMI-A-1/device"));
        // The fixture is written in the machine's own tick rate, so the result is the same
        // everywhere: at 100 ticks a second, 300 user and 100 system ticks make 400 / 100 = 4
        // seconds.
        const long ticks = sysconf(_SC_CLK_TCK);
        // A command name with a space and a parenthesis must not shift the fields.
        TestFiles::write(QDir(dir.filePath("self")), QStringLiteral("stat"),
            QStringLiteral("42 (odd) name) S 1 42 42 0 -1 4194560 100 0 0 0 %1 %2 0 0 20 0 3 0 5 0 0\n")
                .arg(3 * ticks).arg(ticks).toUtf8());
        TestFiles::write(QDir(dir.filePath("self")), QStringLiteral("statm"), "50000 3000 1000 10 0 2000 0\n");
        // Not a number, so the search must go on past card0 to the 37 of card1.
        TestFiles::write(QDir(dir.filePath("drm/card0/device")), QStringLiteral("gpu_busy_percent"), "busy\n");
        TestFiles::write(QDir(dir.filePath("drm/card1-HDMI-A-1/device")), QStringLiteral("gpu_busy_percent"), "99\n");
        TestFiles::write(QDir(dir.filePath("drm/card1/device")), QStringLiteral("gpu_busy_percent"), "37\n");

        const ProcessStatsSampler sampler(dir.filePath("self"), dir.filePath("drm"));
        const auto usage = sampler.readProcessUsage();
        QVERIFY(usage);
        QCOMPARE(usage->cpuSeconds, 4.0);
        // Neither the first field (50000) nor the second (3000) is the expected count. With pages
        // of 4096 bytes, 2000 pages are 8,192,000 bytes.
        QCOMPARE(usage->memoryBytes, 2000.0 * sysconf(_SC_PAGESIZE));
        QCOMPARE(sampler.readGpuBusyPercent(), std::optional<double>(37));

        QFile::remove(dir.filePath("self/statm"));
        // The stat file is still there, but a reading with one half missing counts as failed as a
        // whole.
        QVERIFY(!sampler.readProcessUsage());
        QVERIFY(!ProcessStatsSampler(dir.filePath("self"), dir.filePath("none")).readGpuBusyPercent());
    }

    void startsOnceAndSamplesEachSecond()
    {
        ScriptedReadings readings;
        readings.usages = { ProcessStatsSampler::ProcessUsage { 10, 1048576.0 * 50 } };
        PerformanceMonitor monitor(readings.dependencies());
        QSignalSpy cpuChanges(&monitor, &PerformanceMonitor::cpuPercentChanged);

        monitor.start();
        monitor.start();
        // The first sample is taken inside start(), before the event loop runs; the second start()
        // adds neither a read nor a timer.
        QCOMPARE(readings.processReads, 1);
        QCOMPARE(monitor.findChildren<QTimer*>().size(), 1);
        QCOMPARE(monitor.memoryMB(), 50.0);
        QCOMPARE(cpuChanges.size(), 0); // no previous sample to compare with

        // In place before the timer can fire, since no event loop runs between here and the wait:
        // 0.5 CPU seconds over 1 second make 50 %.
        readings.usages.append(ProcessStatsSampler::ProcessUsage { 10.5, 1048576.0 * 50 });
        readings.now += 1;
        QTRY_COMPARE_WITH_TIMEOUT(cpuChanges.size(), 1, 10000);
        QCOMPARE(monitor.cpuPercent(), 50.0);

        monitor.stop();
        QVERIFY(monitor.findChildren<QTimer*>().isEmpty());
        QCOMPARE(monitor.cpuPercent(), 50.0); // figures keep their last values
        // Well past the next tick: nothing more is read.
        const int reads = readings.processReads;
        QTest::qWait(2 * PerformanceMonitor::sampleIntervalMs);
        QCOMPARE(readings.processReads, reads);
        // Both counters agree because each sample reads the process and the GPU once.
        QCOMPARE(readings.gpuReads, reads);

        // A new start forgets the previous sample: its first one keeps the figure from before.
        readings.usages.append(ProcessStatsSampler::ProcessUsage { 20, 1048576.0 * 50 });
        // If the old sample still counted, the figure would become (20 - 10.5) / 5 = 190 %.
        readings.now += 5;
        monitor.start();
        monitor.stop();
        QCOMPARE(monitor.cpuPercent(), 50.0);
        QCOMPARE(cpuChanges.size(), 1);
    }

    void computesFiguresFromConsecutiveSamples_data()
    {
        QTest::addColumn<double>("secondCpuSeconds");
        QTest::addColumn<double>("wallSeconds");
        QTest::addColumn<bool>("secondReadFails");
        QTest::addColumn<double>("expectedCpu");
        QTest::addColumn<double>("expectedMemory");

        // The sample before had 10 CPU seconds, so this is (11 - 10) / 1 = 100 %. The next row
        // gives 200 %: the figure is not divided by the number of cores.
        QTest::newRow("one busy core") << 11.0 << 1.0 << false << 100.0 << 64.0;
        QTest::newRow("two cores' worth") << 12.0 << 1.0 << false << 200.0 << 64.0;
        // A negative difference is shown as 0, not as -100 %.
        QTest::newRow("time went backwards") << 9.0 << 1.0 << false << 0.0 << 64.0;
        // Without elapsed time there is nothing to divide by, so the CPU figure keeps its 25 %
        // while memory still moves to 64 MB.
        QTest::newRow("no wall time passed") << 11.0 << 0.0 << false << 25.0 << 64.0;
        QTest::newRow("failed read keeps both") << 11.0 << 1.0 << true << 25.0 << 32.0;
    }
    void computesFiguresFromConsecutiveSamples()
    {
        QFETCH(double, secondCpuSeconds);
        QFETCH(double, wallSeconds);
        QFETCH(bool, secondReadFails);
        QFETCH(double, expectedCpu);
        QFETCH(double, expectedMemory);

        ScriptedReadings readings;
        // A first pair of samples sets the figures to 25 % and 32 MB.
        readings.usages = { ProcessStatsSampler::ProcessUsage { 9.75, 1048576.0 * 32 },
                            ProcessStatsSampler::ProcessUsage { 10, 1048576.0 * 32 } };
        // Three different values in a row, so that each of the three samples must signal a change.
        readings.gpus = { 5.0, 6.0, std::nullopt };
        PerformanceMonitor monitor(readings.dependencies());
        QSignalSpy gpuChanges(&monitor, &PerformanceMonitor::gpuPercentChanged);
        monitor.start();
        readings.now += 1;
        QTRY_COMPARE_WITH_TIMEOUT(readings.processReads, 2, 10000);
        QCOMPARE(monitor.cpuPercent(), 25.0);
        QCOMPARE(monitor.gpuPercent(), std::optional<double>(6));

        std::optional<ProcessStatsSampler::ProcessUsage> next;
        if (!secondReadFails)
            next = ProcessStatsSampler::ProcessUsage { secondCpuSeconds, 1048576.0 * 64 };
        // An empty entry is appended too: without it the script would repeat the previous usage
        // and the read would succeed.
        readings.usages.append(next);
        readings.now += wallSeconds;
        QTRY_COMPARE_WITH_TIMEOUT(readings.processReads, 3, 10000);
        monitor.stop();
        QCOMPARE(monitor.cpuPercent(), expectedCpu);
        QCOMPARE(monitor.memoryMB(), expectedMemory);
        QCOMPARE(monitor.gpuPercent(), std::nullopt); // refreshed on every sample, failed read or not
        QCOMPARE(gpuChanges.size(), 3);
    }

    void measuresThisProcess()
    {
        PerformanceMonitor monitor;
        const int descriptorsBefore = openDescriptorCount();
        std::atomic<bool> spinning = true;
        std::vector<std::thread> threads;
        // Two spinning threads push the load towards 200 % where two cores are free, which would
        // expose a figure capped at 100 %.
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&spinning] { while (spinning.load(std::memory_order_relaxed)) { } });

        QSignalSpy cpuChanges(&monitor, &PerformanceMonitor::cpuPercentChanged);
        monitor.start();
        // Taken right after the sample inside start(), so that the reference covers nearly the
        // same stretch of time as the monitor's first interval.
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QVERIFY(cpuChanges.wait(10000));
        const double expected = (processCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
        spinning = false;
        for (auto& thread : threads)
            thread.join();
        QVERIFY2(qAbs(monitor.cpuPercent() - expected) <= 10,
                 qPrintable(QStringLiteral("monitor %1 %, getrusage %2 %").arg(monitor.cpuPercent()).arg(expected)));

        // 200 MiB more, touched so that it is resident.
        monitor.stop();
        // Stopping and starting again forces a fresh sample at once, without waiting for a tick.
        monitor.start();
        const double memoryBefore = monitor.memoryMB();
        // 200 x 1048576 bytes, which is 200 in the monitor's unit.
        std::vector<char> block(200u << 20);
        for (size_t i = 0; i < block.size(); i += 4096)
            block[i] = char(i);
        monitor.stop();
        monitor.start();
        QVERIFY2(qAbs(monitor.memoryMB() - memoryBefore - 200) <= 10,
                 qPrintable(QStringLiteral("%1 MB, then %2 MB").arg(memoryBefore).arg(monitor.memoryMB())));
        monitor.stop();
        // Reading the process files over and over must not leave descriptors open.
        QCOMPARE(openDescriptorCount(), descriptorsBefore);
    }

    void readoutTexts_data()
    {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<QVariant>("gpu");
        QTest::addColumn<double>("memory");
        QTest::addColumn<int>("cores");
        QTest::addColumn<QStringList>("expected"); // label|value|subline per column

        // 100 / 8 cores = 12.5 % and 1536 / 1024 = 1.50 GB. Without a GPU reading its column is
        // left out instead of showing a zero.
        QTest::newRow("8 cores, no GPU") << 100.0 << QVariant() << 1536.0 << 8
                                         << QStringList { "CPU|100%|12.5% of computer", "MEMORY|1.50 GB|TAVRO Usage" };
        // 250.4 / 2 = 125.2 %. The large figures are rounded to whole numbers, and 100 / 1024 =
        // 0.098 becomes 0.10 GB.
        QTest::newRow("with GPU") << 250.4 << QVariant(37.6) << 100.0 << 2
                                  << QStringList { "CPU|250%|125.2% of computer", "GPU|38%|system-wide", "MEMORY|0.10 GB|TAVRO Usage" };
    }
    void readoutTexts()
    {
        QFETCH(double, cpu);
        QFETCH(QVariant, gpu);
        QFETCH(double, memory);
        QFETCH(int, cores);
        QFETCH(QStringList, expected);

        // A German locale must not turn the full stops into commas.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Where this locale is not installed, the call changes nothing and the QLocale default
        // above is what remains of the check.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const auto gpuPercent = gpu.isValid() ? std::optional<double>(gpu.toDouble()) : std::nullopt;
        QStringList actual;
        for (const auto& column : PerformanceReadout::columns(cpu, gpuPercent, memory, cores))
            actual << column.label + '|' + column.value + '|' + column.subline;
        // Restored before comparing, because a failing QCOMPARE returns at once and would leave
        // the German locale to later tests.
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
        QCOMPARE(actual, expected);
        QCOMPARE(PerformanceReadout::title(), QStringLiteral("TAVRO PERFORMANCE"));
    }
};

QTEST_GUILESS_MAIN(tst_PerformanceMonitor)
#include "tst_PerformanceMonitor.moc"
