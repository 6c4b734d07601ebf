/*
 * Samples CPU time, memory and GPU load by reading small kernel text files and picking out numbers
 * by position. A missing file or a number that does not parse gives an empty result instead of a
 * zero, and readProcessUsage() needs both of its readings to succeed. No sample is kept between
 * calls: CPU time is a running total, so a caller that wants a rate must compare two samples.
 */
#include "platform/diagnostics/ProcessStatsSampler.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// Empty only when the file cannot be opened; a failed or empty read gives an empty array, which
// the callers' parsing rejects.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // procfs files report size 0: read up to a bound instead of by size.
    return file.read(4096);
}

// "card0", "card12", but not "card0-HDMI-A-1" (a connector, not a device).
bool isCardName(const QString& name)
{
    if (!name.startsWith(QLatin1String("card")) || name.size() == 4)
        return false;
    for (qsizetype i = 4; i < name.size(); ++i) {
        if (!name.at(i).isDigit())
            return false;
    }
    return true;
}

} // namespace

ProcessStatsSampler::ProcessStatsSampler(QString procSelfDir, QString drmClassDir)
    : m_procSelfDir(std::move(procSelfDir))
    , m_drmClassDir(std::move(drmClassDir))
{
}

std::optional<ProcessStatsSampler::ProcessUsage> ProcessStatsSampler::readProcessUsage() const
{
    const auto cpu = readCpuSeconds();
    const auto memory = readMemoryBytes();
    if (!cpu || !memory)
        return std::nullopt;
    return ProcessUsage { *cpu, *memory };
}

std::optional<double> ProcessStatsSampler::readCpuSeconds() const
{
    const auto text = readSmallFile(m_procSelfDir + QStringLiteral("/stat"));
    if (!text)
        return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses: fields start after the
    // last ")". There, field 3 (state) is the first; utime and stime are fields 14 and 15.
    const qsizetype close = text->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text->mid(close + 1).simplified().split(' ');
    // With the state field at index 0, fields 14 and 15 land at 11 and 12, so at least 13 fields
    // are needed.
    constexpr int utimeIndex = 14 - 3, stimeIndex = 15 - 3;
    if (fields.size() <= stimeIndex)
        return std::nullopt;
    bool userOk = false, systemOk = false;
    const qulonglong ticks = fields.at(utimeIndex).toULongLong(&userOk) + fields.at(stimeIndex).toULongLong(&systemOk);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!userOk || !systemOk || ticksPerSecond <= 0)
        return std::nullopt;
    // 250 user and 50 system ticks at 100 ticks per second give 3.0 seconds.
    return double(ticks) / double(ticksPerSecond);
}

std::optional<double> ProcessStatsSampler::readMemoryBytes() const
{
    const auto text = readSmallFile(m_procSelfDir + QStringLiteral("/statm"));
    if (!text)
        return std::nullopt;
    // size resident shared text lib data dt, in pages.
    const QList<QByteArray> fields = text->simplified().split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    bool residentOk = false, sharedOk = false;
    const qlonglong resident = fields.at(1).toLongLong(&residentOk);
    const qlonglong shared = fields.at(2).toLongLong(&sharedOk);
    if (!residentOk || !sharedOk)
        return std::nullopt;
    // 5000 resident and 2000 shared pages of 4096 bytes give 12288000 bytes. The clamp keeps the
    // result from going negative when shared exceeds resident.
    return double(std::max<qlonglong>(resident - shared, 0)) * double(sysconf(_SC_PAGESIZE));
}

std::optional<double> ProcessStatsSampler::readGpuBusyPercent() const
{
    QStringList cards = QDir(m_drmClassDir).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    cards.removeIf([](const QString& name) { return !isCardName(name); });
    // Compares the numbers, since by text card10 would come before card2 and change which card is
    // asked first.
    std::sort(cards.begin(), cards.end(), [](const QString& a, const QString& b) {
        return a.mid(4).toInt() < b.mid(4).toInt();
    });
    for (const QString& card : cards) {
        const auto text = readSmallFile(m_drmClassDir + QLatin1Char('/') + card + QStringLiteral("/device/gpu_busy_percent"));
        if (!text)
            continue;
        bool ok = false;
        const int percent = text->trimmed().toInt(&ok);
        // Text that is no whole number moves on to the next card; 0 is a valid reading and ends
        // the search.
        if (ok)
            return double(percent);
    }
    return std::nullopt;
}
