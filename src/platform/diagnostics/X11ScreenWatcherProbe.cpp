/*
 * Answers both screen-watcher questions with a fixed no and builds a three-part version string for
 * the system. systemVersion() hands the text of the first os-release path that opens, together
 * with the kernel release, to the static versionFrom(), which parses without touching the file
 * system.
 */
#include "platform/diagnostics/X11ScreenWatcherProbe.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

ScreenWatcherProbe& ScreenWatcherProbe::system()
{
    static X11ScreenWatcherProbe probe;
    return probe;
}

QStringList X11ScreenWatcherProbe::defaultOsReleasePaths()
{
    return { QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release") };
}

// A null release, the default argument, asks the system; an empty but non-null one is kept and
// yields no kernel numbers.
X11ScreenWatcherProbe::X11ScreenWatcherProbe(QStringList osReleasePaths, QString kernelRelease)
    : m_osReleasePaths(std::move(osReleasePaths))
    , m_kernelRelease(kernelRelease.isNull() ? QSysInfo::kernelVersion() : std::move(kernelRelease))
{
}

bool X11ScreenWatcherProbe::open()
{
    return false;
}

bool X11ScreenWatcherProbe::isWatcherPresent()
{
    return false;
}

QString X11ScreenWatcherProbe::systemVersion() const
{
    for (const QString& path : m_osReleasePaths) {
        QFile file(path);
        // The first file that opens ends the search even if it has no VERSION_ID: the kernel
        // release is then used, not the next path.
        if (file.open(QIODevice::ReadOnly))
            return versionFrom(QString::fromUtf8(file.readAll()), m_kernelRelease);
    }
    return versionFrom(QString(), m_kernelRelease);
}

QString X11ScreenWatcherProbe::versionFrom(const QString& osReleaseText, const QString& kernelRelease)
{
    // VERSION_ID=12, VERSION_ID="22.04" or VERSION_ID='3.19.1': leading decimal numbers only.
    static const QRegularExpression versionId(QStringLiteral(R"(^VERSION_ID=["']?([0-9]+(?:\.[0-9]+){0,2}))"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression kernel(QStringLiteral(R"(^([0-9]+)(?:\.([0-9]+))?(?:\.([0-9]+))?)"));
    QStringList numbers;
    if (const QRegularExpressionMatch match = versionId.match(osReleaseText); match.hasMatch()) {
        numbers = match.captured(1).split(QLatin1Char('.'));
    } else if (const QRegularExpressionMatch match = kernel.match(kernelRelease); match.hasMatch()) {
        for (int group = 1; group <= 3 && match.hasCaptured(group); ++group)
            numbers.append(match.captured(group));
    }
    QStringList padded;
    // The round trip through a number drops leading zeros, so "22.04" gives "22.4.0".
    for (int index = 0; index < 3; ++index)
        padded.append(index < numbers.size() ? QString::number(numbers[index].toULongLong()) : QStringLiteral("0"));
    return padded.join(QLatin1Char('.'));
}
