/*
 * Builds small test clips with ffmpeg and keeps them in one folder, where the file name serves as
 * the cache key. The clip makers put their parameters into the name and pass it with the ffmpeg
 * arguments to generate(), which returns an existing file untouched. Turned clips take two steps:
 * a stored picture is encoded first, then copied with a display matrix that turns it. Files are
 * written under a partial name and renamed when complete, except in cutAfterIndex(), which writes
 * its target directly.
 */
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
    // The name alone decides whether a clip is reused: changed arguments under an old name return
    // the old clip until the file is deleted.
    const QString path = directory() + QLatin1Char('/') + fileName;
    QLockFile lock(path + QStringLiteral(".lock"));
    // As long as the wait for ffmpeg below, so that a slow encode does not make its lock look
    // abandoned to another test process.
    lock.setStaleLockTime(120000);
    lock.lock();
    // Checked under the lock: whoever waited for another process finds its finished clip here.
    if (QFile::exists(path))
        return path;

    // The suffix is repeated because ffmpeg picks the container from it: "a.mp4" is written as
    // "a.mp4.part.mp4".
    const QString partial = path + QStringLiteral(".part.") + QFileInfo(path).suffix();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                     + ffmpegArgs + QStringList{partial});
    // waitForFinished() is also false when ffmpeg could not be started, so a machine without it
    // ends here too.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed for" << fileName << ffmpeg.readAll();
        QFile::remove(partial);
        return {};
    }
    // Only a finished clip gets the final name, so a file that exists can be taken as complete.
    QFile::rename(partial, path);
    return path;
}

QString testPattern(int width, int height, double fps, double seconds)
{
    // testPattern(320, 180, 30) gives "pattern-320x180-30fps-2s.mp4".
    const QString name = QStringLiteral("pattern-%1x%2-%3fps-%4s.mp4").arg(width).arg(height).arg(fps).arg(seconds);
    return generate(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps),
                           QStringLiteral("-t"), QString::number(seconds),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

QString solidColor(const QString& color, int width, int height, double fps, double seconds)
{
    // Only the file name loses the '#'; the filter below gets the colour as passed.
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
    // The clip has 60 frames, so a key frame distance of 300 does not force a second key frame by
    // length.
    return generate(QStringLiteral("red-then-blue-%1.mp4").arg(size),
                    {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=red:s=%1:r=30:d=1[a];color=c=blue:s=%1:r=30:d=1[b];[a][b]concat=n=2:v=1:a=0[out0]").arg(size),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-g"), QStringLiteral("300")});
}

QString leftRedRightBlue(int rotation, int width, int height)
{
    // At 160x90 each half is 80x90, and hstack joins them to the full width.
    const QString half = QStringLiteral("%1x%2").arg(width / 2).arg(height);
    const QString plain = generate(QStringLiteral("left-red-right-blue-%1x%2.mp4").arg(width).arg(height),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=red:s=%1:r=30:d=1[a];color=c=blue:s=%1:r=30:d=1[b];[a][b]hstack[out0]").arg(half),
                                    QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (plain.isEmpty() || rotation == 0)
        return plain;
    // The streams are copied, not encoded again: the pixels stay as in the plain clip and only the
    // rotation is added.
    return generate(QStringLiteral("left-red-right-blue-%1x%2-rotate%3.mp4").arg(width).arg(height).arg(rotation),
                    {QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(rotation)});
}

namespace {

// The stored frames of uprightQuadrants(): the upright picture turned the other way round.
QString storedTurn(int rotation, bool mirrored)
{
    // A flip undoes itself, so the stored picture is flipped the same way as the matrix will flip
    // it. The strings start with a comma because they are appended to a filter chain.
    if (mirrored)
        return QStringLiteral(",hflip");
    switch (rotation) {
    // ffmpeg's tag of 90 turns the stored picture a quarter counter-clockwise to show it, 270 clockwise.
    case 90: return QStringLiteral(",transpose=clock");
    case 180: return QStringLiteral(",hflip,vflip");
    case 270: return QStringLiteral(",transpose=cclock");
    default: return {};
    }
}

// The identity display matrix as MP4 and QuickTime headers store it, and the one that mirrors.
QByteArray storedMatrix(bool mirrored)
{
    QByteArray matrix;
    // Fixed-point numbers: 0x00010000 is 1 and 0xFFFF0000 is -1, which negates x. The last one has
    // 30 fraction bits, so 0x40000000 is 1.
    const quint32 values[9] = {mirrored ? 0xFFFF0000u : 0x00010000u, 0, 0, 0, 0x00010000u, 0, 0, 0, 0x40000000u};
    for (quint32 value : values) {
        // Highest byte first, as these headers store numbers: 1 becomes 00 01 00 00. Nine values
        // make 36 bytes.
        for (int shift = 24; shift >= 0; shift -= 8)
            matrix.append(char((value >> shift) & 0xFF));
    }
    return matrix;
}

// The clip with its video track's identity matrix replaced by the mirroring one; empty on failure.
QString mirroredCopy(const QString& clip, const QString& fileName)
{
    const QString path = directory() + QLatin1Char('/') + fileName;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.lock();
    if (QFile::exists(path))
        return path;
    QFile source(clip);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = source.readAll();
    // The search starts at the track header because the movie header before it holds a matrix of
    // its own, with the same identity bytes.
    const qsizetype track = bytes.indexOf("tkhd");
    const qsizetype matrix = track < 0 ? -1 : bytes.indexOf(storedMatrix(false), track);
    if (matrix < 0) {
        qWarning() << "no track matrix in" << clip;
        return {};
    }
    // Replaces 36 bytes by 36, so the box sizes and the offsets into the media data stay right.
    bytes.replace(matrix, 36, storedMatrix(true));
    QFile target(path + QStringLiteral(".part"));
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size())
        return {};
    // Writes out what is still buffered before the final name appears.
    target.close();
    QFile::rename(target.fileName(), path);
    return path;
}

} // namespace

