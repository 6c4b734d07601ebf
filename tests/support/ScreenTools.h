#pragma once

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <cstdlib>

// For tests that look at a real X server: its command-line tools and its pixels.
namespace ScreenTools {

// Runs an X tool (xrandr, wmctrl, xdotool, …) and fails the test when it does not succeed.
inline void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(10000),
             qPrintable(program + QStringLiteral(" did not finish (scripts/setup installs the X tools)")));
    QVERIFY2(process.exitCode() == 0, qPrintable(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
                                                  + QStringLiteral(": ") + process.readAllStandardError()));
}

// What the X server shows on the monitor whose left edge is at x; also kept as <name>.png when
// TAVRO_SCREENSHOT_DIR names a folder.
inline QImage monitorShot(int monitorX, const QString& name = {})
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().x() != monitorX)
            continue;
        const QImage shot = screen->grabWindow(0).toImage();
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!name.isEmpty() && !folder.isEmpty())
            shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        return shot;
    }
    return {};
}

// The screen of the RandR monitor with that name ("A", "B"), or null.
inline QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// What the X server shows on the named monitor, in device pixels whatever the scale; also kept as
// <keepAs>.png (<keepAs>-scale<ratio>.png at another scale) when TAVRO_SCREENSHOT_DIR names a folder.
inline QImage monitorShotNamed(const QString& monitor, const QString& keepAs = {})
{
    QScreen* screen = screenNamed(monitor);
    if (!screen)
        return {};
    const QImage shot = screen->grabWindow(0).toImage();
    const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!keepAs.isEmpty() && !folder.isEmpty()) {
        const QString scale = screen->devicePixelRatio() == 1 ? QString() : QStringLiteral("-scale%1").arg(screen->devicePixelRatio());
        shot.save(QDir(folder).filePath(keepAs + scale + QStringLiteral(".png")));
    }
    return shot;
}

// A point of the window's scene as xdotool speaks it: the X server's pixels, in which a screen keeps
// its origin and scales its size.
inline QPoint nativePoint(const QWindow& window, const QPointF& scenePoint)
{
    const QPointF origin = window.screen()->geometry().topLeft();
    return (origin + (window.mapToGlobal(scenePoint) - origin) * window.devicePixelRatio()).toPoint();
}

inline bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The mean of a channel (0…255) over a region of a shot, sampled every 8 pixels.
template<typename Channel>
double meanOver(const QImage& shot, const QRect& region, Channel channel)
{
    double sum = 0;
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); y += 8) {
        for (int x = region.left(); x <= region.right(); x += 8) {
            sum += channel(shot.pixelColor(x, y));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

// How coloured a region is: its mean HSV saturation (0…255).
inline double meanSaturation(const QImage& shot, const QRect& region)
{
    return meanOver(shot, region, [](const QColor& colour) { return colour.hsvSaturation(); });
}

// How bright a region is: its mean HSV value (0…255); a black frame between pictures is no picture.
inline double meanValue(const QImage& shot, const QRect& region)
{
    return meanOver(shot, region, [](const QColor& colour) { return colour.value(); });
}

// Every sample point of the monitor at x (its centre, and 8 pixels in from each corner) shows the
// colour; else `seen` says what was there.
inline bool monitorShows(int monitorX, const QColor& expected, QString* seen = nullptr)
{
    const QImage shot = monitorShot(monitorX);
    if (shot.width() < 32 || shot.height() < 32) {
        if (seen)
            *seen = QStringLiteral("a screenshot of %1x%2").arg(shot.width()).arg(shot.height());
        return false;
    }
    const int right = shot.width() - 9;
    const int bottom = shot.height() - 9;
    const QList<QPoint> points{{shot.width() / 2, shot.height() / 2}, {8, 8}, {right, 8}, {8, bottom}, {right, bottom}};
    for (const QPoint& point : points) {
        const QColor actual = shot.pixelColor(point);
        if (!near(actual, expected, 48)) {
            if (seen)
                *seen = QStringLiteral("%1 at %2,%3").arg(actual.name()).arg(point.x()).arg(point.y());
            return false;
        }
    }
    return true;
}

// The first X window of the process whose _NET_WM_WINDOW_TYPE is that type ("UTILITY",
// "DESKTOP", …), or an empty string.
inline QString windowOfType(qint64 pid, const char* type)
{
    QProcess search;
    search.start("xdotool", {"search", "--pid", QString::number(pid)});
    search.waitForFinished(10000);
    for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
        if (id.isEmpty())
            continue;
        QProcess properties;
        properties.start("xprop", {"-id", QString::fromLatin1(id), "_NET_WM_WINDOW_TYPE"});
        properties.waitForFinished(10000);
        if (properties.readAllStandardOutput().contains(QByteArray("_NET_WM_WINDOW_TYPE_") + type))
            return QString::fromLatin1(id);
    }
    return {};
}

} // namespace ScreenTools
