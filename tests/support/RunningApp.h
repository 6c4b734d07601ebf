#pragma once

#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>

// The `tavro` program as end-to-end tests see it from outside: its windows by type and whether
// its wallpaper renders the red-then-blue clip that the seeding tool stored for every display.
namespace RunningApp {

enum class Seen { red, blue, other };

// AppPaths in the test then name the settings file and folders of the `tavro` it starts.
inline void sharePathsWithApp()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("vxj.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavro"));
}

// Red and blue are the two halves of the clip; under the sign-in card's backdrop they are darker.
inline Seen classify(const QColor& color)
{
    if (color.red() > 40 && color.red() > 3 * color.blue() && color.green() < 40)
        return Seen::red;
    if (color.blue() > 40 && color.blue() > 3 * color.red() && color.green() < 40)
        return Seen::blue;
    return Seen::other;
}

// HOME seeded as scripts/run seeds it (one red-then-blue clip stored for every display), then
// `tavro` started with its output collected into `output`. Empty when it started, else why not.
inline QString seedAndStart(QProcess& app, QByteArray& output)
{
    const QString program = qEnvironmentVariable("TAVRO_APP");
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("TAVRO_APP names no program");
    QProcess seed;
    seed.start(qEnvironmentVariable("TAVRO_SEED_TOOL"), { TestMedia::redThenBlue(320, 180) });
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0)
        return QStringLiteral("seeding failed: ") + QString::fromUtf8(seed.readAllStandardError());
    app.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&app, &QProcess::readyRead, &app, [&app, &output] { output += app.readAll(); });
    app.start(program, {});
    return app.waitForStarted(60000) ? QString() : QStringLiteral("tavro did not start");
}

// Ends a run of `tavro` that a failed case left behind: SIGTERM, then a minute to go.
inline void stopIfRunning(QProcess& app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(app.processId()), SIGTERM);
    app.waitForFinished(60000);
}

inline bool isViewable(const QString& window)
{
    QProcess info;
    info.start("xwininfo", {"-id", window});
    info.waitForFinished(60000);
    return info.exitCode() == 0 && info.readAllStandardOutput().contains("IsViewable");
}

// Each point of the monitor shows both halves of the clip, within a deadline that a busy machine
// meets too: it renders. `seen` tells the last colour looked at when it does not.
inline bool keepsRendering(int monitorX, const QList<QPoint>& points, QString* seen)
{
    QList<QSet<Seen>> seenAt(points.size());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        const QImage shot = ScreenTools::monitorShot(monitorX);
        bool all = true;
        for (int i = 0; i < points.size(); ++i) {
            const QColor color = shot.pixelColor(points[i]);
            seenAt[i].insert(classify(color));
            *seen = QStringLiteral("%1 at %2,%3").arg(color.name()).arg(points[i].x()).arg(points[i].y());
            all = all && seenAt[i].contains(Seen::red) && seenAt[i].contains(Seen::blue);
        }
        if (all)
            return true;
        QTest::qWait(150);
    }
    return false;
}

} // namespace RunningApp