QString uprightQuadrants(int rotation, bool mirrored, const QString& codec, const QString& container, int width, int height)
{
    // Drawn over a red picture, so the top left quadrant needs no box.
    const QString pattern = QStringLiteral(
        "drawbox=x=iw/2:y=0:w=iw/2:h=ih/2:color=lime:t=fill,drawbox=x=0:y=ih/2:w=iw/2:h=ih/2:color=blue:t=fill,"
        "drawbox=x=iw/2:y=ih/2:w=iw/2:h=ih/2:color=yellow:t=fill");
    QStringList encoder;
    // Any other codec name is encoded as plain H.264 but still appears in the file name.
    // "repeat-headers" puts the parameter sets into the stream.
    if (codec == QLatin1String("hevc"))
        encoder = {"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1"};
    else if (codec == QLatin1String("avc3"))
        encoder = {"-c:v", "libx264", "-x264-params", "repeat-headers=1", "-tag:v", "avc3"};
    else
        encoder = {"-c:v", "libx264"};
    const QString stem = QStringLiteral("upright-quadrants-%1x%2-%3-%4%5")
                             .arg(width).arg(height).arg(codec).arg(rotation).arg(mirrored ? "-mirrored" : "");
    // For 90 degrees at 160x90 the stored picture is 90x160, and the tag added below shows it as
    // 160x90 again. "+faststart" moves the index ahead of the media data.
    const QString stored = generate(stem + QStringLiteral("-stored.") + container,
                                    QStringList{"-f", "lavfi", "-i", QStringLiteral("color=c=red:s=%1x%2:r=30:d=1").arg(width).arg(height),
                                                "-vf", pattern + storedTurn(rotation, mirrored)}
                                        + encoder + QStringList{"-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    if (stored.isEmpty() || (rotation == 0 && !mirrored))
        return stored;
    // Mirroring together with a rotation is not supported and gives an empty path.
    if (mirrored)
        return rotation == 0 ? mirroredCopy(stored, stem + QLatin1Char('.') + container) : QString();
    // "+faststart" is repeated because the copy is a new file with an index of its own.
    return generate(stem + QLatin1Char('.') + container,
                    {"-i", stored, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(rotation), "-movflags", "+faststart"});
}

QString cutAfterIndex(const QString& clip, const QString& fileName, qint64 bytes)
{
    QFile source(clip);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray whole = source.readAll();
    const qsizetype index = whole.indexOf("moov");
    const qsizetype media = whole.indexOf("mdat");
    // Also true when there is no media data at all, as -1 is below any index position.
    if (index < 0 || media < index) {
        qWarning() << "no index before the media data in" << clip;
        return {};
    }
    // The media data's header (its size, then "mdat") and the first bytes of its content.
    const QString path = directory() + QLatin1Char('/') + fileName;
    QFile target(path);
    // `media` points at the name, after the four size bytes: found at 1000 with `bytes` 300, the
    // first 1304 bytes are kept. The size in the header still states the full length. The file is
    // rewritten on each call, so another byte count takes effect under the same name.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(whole.left(media + 4 + bytes)) < 0)
        return {};
    return path;
}

} // namespace TestMedia
