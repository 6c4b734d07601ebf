#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace TestMedia {

QString directory()
{
    QString dir = qEnvironmentVariable("TAVRO_TEST_MEDIA_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/tavro-test-media");
    QDir().mkpath(dir);
    return dir;
}

QString generate(const QString& fileName, const QStringList& ffmpegArgs)
{
    const QString path = directory() + QLatin1Char('/') + fileName;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(120000);
    lock.lock();
    if (QFile::exists(path))
        return path;

    const QString partial = path + QStringLiteral(".part.") + QFileInfo(path).suffix();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                     + ffmpegArgs + QStringList{partial});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed for" << fileName << ffmpeg.readAll();
        QFile::remove(partial);
        return {};
    }
    QFile::rename(partial, path);
    return path;
}

QString testPattern(int width, int height, double fps, double seconds)
{
    const QString name = QStringLiteral("pattern-%1x%2-%3fps-%4s.mp4").arg(width).arg(height).arg(fps).arg(seconds);
    return generate(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps),
                           QStringLiteral("-t"), QString::number(seconds),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

QString solidColor(const QString& color, int width, int height, double fps, double seconds)
{
    QString safe = color;
    safe.replace(QLatin1Char('#'), QString());
    const QString name = QStringLiteral("solid-%1-%2x%3-%4fps-%5s.mp4").arg(safe).arg(width).arg(height).arg(fps).arg(seconds);
    return generate(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=%1:size=%2x%3:rate=%4").arg(color).arg(width).arg(height).arg(fps),
                           QStringLiteral("-t"), QString::number(seconds),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

QString redThenBlue(int width, int height)
{
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    return generate(QStringLiteral("red-then-blue-%1.mp4").arg(size),
                    {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=red:s=%1:r=30:d=1[a];color=c=blue:s=%1:r=30:d=1[b];[a][b]concat=n=2:v=1:a=0[out0]").arg(size),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-g"), QStringLiteral("300")});
}

QString leftRedRightBlue(int rotation, int width, int height)
{
    const QString half = QStringLiteral("%1x%2").arg(width / 2).arg(height);
    const QString plain = generate(QStringLiteral("left-red-right-blue-%1x%2.mp4").arg(width).arg(height),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=red:s=%1:r=30:d=1[a];color=c=blue:s=%1:r=30:d=1[b];[a][b]hstack[out0]").arg(half),
                                    QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (plain.isEmpty() || rotation == 0)
        return plain;
    return generate(QStringLiteral("left-red-right-blue-%1x%2-rotate%3.mp4").arg(width).arg(height).arg(rotation),
                    {QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(rotation)});
}

} // namespace TestMedia
