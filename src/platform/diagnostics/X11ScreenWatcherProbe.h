#pragma once

#include "platform/diagnostics/ScreenWatcherProbe.h"

#include <QStringList>

// The screen-watcher probe of an X11 desktop. Nothing there tells that the screen is captured:
// any client may read the root window without a trace, and a portal screencast cannot be queried
// by anybody else. So open() always answers that no query is available.
class X11ScreenWatcherProbe final : public ScreenWatcherProbe
{
public:
    // The os-release files read for the version, first found wins, and the kernel release used
    // when none names a version.
    static QStringList defaultOsReleasePaths();

    explicit X11ScreenWatcherProbe(QStringList osReleasePaths = defaultOsReleasePaths(),
                                   QString kernelRelease = QString());

    bool open() override;
    bool isWatcherPresent() override;
    QString systemVersion() const override;

    // "major.minor.patch" from the os-release text's VERSION_ID, padded with zeros ("12" gives
    // "12.0.0"); else the first three numbers of the kernel release ("6.1.0-18-amd64" gives
    // "6.1.0"); else "0.0.0".
    static QString versionFrom(const QString& osReleaseText, const QString& kernelRelease);

private:
    QStringList m_osReleasePaths;
    QString m_kernelRelease;
};
